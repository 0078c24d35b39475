// ReconcileAfterMergeDocManKXCommand: "kxw:docman_reconcile_after_merge",
// the host command the host runs after the user has merged two list
// entries, so that the documents follow the survivor.
#pragma once

#include "host/hostuilib.h"

class ReconcileAfterMergeDocManKXCommand : public KXCommand {
 public:
  ReconcileAfterMergeDocManKXCommand();
  ~ReconcileAfterMergeDocManKXCommand() override;

  // Runs a DocManEdListMergeReconcileHelper with its prompt and closing message; always 0.
  std::int32_t Execute(const CArguments& args, const KXCommandMap* map) override;
};
