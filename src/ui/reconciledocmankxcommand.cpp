#include "ui/reconciledocmankxcommand.h"

#include "maintenance/docmanreconcilehelper.h"

ReconcileDocManKXCommand::ReconcileDocManKXCommand() : KXCommand("kxw:docman_reconcile", "docman_reconcile", "") {}

ReconcileDocManKXCommand::~ReconcileDocManKXCommand() = default;

std::int32_t ReconcileDocManKXCommand::Execute(const CArguments& /*args*/, const KXCommandMap* /*map*/) {
  // The reconciliation reports its own outcome to the user.
  DocManReconcileHelper reconciler;
  reconciler.Reconcile();
  return 0;
}
