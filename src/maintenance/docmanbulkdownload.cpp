// The migration to local storage: starting and resuming a run, queuing the
// queried files, pausing, ending, the time it took, and its status record.
// The transfers and the filing of each file: docmanbulkdownload_transfer.cpp.
#include "paperdeck/docmanbulkdownload.h"

#include <cinttypes>
#include <cmath>
#include <cstdlib>
#include <ctime>

#include "host/appcorelib.h"
#include "host/docprefslib.h"
#include "host/hostformslib.h"
#include "host/winshell.h"
#include "online/docmanconstants.h"
#include "online/docmanmigrationnotification.h"
#include "online/docmanmigrationprogressnotification.h"
#include "online/docmanparser.h"
#include "online/docmanqueryresultsparser.h"
#include "online/docmanuploader.h"
#include "online/docmanutil.h"
#include "online/docmanxmlbuilder.h"
#include "paperdeck/docmancontroller.h"
#include "paperdeck/paperdeck.h"

namespace {

constexpr std::int32_t kFeatureMigration = 1045;
constexpr short kMsgRequestFailed = 2208;
constexpr short kMsgNotSignedIn = 2213;

// The module's texts of the migration (resources/strings_1620.txt).
constexpr short kMigrationTextTable = 1620;
constexpr short kTextFilesStayOnline = 1;

const char kStatePreference[] = "KADMigrationState";
const char kTimePreference[] = "DocMigrationTime";
const char kStart[] = "Start";
const char kPaused[] = "Paused";
// "Error" leaves the migration open for another run, whereas "Finished" makes BulkDownloadToLocal
// return at once.
const char kError[] = "Error";
const char kFinished[] = "Finished";
// The migration status texts of the record: none saved yet, running, ended.
const char kStatusNone[] = "1";
// SaveMigrationStatus replaces an empty or "1" status with this one; "2" is set by EndMigration
// and passes through unchanged.
const char kStatusRunning[] = "4";
const char kStatusEnded[] = "2";

// The columns of the record query, in their order.
const char* const kQueryColumns[] = {"3",  "6",  "8",  "9",  "10", "11", "39", "1",  "14", "15", "18", "19",
                                     "21", "22", "28", "26", "23", "12", "13", "16", "25", "24", "38"};

std::int64_t Now() {
  return static_cast<std::int64_t>(std::time(nullptr));
}

bool Equals(const Util::TString& text, const char* value) {
  return Util::CompareStrings(text.c_str(), value, Util::kCaseSensitive) == 0;
}

void ShowWarning(short message) {
  KXWarnMsgO3(0, KX_SOURCE_CONTEXT(), message, false);
}

}  // namespace

// ---- AttachmentInfo -----------------------------------------------------

AttachmentInfo::AttachmentInfo() : fileStatus(DocManBulkDownload::kFileNotTried) {}
AttachmentInfo::AttachmentInfo(const AttachmentInfo& other) = default;
// Being noexcept lets the queue's vector move its entries when it grows, instead of copying each
// record and field map.
AttachmentInfo::AttachmentInfo(AttachmentInfo&& other) noexcept = default;
AttachmentInfo::~AttachmentInfo() = default;
AttachmentInfo& AttachmentInfo::operator=(const AttachmentInfo& other) = default;

// ---- DocManBulkDownload -------------------------------------------------

DocManBulkDownload* DocManBulkDownload::GetInstance() {
  // Never deleted: a transfer callback may still ask for it while the
  // module unloads.
  static DocManBulkDownload* instance = new DocManBulkDownload;
  return instance;
}

DocManBulkDownload::DocManBulkDownload() {
  // Equal times make the first span zero until a run sets its own start.
  m_startTime = m_pauseTime = Now();
  Reset();
}

DocManBulkDownload::~DocManBulkDownload() {
  for (AttachmentRecord* record : m_records) delete record;
}

bool DocManBulkDownload::ReadState(Util::TString& state) {
  return DBPreferences::GetCompanyDBPreference(kStatePreference, state).Succeeded();
}

