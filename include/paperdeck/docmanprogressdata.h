// DocManProgressData: the progress of the migration of online documents to
// local storage, as the migration's progress notification carries it.
#pragma once

#include <cstdint>

class DocManProgressData {
 public:
  // The values in the order the migration counts them: the files to fetch,
  // the files processed so far (fetched or failed), the bytes to fetch, the
  // bytes fetched so far, the files that failed.
  DocManProgressData(int totalFiles, int filesDownloaded, std::int64_t totalSizeOfDownloadInBytes,
                     std::int64_t bytesDownloaded, int totalFilesFailed);

  int GetTotalFiles() const;
  int GetCountOfFilesDownloaded() const;
  std::int64_t GetTotalSizeOfDownloadInBytes() const;
  std::int64_t GetBytesDownloaded() const;
  int GetTotalFilesFailed() const;

  void SetTotalFiles(int totalFiles);
  void SetCountOfFilesDownloaded(int filesDownloaded);
  void SetTotalSizeOfDownloadInBytes(std::int64_t totalSizeOfDownloadInBytes);
  void SetBytesDownloadedInBytes(std::int64_t bytesDownloaded);
  void SetTotalFilesFailed(int totalFilesFailed);

 private:
  int m_totalFiles;
  int m_filesDownloaded;
  std::int64_t m_totalSizeOfDownloadInBytes;
  std::int64_t m_bytesDownloaded;
  int m_totalFilesFailed;
};
