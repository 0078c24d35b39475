// ReconcileDocManKXCommand: "kxw:docman_reconcile", the host command that
// brings the attached documents in line with the company file on demand.
#pragma once

#include "host/hostuilib.h"

class ReconcileDocManKXCommand : public KXCommand {
 public:
  ReconcileDocManKXCommand();
  ~ReconcileDocManKXCommand() override;

  // Runs a DocManReconcileHelper with its prompt and closing message; always 0.
  std::int32_t Execute(const CArguments& args, const KXCommandMap* map) override;
};