// Starts a run or takes up an earlier one. It queries the online records, lets RowCallback queue
// them, merges the file statuses saved before and hands the queue to the transfer. S_OK also
// covers the cases where nothing is started: feature refused, run in progress, migration finished
// or sign-in cancelled.
HRESULT DocManBulkDownload::BulkDownloadToLocal() {
  if (!ApproveLaunchFeature(kFeatureMigration, 0, true).ApproveAll()) return S_OK;
  m_startTime = Now();
  if (m_session != nullptr) return S_OK;
  // Reset only forgets the handles, so a request left open has to be cancelled first. The order
  // matters for m_stop too: the pause sets it and Reset clears it for the new run.
  PauseMigration(true);
  Reset();

  Util::TString state;
  // Has to be read before "Start" is stored below; otherwise the run would find its own mark and
  // take it for that of a run that died.
  bool stateRead = ReadState(state);
  if (stateRead && Equals(state, kFinished)) return S_OK;
  // A run that neither paused nor ended leaves "Start" behind: it may have
  // died between copying a document into local storage and writing its
  // row, so this run looks for such copies before it copies again.
  m_mayHoldStrayCopies = stateRead && Equals(state, kStart);

  // Comes after Reset, which empties the fields filled here. The byte count carries on from the
  // earlier run, while the file counters are counted again once the queue is known.
  LoadMigrationSummary();
  DocManController::SetMigrationState(kStart);

  bool cancelled = false;
  Util::TString ticket = DocManUtil::GetAuthenticationTicket(true, cancelled, false);
  if (cancelled) {
    // No session is open yet, so this leaves the stored state alone and only posts the paused
    // notification. The stored "Start" still reads as paused, because IsMigrationPaused finds no
    // session.
    PauseMigration(false);
    return S_OK;
  }
  if (ticket.IsEmpty()) {
    ShowWarning(kMsgNotSignedIn);
    PauseMigration(false);
    return E_FAIL;
  }

  const DocManConstants& c = DocManConstants::Get();
  DocManXmlBuilder builder(DocManXmlBuilder::kMemoryBody);
  builder.OpenMemory();
  builder.SetTicket(ticket);
  builder.SetAppToken(DocManUtil::GetAppToken());
  builder.OpenColumnList();
  for (const char* column : kQueryColumns) builder.AddColumn(column);
  builder.CloseColumnList();
  builder.OpenSortList();
  builder.AddColumn(c.FieldRecordId);
  builder.CloseSortList();
  builder.OpenOptions();
  builder.AddColumn(c.SortOrderDescending);
  builder.CloseOptions();
  builder.SetStructuredFormat();
  builder.SetVerbose();
  builder.CloseMemory();

  Util::TString url;
  if (FAILED(DocManUtil::GetTableURL(url)) || url.IsEmpty()) {
    PauseMigration(false);
    return E_FAIL;
  }

  DocManUploader uploader(DocManUploader::kSendData);
  uploader.SetURL(url);
  uploader.SetUploadData(builder.GetRequestText());
  uploader.SetHeaders(c.ActionDoQuery);
  uploader.TransportCallback();
  uploader.SetUploadData(nullptr, 0);
  if (uploader.GetResult() != 0) {
    ShowWarning(kMsgRequestFailed);
    PauseMigration(false);
    return E_FAIL;
  }

  // The parser appends to m_records and calls back into RowCallback on this object, so the queue
  // is complete when Parse returns.
  DocManQueryResultsParser parser(uploader.GetResponseFile(), &m_records, this);
  HRESULT parsed = parser.Parse();
  if (parser.HandleParserDetailedError(parsed, parsed, kMsgRequestFailed, true) < 0) {
    ShowWarning(kMsgRequestFailed);
    PauseMigration(false);
    return E_FAIL;
  }

  // No record with a path to fetch was found, so the migration counts as finished without a
  // transfer.
  if (m_queue.empty()) {
    DocManController::SetMigrationState(kFinished);
    PostProgress();
    DocManMigrationNotification::Post(DocManMigrationNotification::kFinished);
    return S_OK;
  }

  // Needs the record index that RowCallback built, and must precede the search for a pending file,
  // which looks at the statuses restored here.
  ApplySavedFileStatuses();
  ReadLocalRecordIds();
  if (FindFirstPendingFile() >= static_cast<int>(m_queue.size())) {
    // Every queued file is local already: the run ends at once.
    PostProgress();
    FinishMigration();
    return S_OK;
  }
  // The queue still holds its downloaded files at this point, so positions in m_recordIndex remain
  // valid.
  if (FAILED(TransportCallbackData(m_queue))) {
    ShowWarning(kMsgRequestFailed);
    PauseMigration(false);
    return E_FAIL;
  }
  return S_OK;
}

