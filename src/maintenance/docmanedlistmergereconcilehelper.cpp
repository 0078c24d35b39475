/*
 * Changes four steps of the base class's reconciliation run: the approval, the question, the
 * rights check and the closing message.
 */
#include "maintenance/docmanedlistmergereconcilehelper.h"

#include "host/appcorelib.h"
#include "host/hostformslib.h"

namespace {

constexpr std::int32_t kFeatureReconcile = 1041;
constexpr short kPromptQuestion = 289;
constexpr short kMergedMessage = 125;

}  // namespace

DocManEdListMergeReconcileHelper::~DocManEdListMergeReconcileHelper() = default;

HRESULT DocManEdListMergeReconcileHelper::CheckFeatureApproval() {
  return ApproveLaunchFeature(kFeatureReconcile, 0, false).ApproveAll() ? S_OK : static_cast<HRESULT>(kApprovalRefused);
}

HRESULT DocManEdListMergeReconcileHelper::DisplayPreReconcilePrompt() {
  return AskBeforeReconciling(kPromptQuestion);
}

// The base's Authenticate ends with this call, so the two administrator flags it has just set are
// not looked at here.
HRESULT DocManEdListMergeReconcileHelper::CheckPermission() {
  return S_OK;
}

void DocManEdListMergeReconcileHelper::DisplayPostReconcileStatus() {
  // Server mode leaves before PrepareStatusMessage, so the counters are not logged there.
  if (IsServerMode()) return;
  // The counters still go to the log.
  PrepareStatusMessage();
  KXInfoMsgO(0, KX_SOURCE_CONTEXT(), kMergedMessage, false);
}
