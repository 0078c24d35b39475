// DocManBulkDownload: the migration of every document of the company's
// online store into local storage, in one long run that can pause and
// resume.
//
// A run queries all online document records, fetches their files one at a
// time through the host's internet client without blocking the UI thread,
// files each one in the local storage folder of the object it was attached
// to online (or in the local Inbox), writes a locally attached row for it,
// and keeps a status record in the company preferences so that a run that
// paused or died resumes where it stopped.  The run pauses when the company
// file closes or is backed up, when the host closes all its windows, and on
// certain failures; it ends "Finished" or "Error".
//
// What is online stays online: a document counts as moved only once its
// local copy and its row are written, and its row and its status in the
// record land in the company file together.  A run killed at any point
// resumes to the same end as one that was never interrupted: no document is
// lost and none is filed twice.
//
// One instance, made on first use and never deleted.  Everything runs on
// the host's UI thread except TransferCallback, which the internet client
// runs on its own thread; it only reads the stop flag, counts bytes and
// posts application messages.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "host/internetclientlib.h"
#include "host/platform.h"
#include "host/utilitieslib.h"
#include "maintenance/migrationstatusrecord.h"
#include "online/docmanfieldmap.h"
#include "online/idocmanqueryresultsparserclient.h"
#include "paperdeck/attachmentrecord.h"

struct DocManFinishedTransfer;

// One queued file.
struct AttachmentInfo {
  AttachmentInfo();
  AttachmentInfo(const AttachmentInfo& other);
  AttachmentInfo(AttachmentInfo&& other) noexcept;
  ~AttachmentInfo();
  AttachmentInfo& operator=(const AttachmentInfo& other);

  LinkMsgTag link;          // the online record's file: "WEBFILE", its file name, its download address
  DocManFieldMap row;       // the record's fields as the query returned them
  AttachmentRecord record;  // the record as the query parser built it
  Util::TString userName;   // the record's online user name (field 39)
  Util::TString recordID;   // the online record id (field 3)
  std::int32_t fileStatus;  // see DocManBulkDownload's status values
};

class DocManBulkDownload : public IDocManQueryResultsParserClient {
 public:
  // File status values.  A file is pending while its status is not
  // kFileDownloaded: untried, or its last attempt failed.
  static constexpr std::int32_t kFileNotTried = 0;
  static constexpr std::int32_t kFileDownloaded = static_cast<std::int32_t>(0xFF000001u);
  // The transfer succeeded but the file could not be filed locally; any
  // other positive value is the internet client's result of a failed
  // transfer.
  static constexpr std::int32_t kFileFilingFailed = 1;

  // The single instance; made on first use.
  static DocManBulkDownload* GetInstance();

  // Starts or resumes the migration.  Returns 0 when the host refuses the
  // feature, a run is going on already, the migration has finished, there
  // is nothing to fetch, the user cancelled the sign-in, or a run started;
  // 0x80004005 when the sign-in, the query or the start of the transfer
  // failed (the user was told).
  HRESULT BulkDownloadToLocal();
  // True when the stored state cannot be read, is "Paused" or "Error", or
  // is "Start" while no run is going on.
  bool IsMigrationPaused();
  // Ends the migration as "Finished" whatever is left: a running transfer
  // is stopped first, and when files stay online the user is told how many
  // (and the online store is not offered for cancelling).
  void SkipMigrationWithError();

  // Queues the file of one queried row; always 0.
  HRESULT RowCallback(DocManFieldMap& row) override;
  // Opens the internet session and requests the first pending file.
  // Returns 0 (also when a pause came first), or 0x80004005 when the
  // storage usage, the session, the temporary folder or the first request
  // could not be had (the session is closed again then).
  HRESULT TransportCallbackData(std::vector<AttachmentInfo>& queue);
  // The internet client's callback, on its thread.
  static LONG TransferCallback(LONG event, ICStatusBlock* status);
  // Files a finished transfer on the UI thread while a company file is
  // open; frees `transfer` in every case.
  static void HandleWriteRecordToDBMessage(DocManFinishedTransfer* transfer);
  // Files one finished transfer and requests the next file, or ends or
  // pauses the run.  A transfer that is not the one this run waits for is
  // dropped.
  void ProcessDownloadedFile(const DocManFinishedTransfer& transfer);
  // Stops the transfer and, when a run was going on (or always, unless
  // `onlyIfRunning`), records the pause.
  void PauseMigration(bool onlyIfRunning);
  // Ends the migration after its last file: "Error" when files failed,
  // else "Finished".
  void FinishMigration();
  // The last save of the status record and the clean-up.
  void EndMigration();
  // Clears the lists, counters, handles, flags and the snapshot.
  void Reset();
  // The queue position of the first pending file; the queue's size when no
  // file is pending.
  int FindFirstPendingFile();
  // Adds this run's time to "DocMigrationTime", in whole seconds.
  void AccumulateMigrationTime();

