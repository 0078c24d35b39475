#include "paperdeck/docmanscanner.h"

#include <climits>
#include <ctime>
#include <memory>
#include <string>

#include "attachments/localstoragenames.h"
#include "host/hostmainmodule.h"
#include "host/hosttoolslib.h"
#include "host/prefslib.h"
#include "host/winbase.h"
#include "host/winreg.h"
#include "paperdeck/attachmentrecord.h"
#include "paperdeck/doccenterdataprovider.h"
#include "paperdeck/paperdeck.h"
#include "ui/scannedfilelist.h"

namespace {

constexpr short kHostMessageTable = 2003;
constexpr short kMsgScanFolderNotMade = 2266;
constexpr short kMsgScanAppNotStarted = 2267;
constexpr short kWaitForm = 1300;
constexpr UINT kPollMs = 1000;

// The module's texts about scanned files it does not add.
constexpr short kScannerTable = 1310;
constexpr short kTextOutsideFolder = 1;
constexpr short kTextPathTooLong = 2;
constexpr short kTextTooLarge = 3;

constexpr const char* kScanFolder = "Norvane/Korvex/Scanned Documents";
constexpr const char* kSettingsFile = "/Scan.ini";
constexpr const char* kSettingsSection = "ScanSession";
constexpr const char* kSettingsKey = "requestid";
constexpr const char* kListFile = "/Korvex Scanned Files to be Uploaded.txt";
constexpr const char* kScanAppKey = "Software\\Scanwise\\Korvex Scan Manager";
constexpr const char* kScanAppValue = "InstallPath";
constexpr const char* kScanAppProgram = "ScanApp.exe";
// The registry value is read into a buffer of this size.
constexpr DWORD kInstallPathSize = MAX_PATH;

// The folder of scanned documents, in the user's application data folder;
// empty when that folder is not known.
Util::TString ScanFolder() {
  Util::TString root = Util::GetSystemDirectoryPath(Util::kSystemDirAppData);
  if (root.IsEmpty()) return root;
  return root + kScanFolder;
}

// The request id of a new scanner: the local time as the scan application
// knows it, then this process and the scanner's number in it, so that two
// scans never share an id, not even within one second.
Util::TString NewRequestId() {
  static unsigned s_scanners = 0;
  char time[128] = {};
  std::time_t now = std::time(nullptr);
  const std::tm* local = std::localtime(&now);
  if (local == nullptr || std::strftime(time, sizeof time, "%b %d,%Y  %I %M %S %p", local) == 0) time[0] = 0;
  Util::TString id;
  id.Format("%s%s%u-%u", time, time[0] != 0 ? " " : "", static_cast<unsigned>(GetCurrentProcessId()), ++s_scanners);
  return id;
}

void Warn(const Util::TString& text) {
  KXWarnMsgO3(0, KX_SOURCE_CONTEXT(), text.c_str(), false);
  KX_MESSAGE(Util::Ops::kLevelWarning, Util::Ops::kEventDocMan)("DocManScanner: %s", text.c_str());
}

// The text of entry `id` of the scanner's table.
Util::TString ScannerText(short id) {
  Util::TString text;
  text.LoadStringA(GetPaperdeckInstance(), kScannerTable, id);
  return text;
}

// Reads the scan application's install folder from the registry; false
// (logged) when it is not registered or cannot be read.
bool ReadInstallPath(Util::TString& installPath) {
  HKEY key = nullptr;
  LONG result = RegOpenKeyExA(HKEY_LOCAL_MACHINE, kScanAppKey, 0, KEY_READ, &key);
  if (result != ERROR_SUCCESS) {
    KX_MESSAGE(Util::Ops::kLevelError, Util::Ops::kEventDocMan)
    ("DocManScanner: the scan application is not registered (%s: error %d).", kScanAppKey, static_cast<int>(result));
    return false;
  }
  char buffer[kInstallPathSize] = {};
  DWORD size = kInstallPathSize;
  DWORD type = 0;
  result = RegQueryValueExA(key, kScanAppValue, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  RegCloseKey(key);
  if (result == ERROR_MORE_DATA) {
    KX_MESSAGE(Util::Ops::kLevelError, Util::Ops::kEventDocMan)
    ("DocManScanner: the scan application's %s is longer than %u characters.", kScanAppValue,
     static_cast<unsigned>(kInstallPathSize - 1));
    return false;
  }
  if (result != ERROR_SUCCESS || type != REG_SZ) {
    KX_MESSAGE(Util::Ops::kLevelError, Util::Ops::kEventDocMan)
    ("DocManScanner: the scan application's %s cannot be read (error %d).", kScanAppValue, static_cast<int>(result));
    return false;
  }
  buffer[kInstallPathSize - 1] = 0;
  installPath = buffer;
  return true;
}

}  // namespace

DocManScanner* DocManScanner::s_pDocManScanner = nullptr;
bool DocManScanner::s_addToInbox = false;
bool DocManScanner::s_addOnline = false;

DocManScanner::DocManScanner() : m_startupInfo(), m_processInfo(), m_requestId(NewRequestId()) {
  m_startupInfo.cb = sizeof m_startupInfo;
}

DocManScanner::DocManScanner(const DocManScanner& other) = default;
DocManScanner& DocManScanner::operator=(const DocManScanner& other) = default;
DocManScanner::~DocManScanner() = default;

DocManScanner* DocManScanner::GetDocManScanner() {
  if (s_pDocManScanner == nullptr) s_pDocManScanner = new DocManScanner;
  return s_pDocManScanner;
}

void DocManScanner::ReleaseDocManScanner() {
  delete s_pDocManScanner;
  s_pDocManScanner = nullptr;
}

void DocManScanner::Display(bool addToInbox, bool addOnline) {
  s_addToInbox = addToInbox;
  s_addOnline = addOnline;
  ReleaseDocManScanner();

  const Util::TString folder = ScanFolder();
  DWORD error = ERROR_ALREADY_EXISTS;
  if (folder.IsEmpty()) {
    error = ERROR_PATH_NOT_FOUND;
  } else if (!GlueCreateDir(folder.c_str())) {
    error = GetLastError();
  }
  if (error != ERROR_ALREADY_EXISTS) {
    Util::TString format(GetKXWinInstance(), kHostMessageTable, kMsgScanFolderNotMade);
    Util::TString text;
    text.Format(format, folder.c_str(), static_cast<int>(error));
    KXWarnMsgO3(0, KX_SOURCE_CONTEXT(), text.c_str(), false);
    KX_MESSAGE(Util::Ops::kLevelError, Util::Ops::kEventDocMan)
    ("DocManScanner: the folder %s cannot be made (error %u).", folder.c_str(), static_cast<unsigned>(error));
    return;
  }

  Util::TString installPath;
  if (!ReadInstallPath(installPath)) {
    KXWarnMsgO3(0, KX_SOURCE_CONTEXT(), kMsgScanAppNotStarted, false);
    return;
  }

  // The scan application reads the request id from the settings file; one
  // that cannot be written would leave it an earlier scan's id.
  const Util::TString settings = folder + kSettingsFile;
  DocManScanner* scanner = GetDocManScanner();
  if (!Util::_UtilWritePrivateProfileString(kSettingsSection, kSettingsKey, scanner->m_requestId.c_str(),
                                            settings.c_str(), __FILE__, __LINE__)) {
    KX_MESSAGE(Util::Ops::kLevelError, Util::Ops::kEventDocMan)
    ("DocManScanner: the scan settings %s cannot be written.", settings.c_str());
    KXWarnMsgO3(0, KX_SOURCE_CONTEXT(), kMsgScanAppNotStarted, false);
    return;
  }

  // The program and its arguments each stand as one argument: a folder
  // with blanks or quotes in its name is never read as several.
  scanner->m_scanAppPath = installPath + kScanAppProgram;
  const char* const arguments[] = {scanner->m_scanAppPath.c_str(), "-i", settings.c_str(), nullptr};
  if (!CreateProcessA(scanner->m_scanAppPath.c_str(), arguments, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &scanner->m_startupInfo, &scanner->m_processInfo)) {
    KX_MESSAGE(Util::Ops::kLevelError, Util::Ops::kEventDocMan)
    ("DocManScanner: %s cannot be started (error %u).", scanner->m_scanAppPath.c_str(),
     static_cast<unsigned>(GetLastError()));
    KXWarnMsgO3(0, KX_SOURCE_CONTEXT(), kMsgScanAppNotStarted, false);
    return;
  }
  KX_MESSAGE(Util::Ops::kLevelInfo, Util::Ops::kEventDocMan)
  ("DocManScanner: scan request \"%s\" handed to %s.", scanner->m_requestId.c_str(), scanner->m_scanAppPath.c_str());

  scanner->m_timerId = SetTimer(nullptr, 0, kPollMs, &DocManScanner::OnTimer);
  FormWinCreate(GetPaperdeckInstance(), kWaitForm, &DocManScanner::FormProc, scanner, 0, nullptr, 0, 0,
                FormCreateValue(scanner), true, nullptr);
}

std::int32_t DocManScanner::FormProc(FormWinTag* form, FormEventType event, FormObjTag* /*object*/, short /*objectId*/,
                                     std::int32_t a, std::int32_t /*b*/) {
  auto* scanner = static_cast<DocManScanner*>(FormWinGetRefCon(form));
  if (scanner == nullptr) return 0;
  switch (event) {
    case kFormEvtCreate:
      return scanner->OnCreate(form, a) ? 0 : 1;
    case kFormEvtDestroy:
      scanner->OnDestroy();
      return 0;
    default:
      return 0;
  }
}

bool DocManScanner::OnCreate(FormWinTag* form, std::int32_t /*createValue*/) {
  m_form = form;
  return true;
}

void DocManScanner::OnTimer(HWND /*window*/, UINT /*message*/, UINT_PTR id, DWORD /*time*/) {
  DocManScanner* scanner = GetDocManScanner();
  if (id == 0 || id != scanner->m_timerId) return;
  if (scanner->m_processInfo.hProcess != nullptr) {
    DWORD code = 0;
    if (GetExitCodeProcess(scanner->m_processInfo.hProcess, &code)) {
      if (code == STILL_ACTIVE) return;
      if (code != 0) {
        KX_MESSAGE(Util::Ops::kLevelWarning, Util::Ops::kEventDocMan)
        ("DocManScanner: the scan application ended with exit code %u.", static_cast<unsigned>(code));
      }
    }
  }
  KillTimer(nullptr, scanner->m_timerId);
  scanner->m_timerId = 0;
  scanner->HandleScannedImages();
}

void DocManScanner::HandleScannedImages() {
  const Util::TString folder = ScanFolder();
  ScannedFileList list(folder + kListFile, m_requestId);
  if (!folder.IsEmpty() && list.Open()) {
    ScannedFileList::Entry entry;
    while (list.Next(entry)) {
      if (entry.pathCut) {
        Util::TString text;
        text.Format(ScannerText(kTextPathTooLong), ScannedFileList::kLineLength, entry.path.c_str());
        Warn(text);
        continue;
      }
      auto record = std::make_unique<AttachmentRecord>();
      record->SetTitle(entry.title);
      record->SetDescription1(entry.description1);
      record->SetDescription2(entry.description2);
      // Any number but 0 keeps the scanned file, also one that a byte would
      // not hold.
      record->SetIsLocalCopySaved(entry.saveLocalCopy != 0 ? 1 : 0);
      std::string path = entry.path.c_str();
      AddScannedImageToTable(path.data(), record.release());
    }
    if (list.Size() > s_kMaxFileListSize) {
      list.Delete();
    } else {
      list.Close();
    }
  }
  FormWinClose(m_form, 1, 0);
}

void DocManScanner::AddScannedImageToTable(char* path, AttachmentRecord* record) {
  std::unique_ptr<AttachmentRecord> owned(record);
  if (path == nullptr || owned == nullptr) return;
  const Util::TString folder = ScanFolder();
  Util::TString listed;
  Util::TString file;
  if (!GlueResolvePath(path, listed)) {
    KX_MESSAGE(Util::Ops::kLevelWarning, Util::Ops::kEventDocMan)
    ("DocManScanner: the scanned file %s cannot be found; it is not added.", path);
    return;
  }
  // Only files of the scan folder are taken, and later deleted: the list
  // is another program's, and a path in it may name any file of the user.
  if (!ScannedFileList::IsFileInFolder(listed, folder, file)) {
    Util::TString text;
    text.Format(ScannerText(kTextOutsideFolder), path, folder.c_str());
    Warn(text);
    return;
  }

  GlueFSSpecTag spec;
  spec.path = file;
  if (!GlueOpen(&spec, kGlueReadMode)) {
    KX_MESSAGE(Util::Ops::kLevelWarning, Util::Ops::kEventDocMan)
    ("DocManScanner: the scanned file %s cannot be opened (error %u); it is not added.", file.c_str(),
     static_cast<unsigned>(GetLastError()));
    return;
  }
  const std::int64_t size = GlueSize(&spec);
  GlueClose(&spec);
  char sizeText[64] = {};
  const bool sizeShown = size >= 0 && StrFormatByteSize64A(size, sizeText, sizeof sizeText) != nullptr;
  // A document's size is kept in 32 bits.
  if (size < 0 || size > INT32_MAX) {
    Util::TString text;
    text.Format(ScannerText(kTextTooLarge), LocalStorageNames::FileNamePart(file).c_str(), sizeShown ? sizeText : "?");
    Warn(text);
    return;
  }

  owned->SetFileName(file);
  const unsigned short user = GetCurrentUserID();
  owned->SetKXUserID(user);
  owned->SetKXUserName(KXGetUserName(user, 1));
  owned->SetDateAdded(NullDate());
  owned->SetFileSizeNumeric(static_cast<std::int32_t>(size));
  if (sizeShown) owned->SetFileSize(sizeText);
  owned->GetLink().fileName = LocalStorageNames::FileNamePart(file);
  owned->SetIsLocallyAttached(s_addOnline ? 0 : 1);

  if (s_addToInbox) {
    DocCenterDataProvider::AddDocumentToInbox(owned.get(), false);
  } else {
    DocCenterDataProvider::AddDocumentWithAttachment(owned.get(), false);
  }

  // The handover says nothing; a stored document has a record id online or
  // has had its file name changed to the name local storage keeps it under.
  const bool stored = !owned->GetRecordID().IsEmpty() || owned->GetFileName() != file;
  if (!stored) {
    KX_MESSAGE(Util::Ops::kLevelWarning, Util::Ops::kEventDocMan)
    ("DocManScanner: the scanned file %s was not stored; it stays where it is.", file.c_str());
    return;
  }
  if (owned->GetIsLocalCopySaved()) return;
  if (!DeleteFileA(file.c_str())) {
    KX_MESSAGE(Util::Ops::kLevelWarning, Util::Ops::kEventDocMan)
    ("DocManScanner: the scanned file %s cannot be deleted (error %u).", file.c_str(),
     static_cast<unsigned>(GetLastError()));
  }
}

void DocManScanner::OnDestroy() {
  if (m_processInfo.hProcess == nullptr) return;
  DWORD code = 0;
  if (GetExitCodeProcess(m_processInfo.hProcess, &code) && code == STILL_ACTIVE) {
    // The wait form was closed before the scan ended: the scan application
    // is asked to stop, and nothing it scanned is taken.
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION closing{};
    const char* const arguments[] = {m_scanAppPath.c_str(), "-a", "close", nullptr};
    if (CreateProcessA(m_scanAppPath.c_str(), arguments, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                       &closing)) {
      CloseHandle(closing.hProcess);
      CloseHandle(closing.hThread);
    } else {
      KX_MESSAGE(Util::Ops::kLevelError, Util::Ops::kEventDocMan)
      ("DocManScanner: %s cannot be asked to close (error %u).", m_scanAppPath.c_str(),
       static_cast<unsigned>(GetLastError()));
    }
  }
  CloseHandle(m_processInfo.hProcess);
  CloseHandle(m_processInfo.hThread);
  m_processInfo = PROCESS_INFORMATION();
  if (m_timerId != 0) KillTimer(nullptr, m_timerId);
  m_timerId = 0;
  m_form = nullptr;
}