// A state that cannot be read counts as paused. "Finished" and unknown texts do not.
bool DocManBulkDownload::IsMigrationPaused() {
  Util::TString state;
  if (!ReadState(state)) return true;
  if (Equals(state, kPaused) || Equals(state, kError)) return true;
  // "Start" with an open session is a live run; without one it was left by a run that is no longer
  // active, which can be resumed.
  if (Equals(state, kStart)) return m_session == nullptr;
  return false;
}

// Ends the migration for good, even with files not fetched. It stores "Finished" where
// FinishMigration would store "Error" after failures, so a later BulkDownloadToLocal does not take
// the files up again.
void DocManBulkDownload::SkipMigrationWithError() {
  // A transfer that went on would file its document after the migration
  // ended; it is stopped first.
  m_stop = true;
  if (m_request != nullptr) ICCancel(m_session, m_request);
  m_request = nullptr;
  m_inFlight = InFlight();
  DisconnectInternetSession();

  // Counted before EndMigration, which empties the queue. Failed files and files not tried both
  // count as staying online.
  int stayOnline = 0;
  if (!m_queue.empty()) {
    for (const AttachmentInfo& file : m_queue) {
      if (file.fileStatus != kFileDownloaded) ++stayOnline;
    }
  } else {
    // No run in this session: the stored record tells what is left.
    MigrationStatusRecord::Fields fields;
    if (SUCCEEDED(MigrationStatusRecord::ReadFields(MigrationStatusRecord::ReadChunks(), fields))) {
      std::int32_t total = MigrationStatusRecord::ToInt32(fields.totalNumberFiles.c_str());
      // The stored filesDownloaded includes the failures, so they are taken off: with 20 files in
      // total, 12 downloaded and 3 failed, 9 are done and 11 stay online.
      std::int32_t done = MigrationStatusRecord::ToInt32(fields.filesDownloaded.c_str()) -
                          MigrationStatusRecord::ToInt32(fields.totalFailed.c_str());
      if (total > done) stayOnline = total - done;
    }
  }

  m_pauseTime = Now();
  DocManController::SetMigrationState(kFinished);
  if (stayOnline > 0) {
    // Not the finished text: these documents are still only online, so
    // the online store is not offered for cancelling.
    KX_MESSAGE(Util::Ops::kLevelWarning, Util::Ops::kEventDocMan)
    ("DocManBulkDownload: the migration was ended with %d documents still online.", stayOnline);
    Util::TString format;
    format.LoadStringA(GetPaperdeckInstance(), kMigrationTextTable, kTextFilesStayOnline);
    Util::TString count;
    count.Format("%d", stayOnline);
    Util::TString text;
    text.FormatPositional(format, count);
    KXInfoMsgO(0, KX_SOURCE_CONTEXT(), text.c_str(), false);
    DocManMigrationNotification::Post(DocManMigrationNotification::kFinishedWithFailures);
  } else {
    DocManMigrationNotification::Post(DocManMigrationNotification::kFinished);
  }
  EndMigration();
}

// Called by the parser for a row of the reply. It compares the size of m_records with the size
// seen last time to tell whether this row produced a record.
HRESULT DocManBulkDownload::RowCallback(DocManFieldMap& row) {
  // The parser appends a record only for a row that has a record id; a row
  // for which it appended none adds nothing.
  if (m_records.size() == m_recordsQueued) return S_OK;
  // Updated before the checks below, so a duplicate or a record without a path is not taken for a
  // new one at the next row.
  m_recordsQueued = m_records.size();
  AttachmentRecord* record = m_records.back();
  // A record the reply holds twice is queued once.
  if (m_recordIndex.count(record->GetRecordID()) != 0) return S_OK;
  AttachmentInfo info;
  info.link = record->GetLink();
  info.row = row;
  info.record = *record;
  info.userName = record->GetUserName();
  info.recordID = record->GetRecordID();
  info.fileStatus = kFileNotTried;
  // A record without a path has nothing to fetch; it stays in m_records but gets neither a queue
  // entry nor an index entry.
  if (info.link.path.IsEmpty()) return S_OK;
  m_queue.push_back(std::move(info));
  m_snapshot.totalFiles = static_cast<int>(m_queue.size());
  // Maps the record id to its queue position: after the third push the size is 3 and the index 2.
  // The id comes from the record because info has been moved from.
  m_recordIndex[record->GetRecordID()] = static_cast<int>(m_queue.size()) - 1;
  return S_OK;
}

