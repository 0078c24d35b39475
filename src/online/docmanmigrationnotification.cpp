#include "online/docmanmigrationnotification.h"

#include "maintenance/reconcilelocalattachments.h"
#include "online/docmanutil.h"
#include "paperdeck/cnotifydocmanstatechange.h"

DocManMigrationNotification::DocManMigrationNotification(int code) : m_code(code) {}

DocManMigrationNotification::~DocManMigrationNotification() = default;

void DocManMigrationNotification::Run() {
  if (m_code == kFinished) {
    // The end of a migration concerns the company file it ran in: a message
    // that comes after that file closed has nothing left to sweep or to
    // cancel.
    if (!SystemIsOpen()) return;
    ReconcileLocalAttachments();
    DocManUtil::ShowCancelSubscriptionWindow();
    return;
  }
  DocManStateData state(m_code);
  CNotifyDocManStateChange(state, state).NotifyAll();
}

void DocManMigrationNotification::Post(int code) {
  (new DocManMigrationNotification(code))->AppMsg::Post();
}
