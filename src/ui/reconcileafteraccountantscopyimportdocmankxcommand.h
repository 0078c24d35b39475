// ReconcileAfterAccountantsCopyImportDocManKXCommand:
// "kxw:docman_reconcile_after_accountant_import", the host command the host
// runs after it has imported the changes of an accountant's copy.
#pragma once

#include "host/hostuilib.h"

class ReconcileAfterAccountantsCopyImportDocManKXCommand : public KXCommand {
 public:
  ReconcileAfterAccountantsCopyImportDocManKXCommand();
  ~ReconcileAfterAccountantsCopyImportDocManKXCommand() override;

  // Runs a DocManAccountantsCopyImportReconcileHelper with its prompt and closing message; always 0.
  std::int32_t Execute(const CArguments& args, const KXCommandMap* map) override;
};
