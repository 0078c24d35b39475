// DocManAccountantsCopyImportReconcileHelper: the reconciliation after the
// host has imported the changes of an accountant's copy of the company
// file, which may have merged, deleted and changed objects all at once.
#pragma once

#include "maintenance/docmanreconcilehelper.h"

class DocManAccountantsCopyImportReconcileHelper : public DocManReconcileHelper {
 public:
  ~DocManAccountantsCopyImportReconcileHelper() override;

  // Host warning 2261 (nothing in server mode).
  void DisplayPermissionWarning() override;
  // The question of entry 291.
  HRESULT DisplayPreReconcilePrompt() override;
};
