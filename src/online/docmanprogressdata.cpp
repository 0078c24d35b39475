/*
 * Holds the running figures of a document download: file counts and byte counts. Each number is
 * stored exactly as given; none is checked or derived from another, so whoever updates one must
 * keep the rest consistent.
 */
#include "paperdeck/docmanprogressdata.h"

DocManProgressData::DocManProgressData(int totalFiles, int filesDownloaded, std::int64_t totalSizeOfDownloadInBytes,
                                       std::int64_t bytesDownloaded, int totalFilesFailed)
    : m_totalFiles(totalFiles),
      m_filesDownloaded(filesDownloaded),
      m_totalSizeOfDownloadInBytes(totalSizeOfDownloadInBytes),
      m_bytesDownloaded(bytesDownloaded),
      m_totalFilesFailed(totalFilesFailed) {}

int DocManProgressData::GetTotalFiles() const {
  return m_totalFiles;
}
int DocManProgressData::GetCountOfFilesDownloaded() const {
  return m_filesDownloaded;
}
std::int64_t DocManProgressData::GetTotalSizeOfDownloadInBytes() const {
  return m_totalSizeOfDownloadInBytes;
}
std::int64_t DocManProgressData::GetBytesDownloaded() const {
  return m_bytesDownloaded;
}
int DocManProgressData::GetTotalFilesFailed() const {
  return m_totalFilesFailed;
}

void DocManProgressData::SetTotalFiles(int totalFiles) {
  m_totalFiles = totalFiles;
}
// Replaces the count rather than adding to it: after 3 and then 2 it reads 2, so callers pass the
// total so far.
void DocManProgressData::SetCountOfFilesDownloaded(int filesDownloaded) {
  m_filesDownloaded = filesDownloaded;
}
void DocManProgressData::SetTotalSizeOfDownloadInBytes(std::int64_t totalSizeOfDownloadInBytes) {
  m_totalSizeOfDownloadInBytes = totalSizeOfDownloadInBytes;
}
// Needs 64 bits, since an int ends at 2,147,483,647, just under 2 GB.
void DocManProgressData::SetBytesDownloadedInBytes(std::int64_t bytesDownloaded) {
  m_bytesDownloaded = bytesDownloaded;
}
void DocManProgressData::SetTotalFilesFailed(int totalFilesFailed) {
  m_totalFilesFailed = totalFilesFailed;
}
