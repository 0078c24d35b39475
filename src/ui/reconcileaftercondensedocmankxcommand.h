// ReconcileAfterCondenseDocManKXCommand:
// "kxw:docman_reconcile_after_condense", the host command the host runs
// after it has condensed the company file.
#pragma once

#include "host/hostuilib.h"

class ReconcileAfterCondenseDocManKXCommand : public KXCommand {
 public:
  ReconcileAfterCondenseDocManKXCommand();
  ~ReconcileAfterCondenseDocManKXCommand() override;

  // Runs a DocManCondenseReconcileHelper with its prompt and closing message; always 0.
  std::int32_t Execute(const CArguments& args, const KXCommandMap* map) override;
};
