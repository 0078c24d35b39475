/*
 * Carries one finished transfer from construction to Run, whose release() gives up ownership, so
 * the migration's handler must free it.
 */
#include "online/docmanwriterecordtodbnotification.h"

#include "paperdeck/docmanbulkdownload.h"

DocManWriteRecordToDBNotification::DocManWriteRecordToDBNotification(std::unique_ptr<DocManFinishedTransfer> transfer)
    : m_transfer(std::move(transfer)) {}

DocManWriteRecordToDBNotification::~DocManWriteRecordToDBNotification() = default;

void DocManWriteRecordToDBNotification::Run() {
  DocManBulkDownload::HandleWriteRecordToDBMessage(m_transfer.release());
}
