// The migration's transfer loop: opening the internet session, requesting
// the queued files one at a time, the internet client's callback on its own
// thread, and filing each fetched file on the UI thread.
//
// Filing reads like a careful copy: the fetch is checked (status, service
// error, size), named, copied into its object's folder (or moved into the
// Inbox), and only then are its row and its status in the status record
// written, in one database transaction.  A row that cannot be written takes
// the copy back.  Before a file is copied, a local row of the same online
// record means it was filed already; after a run that died, a copy without
// a row whose bytes are the fetched file's is taken as this file's.
#include <sys/stat.h>

#include <cinttypes>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <string>

#include "attachments/localstoragenames.h"
#include "host/appcorelib.h"
#include "host/attacheddoclib.h"
#include "host/docprefslib.h"
#include "host/hosttoolslib.h"
#include "host/winbase.h"
#include "host/winfind.h"
#include "online/docmanmigrationnotification.h"
#include "online/docmanuploader.h"
#include "online/docmanutil.h"
#include "online/docmanwriterecordtodbnotification.h"
#include "paperdeck/attachmentcontext.h"
#include "paperdeck/attachmentrecordform.h"
#include "paperdeck/doccenterdataprovider.h"
#include "paperdeck/docmanbulkdownload.h"

namespace {

const char kSizeAndCountPreference[] = "DocMigrationFileSizeAndCount";
constexpr int kMaxNameLength = 255;

void LogError(const char* format, const char* a, const char* b = "") {
  KX_MESSAGE(Util::Ops::kLevelError, Util::Ops::kEventDocMan)(format, a, b);
}

// True for a name that can stand as one file of a folder: one path
// component without control characters, at most 255 bytes.
bool IsSafeName(const Util::TString& name) {
  if (!LocalStorageNames::IsOnePathComponent(name) || name.GetLength() > kMaxNameLength) return false;
  for (const char* c = name.c_str(); *c != 0; ++c) {
    unsigned char u = static_cast<unsigned char>(*c);
    if (u < 0x20 || u == 0x7F) return false;
  }
  return true;
}

// The name a fetched file is stored under: the last component of its
// download address, URI-decoded, when that is a safe name; else the
// record's file name; else its record id.
Util::TString StoredNameFor(const AttachmentInfo& file) {
  std::string address(file.link.path.c_str(), static_cast<std::size_t>(file.link.path.GetLength()));
  address = address.substr(0, address.find_first_of("?#"));
  std::size_t slash = address.find_last_of('/');
  Util::TString name(address.substr(slash == std::string::npos ? 0 : slash + 1).c_str());
  Util::DecodeURIComponent(name, 0);
  if (IsSafeName(name)) return name;
  if (IsSafeName(file.link.fileName)) return file.link.fileName;
  if (IsSafeName(file.recordID)) return file.recordID;
  return Util::TString("document");
}

// The address as the log may show it: its scheme and host.  The rest of a
// download address is a secret that lets anyone fetch the document.
Util::TString AddressForLog(const Util::TString& address) {
  std::string text(address.c_str());
  std::size_t scheme = text.find("://");
  std::size_t end = text.find_first_of("/?#", scheme == std::string::npos ? 0 : scheme + 3);
  if (end != std::string::npos) text = text.substr(0, end) + "/...";
  return Util::TString(text.c_str());
}

bool FileSize(const Util::TString& path, std::int64_t& size) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  size = static_cast<std::int64_t>(st.st_size);
  return true;
}

// Compares the file `part` with the start of the file `whole`: 1 when they
// are the same bytes, 0 when `part` holds the first bytes of `whole` but not
// all of them (an interrupted copy), -1 otherwise or when either cannot be
// read.
int CompareWithStart(const Util::TString& part, const Util::TString& whole) {
  std::ifstream first(part.c_str(), std::ios::binary);
  std::ifstream second(whole.c_str(), std::ios::binary);
  if (!first || !second) return -1;
  char x[65536];
  char y[65536];
  for (;;) {
    first.read(x, sizeof x);
    second.read(y, sizeof y);
    std::streamsize n = first.gcount();
    std::streamsize m = second.gcount();
    if (n > m || std::memcmp(x, y, static_cast<std::size_t>(n)) != 0) return -1;
    if (first.eof()) return n == m && second.peek() == std::char_traits<char>::eof() ? 1 : 0;
  }
}

