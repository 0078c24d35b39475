// DocManCondenseReconcileHelper: the reconciliation after the host has
// condensed the company file: the online documents of the transactions it
// removed become orphans, and their local files go to the Inbox.
#pragma once

#include "maintenance/docmanreconcilehelper.h"

class DocManCondenseReconcileHelper : public DocManReconcileHelper {
 public:
  ~DocManCondenseReconcileHelper() override;

  // Host warning 2260 (nothing in server mode).
  void DisplayPermissionWarning() override;
  // The question of entry 290.
  HRESULT DisplayPreReconcilePrompt() override;
};
