/*
 * Supplies the warning and the question shown around a reconciliation that follows an import. The
 * warning is suppressed in server mode here, while the question goes through AskBeforeReconciling,
 * whose result is returned unchanged.
 */
#include "maintenance/docmanaccountantscopyimportreconcilehelper.h"

#include "host/appcorelib.h"
#include "host/hostformslib.h"

namespace {

constexpr short kAdminNeededMessage = 2261;
constexpr short kPromptQuestion = 291;

}  // namespace

DocManAccountantsCopyImportReconcileHelper::~DocManAccountantsCopyImportReconcileHelper() = default;

void DocManAccountantsCopyImportReconcileHelper::DisplayPermissionWarning() {
  if (IsServerMode()) return;
  KXWarnMsgO3(0, KX_SOURCE_CONTEXT(), kAdminNeededMessage, false);
}

HRESULT DocManAccountantsCopyImportReconcileHelper::DisplayPreReconcilePrompt() {
  return AskBeforeReconciling(kPromptQuestion);
}