// Stops what is open and keeps the queue. Time and the "Paused" state are stored only if a request
// or a session was open. With onlyIfRunning set, an idle call posts nothing; without it the
// notification goes out regardless, which the failed starts rely on.
void DocManBulkDownload::PauseMigration(bool onlyIfRunning) {
  m_stop = true;
  bool running = false;
  if (m_request != nullptr) {
    // The request is cancelled while its session still exists, since the call needs both handles.
    ICCancel(m_session, m_request);
    m_request = nullptr;
    running = true;
  }
  m_inFlight = InFlight();
  if (m_session != nullptr) {
    ICDisconnect(m_ownerWindow);
    ICCloseInet(m_session);
    m_session = nullptr;
    running = true;
  }
  if (running) {
    // AccumulateMigrationTime measures up to m_pauseTime, so the end of the span has to be set
    // first.
    m_pauseTime = Now();
    AccumulateMigrationTime();
    DocManController::SetMigrationState(kPaused);
  }
  if (!onlyIfRunning || running) DocManMigrationNotification::Post(DocManMigrationNotification::kPaused);
}

// The regular end of a run. One failed file is enough for "Error", which lets a later run try
// again; the status record and the folders are handled the same way in both cases.
void DocManBulkDownload::FinishMigration() {
  m_pauseTime = Now();
  AccumulateMigrationTime();
  if (m_snapshot.filesFailed > 0) {
    DocManController::SetMigrationState(kError);
    DocManMigrationNotification::Post(DocManMigrationNotification::kFinishedWithFailures);
  } else {
    DocManController::SetMigrationState(kFinished);
    DocManMigrationNotification::Post(DocManMigrationNotification::kFinished);
  }
  EndMigration();
}

// Common last step of FinishMigration and SkipMigrationWithError. The record is saved while the
// queue still holds the files, and requests are stopped before the temporary folders are deleted.
void DocManBulkDownload::EndMigration() {
  // Set before TakeSnapshot, which copies it into the record that is saved.
  m_savedMigrationStatus = kStatusEnded;
  // Without a queue (no run in this session) the stored record already
  // says all there is; rewritten from nothing it would lose its files.
  if (!m_queue.empty()) {
    TakeSnapshot();
    SaveMigrationStatus();
  }
  m_queue.clear();
  m_recordIndex.clear();
  m_inFlight = InFlight();
  if (m_request != nullptr && m_session != nullptr) ICCancel(m_session, m_request);
  m_request = nullptr;
  DisconnectInternetSession();
  DeleteMadeFolders();
}

void DocManBulkDownload::DeleteMadeFolders() {
  // Only the folders this migration made: "Temporary Korvex Documents"
  // also holds the exchanges of other requests.
  for (const Util::TString& folder : m_madeFolders) {
    // The shell expects a list of paths closed by an additional null. Without it, the bytes after
    // the folder name could be read as further paths to delete.
    std::string list(folder.c_str(), static_cast<std::size_t>(folder.GetLength()));
    list.push_back('\0');
    list.push_back('\0');
    SHFILEOPSTRUCTA operation{};
    operation.hwnd = m_ownerWindow;
    operation.wFunc = FO_DELETE;
    operation.pFrom = list.data();
    // No progress window and no question appear, and without FOF_ALLOWUNDO the folders do not go
    // to the recycle bin.
    operation.fFlags = FOF_SILENT | FOF_NOCONFIRMATION;
    SHFileOperationA(&operation);
  }
  m_madeFolders.clear();
  m_temporaryFolder.Empty();
}