// True when `entry` is `name` or a unique name made of it ("scan-2.pdf" of
// "scan.pdf"), as storing a file under `name` may have named it.
bool IsNameOrNumbered(const std::string& entry, const std::string& name) {
  if (entry == name) return true;
  std::size_t dot = name.find_last_of('.');
  std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
  std::string extension = dot == std::string::npos ? "" : name.substr(dot);
  if (entry.size() <= stem.size() + 1 + extension.size() || entry.compare(0, stem.size(), stem) != 0 ||
      entry[stem.size()] != '-' || entry.compare(entry.size() - extension.size(), extension.size(), extension) != 0) {
    return false;
  }
  for (std::size_t i = stem.size() + 1; i < entry.size() - extension.size(); ++i) {
    if (entry[i] < '0' || entry[i] > '9') return false;
  }
  return true;
}

// Deletes a file of the migration's own (a fetch, its header lines) if it
// is there; only logged when it cannot be.
void DeleteOwnFile(const Util::TString& path) {
  if (path.IsEmpty()) return;
  if (!DeleteFileA(path.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) {
    LogError("DocManBulkDownload: %s could not be deleted.", path.c_str());
  }
}

// The local rows whose entity kind (and, but for the company and the
// Inbox, ident) are those of `key`: their file names.
std::set<std::string> LocalRowFileNames(const DocManUtil::ContextInfoForDBTag& key) {
  std::set<std::string> names;
  DQEWrapper query;
  query.SetSelect(AttachedDocField::kFileName);
  DQE::Statement* where = query.SetStatement(AttachedDocField::kIsLocal, DQE::kOpEqual, true);
  where = query.SetStatement(
      where, DQE::kOpAnd, query.SetStatement(AttachedDocField::kEntityKind, DQE::kOpEqual, static_cast<int>(key.kind)));
  if (key.kind != 4 && key.kind != 6) {
    query.SetStatement(where, DQE::kOpAnd,
                       query.SetStatement(AttachedDocField::kEntityIdent, DQE::kOpEqual, key.ident));
  }
  if (query.DoQuery().Failed()) return names;
  for (DQE::IDBResultSetRow* row = query.First(); row != nullptr; row = query.Next()) {
    names.insert(query.GetString(row, 0).c_str());
  }
  return names;
}

// True for a record id of decimal digits, which rows hold as a number.
bool IsNumericId(const Util::TString& recordID) {
  if (recordID.IsEmpty()) return false;
  for (const char* c = recordID.c_str(); *c != 0; ++c) {
    if (*c < '0' || *c > '9') return false;
  }
  return true;
}

// After a run that died while it filed a document: a file of `folder` under
// `name` (or a unique name made of it) that no row of `key` names is that
// run's copy of the fetched file `fetched`.  A copy whose bytes are all of
// it is taken (its name goes to `storedName`, true); one that holds only its
// first bytes, a copy cut short, is deleted so that the document is copied
// again.
bool FindStrayCopy(const Util::TString& folder, const DocManUtil::ContextInfoForDBTag& key, const Util::TString& name,
                   const Util::TString& fetched, Util::TString& storedName) {
  if (folder.IsEmpty()) return false;
  WIN32_FIND_DATAA entry{};
  HANDLE find = FindFirstFileA((folder + "*").c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return false;
  std::set<std::string> named = LocalRowFileNames(key);
  std::vector<std::string> cutShort;
  bool found = false;
  do {
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    if (named.count(entry.cFileName) != 0 || !IsNameOrNumbered(entry.cFileName, name.c_str())) continue;
    int same = CompareWithStart(folder + entry.cFileName, fetched);
    if (same == 1) {
      storedName = entry.cFileName;
      found = true;
    } else if (same == 0) {
      cutShort.push_back(entry.cFileName);
    }
  } while (!found && FindNextFileA(find, &entry));
  FindClose(find);
  for (const std::string& file : cutShort) {
    KX_MESSAGE(Util::Ops::kLevelInfo, Util::Ops::kEventDocMan)
    ("DocManBulkDownload: %s%s, a copy an interrupted run cut short, is deleted.", folder.c_str(), file.c_str());
    DeleteOwnFile(folder + file.c_str());
  }
  return found;
}

}  // namespace

void DocManBulkDownload::ReadLocalRecordIds() {
  m_localRecordIds.clear();
  DQEWrapper query;
  query.SetSelect(AttachedDocField::kNppRecordIdent);
  query.SetStatement(AttachedDocField::kIsLocal, DQE::kOpEqual, true);
  m_localRecordIdsKnown = query.DoQuery().Succeeded();
  if (!m_localRecordIdsKnown) return;
  for (DQE::IDBResultSetRow* row = query.First(); row != nullptr; row = query.Next()) {
    std::int32_t id = query.GetInt(row, 0);
    if (id != 0) m_localRecordIds.insert(id);
  }
}

bool DocManBulkDownload::HasLocalRowOfRecord(const Util::TString& recordID) {
  if (!IsNumericId(recordID)) return false;
  if (m_localRecordIdsKnown) return m_localRecordIds.count(std::atoi(recordID.c_str())) != 0;
  DQEWrapper query;
  query.SetSelect(AttachedDocField::kAttachedDocID);
  DQE::Statement* local = query.SetStatement(AttachedDocField::kIsLocal, DQE::kOpEqual, true);
  query.SetStatement(local, DQE::kOpAnd,
                     query.SetStatement(AttachedDocField::kNppRecordIdent, DQE::kOpEqual, recordID));
  if (query.DoQuery().Failed()) return false;
  return query.First() != nullptr;
}

HRESULT DocManBulkDownload::TransportCallbackData(std::vector<AttachmentInfo>& queue) {
  if (m_stop) return S_OK;
  std::int64_t used = 0;
  std::int64_t limit = 0;
  if (!DocManUtil::GetFileAttachmentUsage(used, limit)) return E_FAIL;
  m_totalBytes = used;
  Util::TString sizeAndCount;
  sizeAndCount.Format("%d:%lld", static_cast<int>(queue.size()), static_cast<long long>(m_totalBytes));
  DBPreferences::SetCompanyDBPreference(kSizeAndCountPreference, sizeAndCount);

  LONG result = ICInitialize(0);
  if (result == 0) {
    m_session = ICOpenInet(&result);
    if (m_session == nullptr && result == 0) result = IC_ERR_TRANSFER_FAILED;
  }
  if (result == 0) {
    m_ownerWindow = GetActiveWindow();
    if (ICNeedsInternetSetup()) {
      ICInternetSetup setup{};
      setup.owner = m_ownerWindow;
      result = ICRunInternetSetupEx(&setup, sizeof setup);
    }
    if (result == 0) result = ICConnect(m_ownerWindow);
  }
  if (result != 0) {
    DocManUploader::HandleIClientError("DocManBulkDownload::TransportCallbackData", result);
    m_lastResult = result;
    CloseInternetSession();
    return E_FAIL;
  }

  Util::TString folder;
  if (DocManUploader::CreateTemporaryDirectory(Util::GetSystemDirectoryPath(Util::kSystemDirTemp), folder).Failed()) {
    DisconnectInternetSession();
    return E_FAIL;
  }
  m_temporaryFolder = folder;
  m_madeFolders.push_back(folder);

  int index = FindFirstPendingFile();
  if (DocManUtil::IsRequestLoggingOn() && index < static_cast<int>(m_queue.size())) {
    KX_MESSAGE(Util::Ops::kLevelInfo, Util::Ops::kEventDocMan)
    ("\nICGetFileRequest--\nTransport URL: %s\nDirectory: %s\n\n",
     AddressForLog(m_queue[static_cast<std::size_t>(index)].link.path).c_str(), m_temporaryFolder.c_str());
  }
  if (RequestFile(index) != 0) {
    DisconnectInternetSession();
    return E_FAIL;
  }
  DocManMigrationNotification::Post(DocManMigrationNotification::kRunStarted);
  PostProgress();
  return S_OK;
}

LONG DocManBulkDownload::RequestFile(int index) {
  if (m_request != nullptr) {
    KX_MESSAGE(Util::Ops::kLevelError, Util::Ops::kEventDocMan)
    ("DocManBulkDownload: a file was to be requested while another is in transfer.");
    return IC_ERR_WRONG_STATE;
  }
  if (m_session == nullptr || index < 0 || index >= static_cast<int>(m_queue.size())) return IC_ERR_INVALID_ARGUMENT;
  const AttachmentInfo& file = m_queue[static_cast<std::size_t>(index)];
  const std::uint64_t serial = ++m_nextSerial;
  m_currentFileBytes = 0;
  HICREQUEST request =
      ICGetFileRequest(&m_lastResult, m_session, file.link.path.c_str(), m_temporaryFolder.c_str(), &TransferCallback,
                       reinterpret_cast<void*>(static_cast<std::uintptr_t>(serial)));
  if (request == nullptr) {
    if (m_lastResult == 0) m_lastResult = IC_ERR_TRANSFER_FAILED;
    return m_lastResult;
  }
  m_lastResult = ICSetHTTPInfo(request, 0, 0, nullptr, nullptr, 1, -1);
  if (m_lastResult == 0) m_lastResult = ICSetSSLInfo(request, 2);
  if (m_lastResult == 0) m_lastResult = ICInitiate(m_session, request, 0, nullptr);
  // A request that was made but not started is freed with the session.
  if (m_lastResult != 0) return m_lastResult;
  m_request = request;
  m_inFlight.serial = serial;
  m_inFlight.index = index;
  m_inFlight.recordID = file.recordID;
  return 0;
}

LONG DocManBulkDownload::TransferCallback(LONG event, ICStatusBlock* status) {
  DocManBulkDownload* self = GetInstance();
  if (self->m_stop) return IC_ERR_STOPPED;
  if (status == nullptr) return 0;
  if (event == IC_EVENT_PROGRESS) {
    if (status->progress.bytesToDownload == 0) return 0;
    self->m_currentFileBytes = static_cast<std::int64_t>(status->progress.bytesDownloaded);
    return 0;
  }
  auto transfer = std::make_unique<DocManFinishedTransfer>();
  transfer->status = *status;
  transfer->serial = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(status->context));
  transfer->result = status->errorCode;
  (new DocManWriteRecordToDBNotification(std::move(transfer)))->Post();
  return 0;
}

