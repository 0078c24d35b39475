/*
 * Answers three host notifications with the same call, PauseMigration(true) on the one
 * DocManBulkDownload instance; the notification itself is not read, so its content makes no
 * difference.
 */
#include "maintenance/notifydataabouttoclosesystemhandlerforkad.h"

#include "paperdeck/docmanbulkdownload.h"

void NotifyDataAboutToCloseSystemHandlerForKAD::OnNotify(const CNotifyDataAboutToCloseSystem* /*notification*/) {
  DocManBulkDownload::GetInstance()->PauseMigration(true);
}

void NotifyDataAboutToCloseSystemHandlerForKAD::OnNotify(const CNotifyFileBackup* /*notification*/) {
  DocManBulkDownload::GetInstance()->PauseMigration(true);
}

void NotifyDataAboutToCloseSystemHandlerForKAD::OnNotify(const CNotifyKXCloseAllWindows* /*notification*/) {
  DocManBulkDownload::GetInstance()->PauseMigration(true);
}
