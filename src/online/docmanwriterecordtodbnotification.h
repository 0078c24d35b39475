// DocManWriteRecordToDBNotification: a file transfer of the migration to
// local storage has ended.  Posted from the internet client's thread with a
// copy of what the library reported; run on the host's UI thread, where the
// migration files the document (DocManBulkDownload::HandleWriteRecordToDBMessage).
#pragma once

#include <cstdint>
#include <memory>

#include "host/appcorelib.h"
#include "host/internetclientlib.h"

// What a finished file transfer leaves for the UI thread: the library's
// status block as it reported the completion (its result, the path of the
// file it wrote and of the reply's header lines), the request's serial,
// which names the run and the queued file it was made for, and the result.
struct DocManFinishedTransfer {
  ICStatusBlock status{};
  std::uint64_t serial = 0;
  LONG result = 0;
};

class DocManWriteRecordToDBNotification : public AppMsg {
 public:
  // Takes over `transfer`.
  explicit DocManWriteRecordToDBNotification(std::unique_ptr<DocManFinishedTransfer> transfer);
  ~DocManWriteRecordToDBNotification() override;

  void Run() override;

 private:
  std::unique_ptr<DocManFinishedTransfer> m_transfer;
};