void DocManBulkDownload::HandleWriteRecordToDBMessage(DocManFinishedTransfer* transfer) {
  std::unique_ptr<DocManFinishedTransfer> owned(transfer);
  if (owned == nullptr) return;
  if (SystemIsOpen()) {
    GetInstance()->ProcessDownloadedFile(*owned);
    return;
  }
  // No company file to file it in: the file stays pending for the next run.
  if (owned->result == 0) {
    DeleteOwnFile(owned->status.done.replyFile);
    DeleteOwnFile(owned->status.done.replyHeadersFile);
  }
}

LONG DocManBulkDownload::CheckDownload(const AttachmentInfo& file, const Util::TString& path,
                                       const Util::TString& headersFile) {
  int status = DocManUploader::StatusOfReply(headersFile);
  if (status != 0 && (status < 200 || status > 299)) {
    KX_MESSAGE(Util::Ops::kLevelError, Util::Ops::kEventDocMan)
    ("DocManBulkDownload: the fetch of record %s answered HTTP status %d.", file.recordID.c_str(), status);
    return IC_ERR_HTTP_STATUS;
  }
  int code = 0;
  Util::TString text;
  if (DocManUtil::ParseHeaderForErrors(headersFile, code, text)) {
    KX_MESSAGE(Util::Ops::kLevelError, Util::Ops::kEventDocMan)
    ("DocManBulkDownload: the fetch of record %s failed with the service's error %d: %s", file.recordID.c_str(), code,
     text.c_str());
    return IC_ERR_HTTP_STATUS;
  }
  std::int64_t size = 0;
  if (!FileSize(path, size)) {
    LogError("DocManBulkDownload: the fetched file %s cannot be read.", path.c_str());
    return IC_ERR_CANNOT_WRITE_REPLY;
  }
  std::int32_t expected = file.record.GetFileSizeNumeric();
  if (expected > 0 && size != expected) {
    KX_MESSAGE(Util::Ops::kLevelError, Util::Ops::kEventDocMan)
    ("DocManBulkDownload: the fetch of record %s brought %" PRId64 " bytes; the record has %d.", file.recordID.c_str(),
     size, static_cast<int>(expected));
    return IC_ERR_CONNECTION_LOST;
  }
  return 0;
}