// Returns the object to the state before a run. Session and request are set to null without being
// closed, so the caller must have stopped them. m_madeFolders is kept on purpose of later
// cleaning: EndMigration still deletes folders made before a pause.
void DocManBulkDownload::Reset() {
  m_filesFailed = 0;
  m_filesProcessed = 0;
  m_lastResult = 0;
  // m_records owns its records through plain pointers, so they are deleted before the vector is
  // cleared.
  for (AttachmentRecord* record : m_records) delete record;
  m_records.clear();
  m_recordsQueued = 0;
  m_recordIndex.clear();
  m_queue.clear();
  m_ownerWindow = nullptr;
  m_session = nullptr;
  m_request = nullptr;
  m_inFlight = InFlight();
  m_stop = false;
  m_temporaryFolder.Empty();
  m_savedState.Empty();
  m_savedMigrationStatus.Empty();
  m_bytesDone = 0;
  m_currentFileBytes = 0;
  m_totalBytes = 0;
  m_snapshot = MigrationStatusRecord::Snapshot();
  m_mayHoldStrayCopies = false;
  // The record may have been written by another session since.
  m_statusWriter.ForgetWritten();
  m_statusEntries.clear();
  m_localRecordIds.clear();
  m_localRecordIdsKnown = false;
}

// Returns the queue size when nothing is pending. A failed file counts as pending: for the
// statuses downloaded, failed, not tried the result is 1.
int DocManBulkDownload::FindFirstPendingFile() {
  for (std::size_t i = 0; i < m_queue.size(); ++i) {
    if (m_queue[i].fileStatus != kFileDownloaded) return static_cast<int>(i);
  }
  return static_cast<int>(m_queue.size());
}

// Adds the span from m_startTime to m_pauseTime to the stored total. With "120" stored and times
// 1000 and 1045, it stores "165".
void DocManBulkDownload::AccumulateMigrationTime() {
  double previous = 0;
  Util::TString text;
  if (DBPreferences::GetCompanyDBPreference(kTimePreference, text).Succeeded() && !text.IsEmpty()) {
    // Earlier versions wrote "%g", which a whole number still reads as.
    previous = std::strtod(text.c_str(), nullptr);
    // Infinite, not-a-number or negative text counts as zero, which also keeps llround below from
    // getting a value it cannot convert.
    if (!std::isfinite(previous) || previous < 0) previous = 0;
  }
  // A clock set back during the run would give a negative span; it adds nothing instead.
  std::int64_t elapsed = m_pauseTime > m_startTime ? m_pauseTime - m_startTime : 0;
  std::int64_t total = static_cast<std::int64_t>(std::llround(previous)) + elapsed;
  Util::TString value;
  value.Format("%" PRId64, total);
  DBPreferences::SetCompanyDBPreference(kTimePreference, value);
  // The next span starts where this one ended.
  m_startTime = m_pauseTime;
}

// Copies the live counters into m_snapshot, which SaveMigrationStatus writes. The total number of
// files is not touched, because RowCallback keeps it current.
MigrationStatusRecord::Snapshot DocManBulkDownload::TakeSnapshot() {
  m_snapshot.state = m_savedState;
  m_snapshot.migrationStatus = m_savedMigrationStatus;
  m_snapshot.bytesDownloaded = static_cast<std::int64_t>(m_bytesDone);
  m_snapshot.totalBytes = m_totalBytes;
  m_snapshot.errorCode = static_cast<int>(m_lastResult);
  m_snapshot.filesDownloaded = m_filesProcessed;
  m_snapshot.filesFailed = m_filesFailed;
  return m_snapshot;
}

Util::Status DocManBulkDownload::SaveMigrationStatus() {
  if (Equals(m_snapshot.migrationStatus, kStatusNone)) m_snapshot.migrationStatus = kStatusRunning;
  if (m_snapshot.migrationStatus.IsEmpty()) m_snapshot.migrationStatus = kStatusRunning;
  if (m_snapshot.state.IsEmpty()) m_snapshot.state = kStatusNone;
  // Names and ids are filled in only when the number of files differs, so that frequent saves just
  // refresh the statuses. Reset clears the entries, which keeps a new queue of equal length from
  // inheriting old names.
  if (m_statusEntries.size() != m_queue.size()) {
    m_statusEntries.assign(m_queue.size(), MigrationStatusRecord::FileEntry());
    for (std::size_t i = 0; i < m_queue.size(); ++i) {
      m_statusEntries[i].fileName = m_queue[i].link.fileName;
      m_statusEntries[i].userName = m_queue[i].userName;
      m_statusEntries[i].fileId = m_queue[i].recordID;
    }
  }
  // Entry and queue positions correspond one to one, which the rebuild above ensures.
  for (std::size_t i = 0; i < m_queue.size(); ++i) m_statusEntries[i].status = m_queue[i].fileStatus;
  return m_statusWriter.Save(m_snapshot, m_statusEntries);
}