  // The status record (see maintenance/migrationstatusrecord.h).
  // Writes the snapshot and the queue's statuses; returns the write's
  // status (the record keeps its earlier text on failure).
  Util::Status SaveMigrationStatus();
  // Restores the counters and texts of the stored record.
  void LoadMigrationSummary();
  // Copies the stored per-file statuses onto the queued files by record id
  // and counts the queue's downloaded and failed files from them.
  void ApplySavedFileStatuses();

  void CloseInternetSession();
  void DisconnectInternetSession();

  // For the host's progress display: the file name of the file in
  // transfer, empty when none is.
  Util::TString GetCurrentFileName() const;
  // The bytes of the file in transfer received so far.
  std::int64_t GetCurrentFileBytes() const { return m_currentFileBytes.load(); }

 private:
  DocManBulkDownload();
  ~DocManBulkDownload() override;
  DocManBulkDownload(const DocManBulkDownload&) = delete;
  DocManBulkDownload& operator=(const DocManBulkDownload&) = delete;

  // The request in flight: its serial (the context the internet client
  // hands back to the callback), and the queue position and record id it
  // was made for.
  struct InFlight {
    std::uint64_t serial = 0;
    int index = -1;
    Util::TString recordID;
  };

  // The outcome of filing one downloaded file.
  enum class Filing { kFiled, kFailed, kFailedPause };

  // Requests the file at `index`; the results go into the last result.
  // Returns the first non-zero result of the four calls.  Refuses while a
  // request is in flight.
  LONG RequestFile(int index);
  // Checks what the library fetched: a 2xx reply without the service's
  // error header whose size is the record's.  Returns 0 or the failure.
  LONG CheckDownload(const AttachmentInfo& file, const Util::TString& path, const Util::TString& headersFile);
  // Files the downloaded file at `path` for queue position `index` and, on
  // success, writes its row together with the status record.  `index`'s
  // status and the counters are set before the write.
  Filing FileDownload(int index, const Util::TString& path);
  // Writes the status of queue position `index` after its attempt and the
  // counters that follow from it.
  void SetFileOutcome(int index, bool success, LONG result);
  void PostProgress();
  // Deletes the folders the runs of this migration made.
  void DeleteMadeFolders();
  // The snapshot of the live counters.
  MigrationStatusRecord::Snapshot TakeSnapshot();
  // Reads "KADMigrationState"; false when it cannot be read.
  static bool ReadState(Util::TString& state);
  // Reads the record ids of the local rows into m_localRecordIds.
  void ReadLocalRecordIds();
  // True when the company file holds a local row of online record
  // `recordID`.
  bool HasLocalRowOfRecord(const Util::TString& recordID);

  std::vector<AttachmentRecord*> m_records;
  std::size_t m_recordsQueued = 0;  // the records RowCallback has looked at
  std::map<Util::TString, int> m_recordIndex;
  std::vector<AttachmentInfo> m_queue;
  HICREQUEST m_request = nullptr;
  int m_filesProcessed = 0;
  LONG m_lastResult = 0;
  int m_filesFailed = 0;
  std::atomic<bool> m_stop{false};
  Util::TString m_temporaryFolder;
  HICINET m_session = nullptr;
  double m_bytesDone = 0;
  std::atomic<std::int64_t> m_currentFileBytes{0};
  std::int64_t m_totalBytes = 0;
  MigrationStatusRecord::Snapshot m_snapshot;
  Util::TString m_savedMigrationStatus;
  Util::TString m_savedState;
  HWND m_ownerWindow = nullptr;
  std::int64_t m_startTime = 0;
  std::int64_t m_pauseTime = 0;

  InFlight m_inFlight;
  std::atomic<std::uint64_t> m_nextSerial{0};
  // The run may follow one that died while it filed a document, whose copy
  // may then lie in local storage without a row.
  bool m_mayHoldStrayCopies = false;
  std::vector<Util::TString> m_madeFolders;
  MigrationStatusRecord::Writer m_statusWriter;
  // The queue's entries of the status record, kept between saves.
  std::vector<MigrationStatusRecord::FileEntry> m_statusEntries;
  // The online record ids of the company file's local rows, read when the
  // run started and kept up with the rows it writes; not known when the
  // read failed (each file then asks the company file).
  std::set<std::int32_t> m_localRecordIds;
  bool m_localRecordIdsKnown = false;
};