void DocManBulkDownload::SetFileOutcome(int index, bool success, LONG result) {
  AttachmentInfo& file = m_queue[static_cast<std::size_t>(index)];
  const std::int32_t old = file.fileStatus;
  if (success) {
    file.fileStatus = kFileDownloaded;
    if (old > 0) --m_filesFailed;
  } else {
    file.fileStatus = result > 0 ? result : kFileFilingFailed;
    if (old <= 0) ++m_filesFailed;
  }
  ++m_filesProcessed;
}

DocManBulkDownload::Filing DocManBulkDownload::FileDownload(int index, const Util::TString& path) {
  AttachmentInfo& file = m_queue[static_cast<std::size_t>(index)];
  const std::int32_t oldStatus = file.fileStatus;
  const int oldFailed = m_filesFailed;
  const int oldProcessed = m_filesProcessed;
  auto fail = [&](Filing outcome) {
    file.fileStatus = oldStatus;
    m_filesFailed = oldFailed;
    m_filesProcessed = oldProcessed;
    SetFileOutcome(index, false, 0);
    TakeSnapshot();
    SaveMigrationStatus();
    return outcome;
  };

  // The download under the name it is stored by, in its own folder.
  Util::TString name = StoredNameFor(file);
  Util::TString named = LocalStorageNames::FileNamePart(path) == name
                            ? path
                            : path.Left(path.GetLength() - LocalStorageNames::FileNamePart(path).GetLength()) + name;
  if (named != path && !MoveFileA(path.c_str(), named.c_str())) {
    LogError("DocManBulkDownload: the fetched file %s could not be named %s.", path.c_str(), name.c_str());
    DeleteOwnFile(path);
    return fail(Filing::kFailed);
  }

  if (HasLocalRowOfRecord(file.recordID)) {
    // Filed by an earlier run: nothing is stored twice.
    DeleteOwnFile(named);
    SetFileOutcome(index, true, 0);
    TakeSnapshot();
    SaveMigrationStatus();
    return Filing::kFiled;
  }

  std::unique_ptr<AttachmentContext> context(AttachmentContext::CreateContextFromFieldMap(file.row));
  DocManUtil::ContextInfoForDBTag key;
  Util::TString folder;
  if (context) {
    key = context->GetContextInfoForDB();
    context->GetLocalStoragePath(folder);
  } else {
    key.kind = 6;
    key.type = 1;
    key.ident = 0;
    folder = DocManUtil::GetInboxPath();
  }

  Util::TString storedName;
  bool adopted = m_mayHoldStrayCopies && FindStrayCopy(folder, key, name, named, storedName);
  if (adopted) {
    KX_MESSAGE(Util::Ops::kLevelInfo, Util::Ops::kEventDocMan)
    ("DocManBulkDownload: %s%s, left by an interrupted run, is the copy of record %s.", folder.c_str(),
     storedName.c_str(), file.recordID.c_str());
    DeleteOwnFile(named);
  } else if (context) {
    bool saved = context->SaveLocalAttachment(named, storedName, false);
    SafelyDeleteFile(named);
    if (!saved) return fail(Filing::kFailedPause);
  } else {
    Util::TString target = folder + name;
    DocManUtil::MakeUniqueFileName(target);
    if (Util::FileSystem::MakeDirectory(target).Failed() || MoveFileA(named.c_str(), target.c_str()) != TRUE) {
      LogError("DocManBulkDownload: %s could not be filed in the Inbox as %s.", named.c_str(), target.c_str());
      SafelyDeleteFile(named);
      return fail(Filing::kFailed);
    }
    SafelyDeleteFile(named);
    storedName = LocalStorageNames::FileNamePart(target);
  }
  const Util::TString storedPath = folder + storedName;

  AttachmentRecord row;
  const AttachmentRecord& queued = file.record;
  row.SetFileName(storedName);
  row.SetName(name);
  row.SetTitle(queued.GetTitle());
  row.SetDescription1(queued.GetDescription1());
  row.SetDescription2(queued.GetDescription2());
  row.SetDescription3(queued.GetDescription3());
  row.SetAttachedTo(queued.GetAttachedTo());
  row.SetFileSizeNumeric(queued.GetFileSizeNumeric());
  row.SetDateTimeAdded(queued.GetDateTimeAdded());
  row.SetDateTimeModified(queued.GetDateTimeModified());
  row.SetKXUserName(queued.GetKXUserName().IsEmpty() ? DocCenterDataProvider::GetCurrentKXUserName()
                                                     : queued.GetKXUserName());
  row.SetIsLocallyAttached(1);
  row.SetRecordID(file.recordID);
  row.SetEntityKind(key.kind);
  row.SetEntityType(key.type);
  row.SetEntityIdent(key.ident);

  // The row and the file's status in the record land together: a run that
  // dies here resumes with both or neither.
  SetFileOutcome(index, true, 0);
  TakeSnapshot();
  bool written = false;
  if (TransactionManager::BeginTransaction() == 0) {
    written = DocCenterDataProvider::WriteDocRecordToDB(&row).Succeeded() && SaveMigrationStatus().Succeeded() &&
              TransactionManager::EndTransaction() == 0;
    if (!written) {
      TransactionManager::AbortTransaction();
      m_statusWriter.ForgetWritten();
    }
  }
  if (written && IsNumericId(file.recordID)) m_localRecordIds.insert(std::atoi(file.recordID.c_str()));
  if (!written) {
    LogError("DocManBulkDownload: the row of %s could not be written; the copy is taken back.", storedPath.c_str());
    SafelyDeleteFile(storedPath);
    return fail(Filing::kFailed);
  }
  return Filing::kFiled;
}