void DocManBulkDownload::LoadMigrationSummary() {
  MigrationStatusRecord::Fields fields;
  MigrationStatusRecord::ReadFields(MigrationStatusRecord::ReadChunks(), fields);
  m_savedState = fields.state.IsEmpty() ? Util::TString(kStatusNone) : fields.state;
  m_savedMigrationStatus = fields.migrationStatus.IsEmpty() ? Util::TString(kStatusNone) : fields.migrationStatus;
  m_filesFailed = MigrationStatusRecord::ToInt32(fields.totalFailed.c_str());
  // The stored number includes failures: 10 downloaded with 3 failed gives 7 processed. A record
  // whose failures exceed its downloads would go below zero and is set to 0.
  m_filesProcessed = MigrationStatusRecord::ToInt32(fields.filesDownloaded.c_str()) - m_filesFailed;
  if (m_filesProcessed < 0) m_filesProcessed = 0;
  if (m_filesFailed < 0) m_filesFailed = 0;
  std::int64_t bytes = MigrationStatusRecord::ToInt64(fields.totDownloadedBytes.c_str());
  // A missing or negative byte count starts the progress at zero.
  m_bytesDone = bytes > 0 ? static_cast<double>(bytes) : 0;
}

// Carries the outcome of earlier runs over to the freshly queried queue, matching by record id
// because positions may differ between replies.
void DocManBulkDownload::ApplySavedFileStatuses() {
  std::vector<std::pair<Util::TString, std::int32_t>> saved;
  if (SUCCEEDED(MigrationStatusRecord::ReadFileStatuses(MigrationStatusRecord::ReadChunks(), saved))) {
    for (const auto& [recordID, status] : saved) {
      auto found = m_recordIndex.find(recordID);
      // Saved ids that are no longer in the queue are skipped; queued files without a saved status
      // stay not tried.
      if (found != m_recordIndex.end()) m_queue[static_cast<std::size_t>(found->second)].fileStatus = status;
    }
  }
  // The counters follow the files that are online now: a saved failure of
  // a document that has left the store no longer counts.
  int downloaded = 0;
  int failed = 0;
  for (const AttachmentInfo& file : m_queue) {
    if (file.fileStatus == kFileDownloaded)
      ++downloaded;
    else if (file.fileStatus > 0)
      ++failed;
  }
  // Replaces the numbers that LoadMigrationSummary took from the stored record. A status of zero
  // or below is in neither counter.
  m_filesProcessed = downloaded;
  m_filesFailed = failed;
}

void DocManBulkDownload::CloseInternetSession() {
  if (m_session == nullptr) return;
  LONG result = ICCloseInet(m_session);
  // Keeps the first error, since a later failure while closing would otherwise hide the cause that
  // the status record reports.
  if (result != 0 && m_lastResult == 0) m_lastResult = result;
  m_session = nullptr;
  // The request belongs to the session, so its handle is dropped together with it.
  m_request = nullptr;
}

// Disconnects first and closes the session after that. Without a session it does nothing, so
// EndMigration can call it again after SkipMigrationWithError has done so.
void DocManBulkDownload::DisconnectInternetSession() {
  if (m_session == nullptr) return;
  LONG result = ICDisconnect(m_ownerWindow);
  if (result != 0 && m_lastResult == 0) m_lastResult = result;
  CloseInternetSession();
}

Util::TString DocManBulkDownload::GetCurrentFileName() const {
  // The index is checked against the queue because EndMigration and Reset can empty it; the name
  // is empty when no transfer is under way.
  if (m_request == nullptr || m_inFlight.index < 0 || m_inFlight.index >= static_cast<int>(m_queue.size())) {
    return Util::TString();
  }
  return m_queue[static_cast<std::size_t>(m_inFlight.index)].link.fileName;
}

void DocManBulkDownload::PostProgress() {
  // The total comes from the snapshot, but the other counts are the live ones, so progress can be
  // posted without taking a snapshot first.
  DocManMigrationProgressNotification::Post(m_snapshot.totalFiles, m_filesProcessed, m_totalBytes,
                                            static_cast<std::int64_t>(m_bytesDone), m_filesFailed);
}
