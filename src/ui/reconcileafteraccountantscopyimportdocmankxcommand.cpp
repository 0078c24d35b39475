/*
 * Offers the reconciliation of attached documents after an accountant's copy import as a host
 * command that takes no arguments into account.
 */
#include "ui/reconcileafteraccountantscopyimportdocmankxcommand.h"

#include "maintenance/docmanaccountantscopyimportreconcilehelper.h"

ReconcileAfterAccountantsCopyImportDocManKXCommand::ReconcileAfterAccountantsCopyImportDocManKXCommand()
    : KXCommand("kxw:docman_reconcile_after_accountant_import", "docman_reconcile_after_accountant_import", "") {}

ReconcileAfterAccountantsCopyImportDocManKXCommand::~ReconcileAfterAccountantsCopyImportDocManKXCommand() = default;

std::int32_t ReconcileAfterAccountantsCopyImportDocManKXCommand::Execute(const CArguments& /*args*/,
                                                                         const KXCommandMap* /*map*/) {
  // The reconciliation reports its own outcome to the user.
  DocManAccountantsCopyImportReconcileHelper reconciler;
  // The helper lives only for this call, and the command returns 0 whatever the outcome, so
  // callers cannot detect a failure from it.
  reconciler.Reconcile();
  return 0;
}
