// DocManEdListMergeReconcileHelper: the reconciliation after the user has
// merged two list entries.  Any user may run it (the documents of the entry
// merged away follow the survivor); it ends with host message 125 instead of
// the counters.
#pragma once

#include "maintenance/docmanreconcilehelper.h"

class DocManEdListMergeReconcileHelper : public DocManReconcileHelper {
 public:
  ~DocManEdListMergeReconcileHelper() override;

  // Feature 1041, asked without telling the user of a refusal.
  HRESULT CheckFeatureApproval() override;
  // The question of entry 289.
  HRESULT DisplayPreReconcilePrompt() override;
  // Always 0.
  HRESULT CheckPermission() override;
  // Host information message 125 (nothing in server mode).
  void DisplayPostReconcileStatus() override;
};
