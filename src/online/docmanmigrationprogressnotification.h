// DocManMigrationProgressNotification: the progress of the migration to
// local storage, posted from any thread and run on the host's UI thread,
// where it tells the listeners of CNotifyDocManMigrationProgressChange.
#pragma once

#include <cstdint>

#include "host/appcorelib.h"

class DocManMigrationProgressNotification : public AppMsg {
 public:
  DocManMigrationProgressNotification(int totalFiles, int filesDownloaded, std::int64_t totalBytes,
                                      std::int64_t bytesDownloaded, int filesFailed);
  ~DocManMigrationProgressNotification() override;

  void Run() override;

  // Makes the message and hands it to the host.
  static void Post(int totalFiles, int filesDownloaded, std::int64_t totalBytes, std::int64_t bytesDownloaded,
                   int filesFailed);

 private:
  int m_totalFiles;
  int m_filesDownloaded;
  std::int64_t m_totalBytes;
  std::int64_t m_bytesDownloaded;
  int m_filesFailed;
};