void DocManBulkDownload::ProcessDownloadedFile(const DocManFinishedTransfer& transfer) {
  Util::TString path;
  Util::TString headersFile;
  if (transfer.result == 0) {
    path = transfer.status.done.replyFile;
    headersFile = transfer.status.done.replyHeadersFile;
  }
  // Only the completion of the request this run waits for is filed: one of
  // a run that paused or ended, or of an earlier request, is dropped.
  if (m_session == nullptr || transfer.serial == 0 || transfer.serial != m_inFlight.serial) {
    KX_MESSAGE(Util::Ops::kLevelInfo, Util::Ops::kEventDocMan)
    ("DocManBulkDownload: a transfer that no run waits for is dropped.");
    DeleteOwnFile(path);
    DeleteOwnFile(headersFile);
    return;
  }
  const int index = m_inFlight.index;
  const Util::TString recordID = m_inFlight.recordID;
  m_request = nullptr;
  m_inFlight = InFlight();
  if (index < 0 || index >= static_cast<int>(m_queue.size()) ||
      m_queue[static_cast<std::size_t>(index)].recordID != recordID) {
    DeleteOwnFile(path);
    DeleteOwnFile(headersFile);
    return;
  }

  LONG result = transfer.result;
  if (result == 0) result = CheckDownload(m_queue[static_cast<std::size_t>(index)], path, headersFile);
  DeleteOwnFile(headersFile);

  // The next file is fetched while this one is filed: one transfer at a
  // time, but the UI thread's work does not wait for the network.
  int next = index + 1;
  while (next < static_cast<int>(m_queue.size()) &&
         m_queue[static_cast<std::size_t>(next)].fileStatus == kFileDownloaded) {
    ++next;
  }
  bool requested = false;
  if (next < static_cast<int>(m_queue.size())) {
    m_lastResult = 0;
    requested = RequestFile(next) == 0;
  }

  bool pause = false;
  if (result == 0) {
    std::int64_t size = 0;
    if (FileSize(path, size)) m_bytesDone += static_cast<double>(size);
    pause = FileDownload(index, path) == Filing::kFailedPause;
  } else {
    DeleteOwnFile(path);
    SetFileOutcome(index, false, result);
    TakeSnapshot();
    SaveMigrationStatus();
  }

  PostProgress();
  if (next >= static_cast<int>(m_queue.size())) {
    FinishMigration();
  } else if (pause || !requested) {
    // A next file that could not be requested would leave the run waiting
    // for nothing: it pauses, and resuming requests the file again.
    PauseMigration(false);
  }
}
