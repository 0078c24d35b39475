#include "ui/reconcileaftermergedocmankxcommand.h"

#include "maintenance/docmanedlistmergereconcilehelper.h"

ReconcileAfterMergeDocManKXCommand::ReconcileAfterMergeDocManKXCommand()
    : KXCommand("kxw:docman_reconcile_after_merge", "docman_reconcile_after_merge", "") {}

ReconcileAfterMergeDocManKXCommand::~ReconcileAfterMergeDocManKXCommand() = default;

std::int32_t ReconcileAfterMergeDocManKXCommand::Execute(const CArguments& /*args*/, const KXCommandMap* /*map*/) {
  // The reconciliation reports its own outcome to the user.
  DocManEdListMergeReconcileHelper reconciler;
  reconciler.Reconcile();
  return 0;
}
