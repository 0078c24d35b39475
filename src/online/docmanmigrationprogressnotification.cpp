/*
 * Carries one snapshot of the migration's file and byte counts to the progress listeners. Post
 * copies the five numbers into a heap message and hands it to the host, and Run later packs them
 * into one DocManProgressData for the notification.
 */
#include "online/docmanmigrationprogressnotification.h"

#include "paperdeck/cnotifydocmanmigrationprogresschange.h"

DocManMigrationProgressNotification::DocManMigrationProgressNotification(int totalFiles, int filesDownloaded,
                                                                         std::int64_t totalBytes,
                                                                         std::int64_t bytesDownloaded, int filesFailed)
    : m_totalFiles(totalFiles),
      m_filesDownloaded(filesDownloaded),
      m_totalBytes(totalBytes),
      m_bytesDownloaded(bytesDownloaded),
      m_filesFailed(filesFailed) {}

DocManMigrationProgressNotification::~DocManMigrationProgressNotification() = default;

void DocManMigrationProgressNotification::Run() {
  DocManProgressData progress(m_totalFiles, m_filesDownloaded, m_totalBytes, m_bytesDownloaded, m_filesFailed);
  CNotifyDocManMigrationProgressChange(progress).NotifyAll();
}

// The qualified call is needed because this static Post hides the base's. The message must be on
// the heap, since it has to outlive this call.
void DocManMigrationProgressNotification::Post(int totalFiles, int filesDownloaded, std::int64_t totalBytes,
                                               std::int64_t bytesDownloaded, int filesFailed) {
  (new DocManMigrationProgressNotification(totalFiles, filesDownloaded, totalBytes, bytesDownloaded, filesFailed))
      ->AppMsg::Post();
}
