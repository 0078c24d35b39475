/*
 * Starts the document reconciliation when the host issues its after-condense command: the
 * constructor gives the base class the command's names, and Execute builds a fresh helper per
 * call, so no state is kept between runs.
 */
#include "ui/reconcileaftercondensedocmankxcommand.h"

#include "maintenance/docmancondensereconcilehelper.h"

ReconcileAfterCondenseDocManKXCommand::ReconcileAfterCondenseDocManKXCommand()
    : KXCommand("kxw:docman_reconcile_after_condense", "docman_reconcile_after_condense", "") {}

ReconcileAfterCondenseDocManKXCommand::~ReconcileAfterCondenseDocManKXCommand() = default;

std::int32_t ReconcileAfterCondenseDocManKXCommand::Execute(const CArguments& /*args*/, const KXCommandMap* /*map*/) {
  // The reconciliation reports its own outcome to the user.
  DocManCondenseReconcileHelper reconciler;
  reconciler.Reconcile();
  return 0;
}
