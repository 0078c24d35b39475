/*
 * Supplies the permission warning and the question that the base class's reconciliation run asks
 * for through its virtual methods; the order of the steps stays with the base.
 */
#include "maintenance/docmancondensereconcilehelper.h"

#include "host/appcorelib.h"
#include "host/hostformslib.h"

namespace {

constexpr short kAdminNeededMessage = 2260;
constexpr short kPromptQuestion = 290;

}  // namespace

DocManCondenseReconcileHelper::~DocManCondenseReconcileHelper() = default;

void DocManCondenseReconcileHelper::DisplayPermissionWarning() {
  if (IsServerMode()) return;
  KXWarnMsgO3(0, KX_SOURCE_CONTEXT(), kAdminNeededMessage, false);
}

HRESULT DocManCondenseReconcileHelper::DisplayPreReconcilePrompt() {
  return AskBeforeReconciling(kPromptQuestion);
}
