// The control panel of the stand-in host, for the host shell and the tests
// only (the module never includes it): the data folder and INI files, loading
// the module, the main frame, the host log and the fault switches.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/attacheddoclib.h"
#include "host/hosttypes.h"
#include "host/platform.h"

namespace korvex::sim {

// The host's data folder: kxwin.log, the INI files, and the temporary
// files when the user has no memory-backed folder (see SetSharedMemoryFolder).
void SetDataFolder(const std::filesystem::path& folder);
std::filesystem::path DataFolder();

// The folder that stands for the platform's shared memory-backed folder
// ("/dev/shm" unless set).  The temporary files of the host (path type 21)
// go to the user's runtime folder ($XDG_RUNTIME_DIR) when it is usable,
// else to a private folder of the user's in this folder, and only when
// neither can be used to "Temp" in the data folder.
void SetSharedMemoryFolder(const std::filesystem::path& folder);

// The host's debug and data INI files (by default in the data folder).
void SetDebugIniPath(const std::string& path);
void SetDataIniPath(const std::string& path);
std::string DebugIniPath();
std::string DataIniPath();
// A value that this process alone reads for `key` of `section` of the INI
// file `file` (a path as DebugIniPath or DataIniPath gives it) wherever the
// file itself does not hold the key.  Nothing is written: other processes on
// the same data folder never see it, and a key the user writes into the file
// wins over it.  An empty value takes it back.
void SetSessionIniValue(const std::string& file, const std::string& section, const std::string& key,
                        const std::string& value);

// Loads a module library (a path, or the file name of a library the program
// is linked with) and starts it as the host does: its global objects are
// built by the loading, then its application object's InitInstance runs.
// Returns the module's instance handle, or null with `error` set.
HINSTANCE LoadModule(const std::string& library, std::string* error = nullptr);
// Runs the module's ExitInstance; the library stays mapped.
void StopModule(HINSTANCE module);

// Makes the host's main frame, which reports it to whoever asked.
void CreateMainFrame();

// The host log and its entries' texts, oldest first.
std::filesystem::path LogPath();
std::string ReadLog();

// ---- The UI driver ---------------------------------------------------
// Everything the host shows to the user goes to the installed driver, which
// answers as the user would: a scripted driver in tests, the terminal in the
// shell.  Without a driver a message is answered with its default answer.

struct ShownMessage {
  enum class Kind { kWarning, kInfo, kAction };
  Kind kind = Kind::kWarning;
  int hostMessage = -1;            // the entry of table 2003, or -1 when shown by text
  int templateId = -1;             // action messages: the template
  std::string text;                // the text as shown
  std::vector<std::string> texts;  // action messages: the texts filled in
  bool flag = false;
  std::string sourceFile;
  std::string function;
};

class FormView;

// The open-file dialog as the module sets it up (GetOpenFileNameA): its
// title, its filter's name and pattern, the folder it opens in, the help id
// set for it (SetFileDialogHapID), whether several files may be chosen, and
// the characters the module's buffer holds.
struct OpenFileDialog {
  std::string title;
  std::string filterName;
  std::string pattern;
  std::string initialFolder;
  std::string helpId;
  bool multiSelect = false;
  std::size_t bufferSize = 0;
};

class UiDriver {
 public:
  virtual ~UiDriver() = default;
  // The answer to a message: for action messages the id of the chosen
  // answer, otherwise ignored.
  virtual int AnswerMessage(const ShownMessage& message) = 0;

  // Forms (see the Forms section below).  A form has opened; a modal one is
  // then run by RunModalForm.
  virtual void FormOpened(FormView& /*form*/) {}
  // Acts on an open modal form as the user would until it has closed; the
  // module's events run inside the calls the driver makes.  A form still
  // open when this returns is closed as by its close box.
  virtual void RunModalForm(FormView& /*form*/) {}
  // The host's loop gives the driver a turn at an open modeless form
  // (DriveModelessForms).
  virtual void DriveForm(FormView& /*form*/) {}
  // A form has closed: `closingId` is the id of the object that closed it,
  // 0 when its window was closed otherwise.
  virtual void FormClosed(int /*formId*/, int /*closingId*/) {}
  // The open-file dialog: true with the chosen files' paths (of one folder,
  // as the dialog offers them), false when the user cancelled it.  Without
  // a driver, or one that does not answer it, the dialog is cancelled.
  virtual bool ChooseFiles(const OpenFileDialog& /*dialog*/, std::vector<std::string>& /*paths*/) { return false; }
};

// Installs the driver (not owned; null removes it).
void SetUiDriver(UiDriver* driver);
UiDriver* GetUiDriver();
// Every message shown since the last clearing, oldest first.
std::vector<ShownMessage> ShownMessages();
void ClearShownMessages();

// Fault switches: the `nth` call (counted from now) of a kind fails, once or
// from then on.
// kQuery: a data query of the company file (DQEObject::Execute) fails with
// kIOError, as when the file cannot be read.  kFileCopy and kFileMove count
// and fail only the copies (CopyFileExA) or the moves and renames
// (MoveFileA); kFileOperation counts every file call.  kFileValueWrite fails
// a write of the company file's own values, such as its online store ids.
enum class Fault {
  kStringAllocation,
  kFileOperation,
  kPreferenceWrite,
  kAttachedDocWrite,
  kFileValueWrite,
  kQuery,
  kFileCopy,
  kFileMove
};
void FailNthCall(Fault fault, int nth, bool fromThenOn = false);
void ClearFaults();
// The last error (GetLastError) of a file call that a fault fails, such as
// ERROR_DISK_FULL for a disk that has filled up; ERROR_ACCESS_DENIED unless
// set.
void SetFileFaultError(DWORD error);

// Points of the host a test may watch, each passed just after the call
// succeeded: a file deleted, moved or copied (DeleteFileA, MoveFileA,
// CopyFileExA); a company or user preference written; a row of the
// attached-document table written (SetAttachedDocRecord); a file fetched by
// the internet client written whole, before its completion is reported.
// The observer runs on the thread of the call (the internet client's for a
// fetch), so a test can stop the process at any of them.  Null removes it.
enum class Seam { kFileOperation, kPreferenceWrite, kAttachedDocWrite, kDownloadCompleted };
void SetSeamObserver(std::function<void(Seam)> observer);

// ---- Company files ---------------------------------------------------
// The host's company file: one SQLite database file (*.kxc).  One is open
// at a time.  Every failure is also logged.

struct CompanyFileOptions {
  std::string companyName;  // empty: the file name without its extension
  bool demo = false;        // fill it with the demo company
  std::uint32_t seed = 1;   // the demo company's data follow from it alone
  bool sample = false;      // one of the host's sample company files
};

// Makes a new company file at `path`, which must not exist; it is left
// closed.  The demo company has dozens of names of every name type, items,
// accounts and some hundreds of transactions of several view types.  On
// failure `error` says why and no file is left behind.
bool CreateCompanyFile(const std::filesystem::path& path, const CompanyFileOptions& options = {},
                       std::string* error = nullptr);
// Opens a company file; the one open now is closed once the new one has
// opened (on failure it stays open).  The current host user becomes the
// owner.  Fails for a file that is not a company file.
bool OpenCompanyFile(const std::filesystem::path& path, std::string* error = nullptr);
void CloseCompanyFile();
// The host backs up the open company file to `to`, which must not exist:
// it tells its modules first (CNotifyFileBackup), then copies the file as
// it stands.  False with `error` set when no company file is open or the
// copy cannot be made (nothing is left at `to` then).
bool BackupCompanyFile(const std::filesystem::path& to, std::string* error = nullptr);
// The host closes all its windows (CNotifyKXCloseAllWindows), as before it
// switches users.
void CloseAllWindows();
bool IsCompanyFileOpen();
// The open company file's full path; empty when none is open.
std::filesystem::path CompanyFilePath();
// System-information items of the open company file; empty when none is open.
std::string CompanyName();
std::string CompanyGUID();

// The open company file's data, for listing.  Each is empty when no company
// file is open.  List idents and transaction ids are "%X-%d" of the record
// number with bit 31 set and the time stamp.
struct ListEntry {
  std::int32_t list = 0;  // 1 account, 2 name, 3 item
  std::int32_t recnum = 0;
  std::int32_t type = 0;  // name type, item type or account type
  std::int32_t timeStamp = 0;
  std::int32_t parentRecnum = 0;
  std::string name;
  std::string qualifiedName;
  std::string listIdent;
  std::string accountNumber;  // accounts only
  bool deleted = false;
  bool hasAttachments = false;
};
std::vector<ListEntry> ListNames();
std::vector<ListEntry> ListItems();
std::vector<ListEntry> ListAccounts();

// One transaction (its source line).  Amounts are in cents.
struct TransactionEntry {
  std::int32_t recnum = 0;
  std::int32_t viewType = 0;
  std::string viewName;   // the demo company's name of the view type
  std::int32_t date = 0;  // host day number (DateType32)
  std::string dateText;   // "YYYY-MM-DD"
  std::string docNumber;
  std::int64_t amount = 0;
  std::int32_t timeStamp = 0;
  std::string txnID;
  std::int32_t customerId = 0, vendorId = 0, otherId = 0, employeeId = 0;
  std::int32_t nameRecnum = 0;  // the first of the four that is set; 0 for none
  std::int32_t nameType = 255;  // 0 customer, 1 vendor, 3 other, 2 employee; 255 for none
  std::string nameText;         // that name's qualified name
  std::int32_t lineCount = 0;   // lines besides the source line
  bool hasAttachments = false;
};
// Ordered by record number.
std::vector<TransactionEntry> ListTransactions();
// The name of a transaction view type, as the demo company uses it.
std::string TransactionViewName(std::int32_t viewType);

// Rows of the attached-document table, by id.
std::vector<DBAttachedDocStruct> ListAttachedDocs();

struct MergeEntry {
  std::int32_t list = 0;
  std::int32_t absorbedRecnum = 0;  // the element merged away
  std::int32_t mergedRecnum = 0;    // the element it was merged into
  std::int64_t time = 0;            // seconds since 1970
};
std::vector<MergeEntry> ListMergeHistory();

// Changes to the lists and transactions, as the host makes them, each
// followed by the host's notification with the objects as they were before
// the change: CNotifyDataEdListElement (kMerged with both elements, kDeleted)
// and CNotifyDataTransaction (kDeleted).  Merging marks the absorbed element
// deleted, moves its transactions and sub-elements to the element it is
// merged into and records the merge.
bool MergeListElements(std::int32_t list, std::int32_t absorbedRecnum, std::int32_t mergedRecnum,
                       std::string* error = nullptr);
bool DeleteListElement(std::int32_t list, std::int32_t recnum, std::string* error = nullptr);
// Deletes every line of a transaction.
bool DeleteTransaction(std::int32_t recnum, std::string* error = nullptr);

// Writes one row of merge history without merging anything, as a company
// file damaged or mended by hand may hold it (a merge of an element into
// itself, or merges that loop).  Returns false with `error` set when no
// company file is open.
bool RecordMergeHistory(std::int32_t list, std::int32_t absorbedRecnum, std::int32_t mergedRecnum,
                        std::string* error = nullptr);

// ---- Company-file maintenance ----------------------------------------
// Condensing: every transaction dated before `before` (all its lines) is
// removed, in one database transaction; then the host tells its modules of
// each removed transaction (CNotifyDataTransaction kDeleted, with the
// transaction as it was), oldest record number first.  Lists, merge history
// and the attached-document table are left as they are.  `removed` (when
// given) receives the record numbers removed.  Fails with `error` set, and
// nothing removed, when no company file is open, the date is null or the
// company file cannot be written.
bool CondenseCompanyFile(const DateType32& before, std::vector<std::int32_t>* removed = nullptr,
                         std::string* error = nullptr);

// One change an accountant made in their copy of the company file, as the
// import of the accountant's changes carries it.
struct AccountantChange {
  enum class Kind {
    kAddElement,         // list, name, type, parentRecnum
    kRenameElement,      // list, recnum, name
    kDeleteElement,      // list, recnum
    kMergeElements,      // list, recnum (merged away), intoRecnum
    kAddTransaction,     // viewType, date, docNumber, nameType, nameRecnum
    kChangeTransaction,  // recnum, date, docNumber (its kind, name and time stamp stay)
    kDeleteTransaction,  // recnum
  };
  Kind kind = Kind::kAddElement;
  std::int32_t list = 0;  // 1 accounts, 2 names, 3 items
  std::int32_t recnum = 0;
  std::int32_t intoRecnum = 0;
  std::string name;
  std::int32_t type = 0;  // name, item or account type
  std::int32_t parentRecnum = 0;
  std::int32_t viewType = 0;
  std::int32_t date = 0;  // host day number (DateType32)
  std::string docNumber;
  std::int32_t nameType = 255;  // 0 customer, 1 vendor, 2 employee, 3 other; 255: the transaction has no name
  std::int32_t nameRecnum = 0;
};

// What an import did: the record numbers it gave the elements and
// transactions it added, in the order of the changes that added them.
struct AccountantImportResult {
  std::vector<std::int32_t> addedElements;
  std::vector<std::int32_t> addedTransactions;
};

// Imports an accountant's changes: all of them land in one database
// transaction, or none does.  A change that cannot be made (an element or
// transaction that does not exist or was deleted, a merge of names of two
// name types, an empty name, a name type a transaction cannot have) refuses
// the whole import with `error` naming the change (1 for the first).  Once
// the changes have landed the host tells its modules of each merge and
// deletion, in the order of the changes, with the objects as they were just
// before that change (CNotifyDataEdListElement kMerged and kDeleted,
// CNotifyDataTransaction kDeleted).  Added elements and transactions get
// the next record numbers and a time stamp of the current time; a changed
// transaction keeps its time stamp, so its transaction id stays.
bool ImportAccountantChanges(const std::vector<AccountantChange>& changes, AccountantImportResult* result = nullptr,
                             std::string* error = nullptr);

// The changes of the accountant's copy that kxhost imports, made from the
// open company file (the same file gives the same changes): an account
// renamed, the first two vendors merged, the document number and date of the
// first invoice corrected, the first check deleted and a general journal
// entry added for the first customer.  Empty when the company file lacks
// any of these (no company file open, or one without the demo's data).
std::vector<AccountantChange> AccountantCopyScenario();

// ---- Host settings (server mode, launch approvals, users) ------------
// Host users of the open company file.  Every company file is made with
// its owner, user 1 "Admin".
struct HostUserEntry {
  std::uint16_t id = 0;
  std::string name;
  std::string fullName;
  bool owner = false;
  bool admin = false;
};
std::vector<HostUserEntry> ListHostUsers();
// Adds a user; returns its number, or 0 with `error` set (no company file,
// a name already used or empty).
std::uint16_t AddHostUser(const std::string& name, const std::string& fullName = {}, bool admin = false,
                          std::string* error = nullptr);
// Makes the user of that sign-in name (case ignored) the current host user.
bool SetCurrentUser(const std::string& name, std::string* error = nullptr);
// The current host user's sign-in name; empty when no company file is open.
std::string CurrentUserName();

// Launch approval (ApproveLaunchFeature): every program feature is approved
// unless refused here.  Each question the host is asked is recorded.
void RefuseLaunchFeature(std::int32_t featureId, bool refuse = true);
void ClearLaunchFeatureRefusals();
struct LaunchApprovalRequest {
  std::int32_t featureId = 0;
  std::int32_t userAction = 0;
  bool mayTellUser = false;
  bool approved = false;
};
std::vector<LaunchApprovalRequest> LaunchApprovalRequests();
void ClearLaunchApprovalRequests();
// Single-user feature locks (ASingleUserOnlyFeature): whether one is held
// now, and making the host answer that another user holds it.
bool IsFeatureLockHeld(std::int32_t featureId);
void SetFeatureLockHeldElsewhere(std::int32_t featureId, bool held = true);

// The host's constrictors (GetKXConstrictorManager), by name.
struct ConstrictorInfo {
  std::string name;
  std::string trueText;
  std::string falseText;
  std::int32_t ownerId = 0;
  bool state = false;
};
std::vector<ConstrictorInfo> Constrictors();
// Stores the state of `name` in `*state`; false when it is not registered.
bool ConstrictorState(const std::string& name, bool* state);
// The constrictors a well-known section depends on (SetConstrictor), and
// whether it is constricted now: one of them is false or not registered.
std::vector<std::string> SectionConstrictors(std::int32_t wellKnownId);
bool IsSectionConstricted(std::int32_t wellKnownId);
// The well-known ids of the sections the host has, in order.
std::vector<std::int32_t> Sections();

// Host commands.  Every command run (ExecuteCommand, a link, the icon bar)
// is recorded; the host's browser command "kxw:browser" opens nothing and
// keeps the address it would open (its "url" argument).  An address may
// carry the sign-in cookies of the online store ("iamticket=", "authid=",
// "agentid="): whoever shows it hides their values.
struct ExecutedCommand {
  std::string command;  // the name, without the arguments
  std::vector<std::pair<std::string, std::string>> arguments;
  std::string address;  // "kxw:browser": the address it would open
  bool inCurrentContext = false;
  bool found = false;    // the host knew the command
  bool refused = false;  // known, but not run (constricted, or a modal window shown)
  std::int32_t result = 0;
};
// The runs in the order they started (a command run by another comes after
// it).
std::vector<ExecutedCommand> ExecutedCommands();
void ClearExecutedCommands();
// Called when each run has ended (null removes it).
void SetCommandObserver(std::function<void(const ExecutedCommand&)> observer);
// Runs "kxw:name" or "kxw:name?key=value&..." as a link would.
std::int32_t RunCommand(const std::string& commandLine);
// The names in the host's command map (KXCommands), in the order added.
std::vector<std::string> CommandNames();
// The command maps refuse to add a command of that name (until taken back).
void RefuseCommandAdd(const std::string& name, bool refuse = true);

// The icon bar: one button per batch command type that a handler serves.
struct IconBarButton {
  short commandType = 0;
  std::string name;
  std::string description;
  std::string command;  // the host command the button runs
  std::int32_t icon = 0;
  bool valid = false;
};
std::vector<IconBarButton> IconBarButtons();
// Presses the button: runs its command; 0x80004005 when there is none.
std::int32_t PressIconBarButton(short commandType);

// The host's windows: the open form windows, oldest first, as the window
// calls (IsWindowVisible, IsIconic, ShowWindow, BringWindowToTop) see them.
// The window in front is the one last brought to top, unless a window
// opened after that.
struct WindowInfo {
  HWND handle = nullptr;
  int formId = 0;
  std::string title;
  bool modal = false;
  bool visible = false;
  bool iconic = false;
  bool maximized = false;
  bool front = false;
};
std::vector<WindowInfo> Windows();
// The places the host keeps to bring windows back (SaveWindowRestoreInfo),
// one per batch command type, by type.
struct WindowRestoreInfo {
  short commandType = 0;
  std::string name;     // the icon-bar command's name
  std::string command;  // the host command it runs
  int formId = 0;       // the window's form
  std::string title;
  bool iconic = false;
  bool maximized = false;
};
std::vector<WindowRestoreInfo> WindowRestoreInfos();

// Usage tracking: the events the host's tracking library (TrackingLib, in
// the program folder) has recorded, oldest first.
struct UsageEvent {
  std::int32_t eventType = 0;
  std::int32_t eventId = 0;
  std::int32_t value = 0;
};
std::vector<UsageEvent> UsageEvents();
void ClearUsageEvents();
// How often the factory registry has been asked for the factory of `key`.
int FactoryRequests(const std::string& key);

// The host's program folder: the folder of its program file
// (GetModuleFileNameA of no module), where its helper libraries lie.  By
// default the folder of the running program; an empty path goes back to it.
void SetProgramFolder(const std::filesystem::path& folder);
std::filesystem::path ProgramFolder();

// Libraries the host can load (LoadLibraryA) without loading code: those
// registered here, each with its exports, in `folder` (empty: the program
// folder as it is when the library is loaded).  Registering a name again
// replaces it, in whichever folder it was.
typedef std::intptr_t (*LibraryFunction)();
struct LibraryExport {
  std::string name;
  LibraryFunction function = nullptr;
};
void RegisterLibrary(const std::string& fileName, std::vector<LibraryExport> exports,
                     const std::filesystem::path& folder = {});
// Later loads of the name fail; handles already given out stay valid.
void UnregisterLibrary(const std::string& fileName);
// How often the library of that file name is loaded now (loads not yet
// freed), registered or from disk.
int LibraryLoadCount(const std::string& fileName);

// The company file's stored procedure `name` (DQECannedObject) fails when
// it runs, changing nothing, until taken back.
void FailCannedQuery(const std::string& name, bool fail = true);

// Opens the company file for several users (the file manager's mode query
// answers 1) or, with false, for one (the default).
void SetMultiUserMode(bool multiUser);

// AppCoreLib's permissions of the current host user (ListPermissionAvailable,
// FeaturePermissionAvailable): every right is granted unless denied here.
// A list right is denied for one view (or type) of the list, or with `view`
// -1 for all of them; `action` is the host's (2 views, 5 changes).
void DenyListPermission(std::int32_t listType, int view, int action, bool deny = true);
void DenyFeaturePermission(std::int32_t feature, int action, bool deny = true);
void ClearPermissionDenials();

// The desktop shell (ShellExecuteA, ShellExecuteExA, the desktop folder).
// What the host was asked to open: the verb ("open", "openas" or
// "explore"), the document's (or folder's) path, and the argument vector the
// desktop's opener was (or, when only recording, would have been) started
// with; empty when no opener was to start.
struct ShellOpen {
  std::string verb;
  std::string path;
  std::vector<std::string> argv;
  bool ran = false;  // the opener was started
};
std::vector<ShellOpen> ShellOpens();
// Forgets the opens recorded and the failures queued.
void ClearShellOpens();
// With true the shell records what it would open and starts nothing; the
// calls answer as though the opener had started.
void SetShellOpenRecordOnly(bool recordOnly);
// The opener of `verb`: the program and its leading arguments, the
// document's path added last; an empty vector gives back the default
// ("xdg-open").
void SetShellOpener(const std::string& verb, std::vector<std::string> opener);
// The next `count` opens with `verb` answer `result` (ShellExecuteA's
// failure results, 0 to 32, or a success above 32) and set the last error
// `lastError`, opening nothing.
void FailShellOpen(const std::string& verb, int result, DWORD lastError = 0, int count = 1);
// The user's desktop folder (SHGetSpecialFolderPathA); empty gives back the
// user's own (the XDG desktop folder, else ~/Desktop).
void SetDesktopFolder(const std::filesystem::path& folder);
// The machine's registry (HKEY_LOCAL_MACHINE), as the host's installers
// leave it: text values by key ("Software\\Maker\\Product") and name, kept
// in this process only.  Empty at start.
void SetMachineRegistryValue(const std::string& key, const std::string& name, const std::string& value);
void RemoveMachineRegistryValue(const std::string& key, const std::string& name);

// Whether the host runs as a server (IsServerMode): messages meant for a
// user at the screen are not shown then.  Off at start.
void SetServerMode(bool on);

// The edition flavor the host reports (GetKXEditionFlavor): "pro" at start;
// "accountant" makes it an accountant edition (EditionCore).
void SetEditionFlavor(const std::string& flavor);
// The edition tier the host belongs to (CActiveSKU::IsCurrentStratum), such
// as "tam_stratum"; none at start, and "" takes it back.
void SetEditionStratum(const std::string& stratum);

// The next `count` XML DOM documents asked for
// (Util::MSXML_XML::CreateDOMDocument) cannot be made; 0 ends the fault.
void FailNextDomCreation(int count = 1);

// ---- Internet client -------------------------------------------------

// Trusts the certificates of the PEM file at `path` for TLS, besides the
// system's; "" trusts the system's alone.  Verification itself is never
// turned off.
void SetExtraCaFile(const std::string& path);
std::string ExtraCaFile();

// The internet client's calls that a test can make fail.  kSendRequest is
// each of ICSendDataRequest, ICSendFileRequest and ICGetFileRequest.
enum class InternetCall {
  kInitialize,
  kOpenInet,
  kConnect,
  kSendRequest,
  kSetHTTPInfo,
  kSetSSLInfo,
  kInitiate,
  kDisconnect,
  kCloseInet
};
// The `nth` call of `call` from now (1: the next) fails with `code`, once
// or, with `fromThenOn`, every call from then on; ClearFaults ends it.  A
// failing call changes nothing and makes no handle, except ICDisconnect and
// ICCloseInet, which do their work and then report the failure.
void FailInternetCall(InternetCall call, std::int32_t code, int nth = 1, bool fromThenOn = false);

// The stand-in's handle tables: the events (CreateEventA), the process and
// thread handles (CreateProcessA) and the internet client's sessions and
// requests open now, and how often a handle that was
// not open was closed (CloseHandle, ICCloseInet: a handle closed twice, or
// one never opened; each is logged) since the process started.
struct OpenHandles {
  std::size_t events = 0;
  std::size_t processes = 0;
  std::size_t internetSessions = 0;
  std::size_t internetRequests = 0;
  std::size_t badCloses = 0;
  bool operator==(const OpenHandles&) const = default;
};
OpenHandles Handles();

// Lets timed waits of the host that are longer than `milliseconds` end
// after `milliseconds` (0: every wait lasts as asked), so that a test
// reaches the transport's long wait for a reply quickly.
void SetTransportWaitMs(DWORD milliseconds);

// What the busy animation shows, as it happens.  Phases and status texts
// come from the thread that reports them (the internet client's thread
// during a transfer).
struct AnimationEvent {
  enum class Kind { kStarted, kPhase, kStatusText, kStopPressed, kFinished };
  Kind kind = Kind::kStarted;
  int style = 0;     // kStarted, kFinished: the animation's style
  std::string text;  // kPhase: "Looking up name", "Contacting host", "Uploading data",
                     // "Downloading data" or "Cancelling"; kStatusText: the text
};
// Installs the observer of the busy animation (null removes it).  Once this
// returns, the previous observer is no longer being called.
void SetAnimationObserver(std::function<void(const AnimationEvent&)> observer);

// Presses the stop button of the innermost running busy animation, from
// any thread: its advised stop handler runs on the calling thread.  Returns
// false when no animation runs or none has a stop handler.
bool PressAnimationStop();

// ---- Forms -----------------------------------------------------------
// What a driver sees of a form and what it can do with it.

// One cell of a table as shown: its text, and its colour when the table's
// callback gave it one.
struct FormCellState {
  std::string text;
  bool coloured = false;
  std::int32_t colour = 0;
};

struct FormTableState {
  struct Column {
    int index = 0;
    std::string kind;  // picture, file, text, date, number
    std::string title;
    bool readOnly = false;
  };
  std::vector<Column> columns;
  std::vector<std::vector<FormCellState>> rows;  // the rows the table shows
  int selectedRow = -1;
  int currentColumn = -1;
};

// One object of a form as shown.  A password edit's value is never here:
// `value` holds only a mask ("********" when it holds anything).
struct FormObjectState {
  int id = 0;
  std::string kind;   // the resource kind: text, edit, password, button, ...
  std::string title;  // the shown text (an edit's is its value)
  std::string value;  // edits: the text; check boxes and radios: "1" or "0"; meters: the position
  int maxLength = 0;  // edits: the most characters they take; 0 for no limit
  bool enabled = true;
  bool visible = true;
  bool focused = false;
  std::string command;   // links: the host command
  FormTableState table;  // tables
};

struct FormSnapshot {
  int formId = 0;
  std::string title;
  bool modal = false;
  int height = 0;  // the window's height in lines
  std::vector<FormObjectState> objects;

  // The object of `id`, or null.
  const FormObjectState* Find(int id) const;
  // The form as text, one object a line, for people and for tests.
  std::string Text() const;
};

struct VirtualFileDrag;
struct DragOutcome;

// A handle on one form, valid while the form is open.  Each action does what
// the user's action would, with the events it causes; it answers false, and
// keeps the reason in LastError, when the form is closed, the object is
// missing, hidden or disabled, or does not take the action.
class FormView {
 public:
  FormView() = default;

  bool IsOpen() const;
  int FormId() const;
  bool IsModal() const;
  FormSnapshot Snapshot() const;
  std::string Text() const { return Snapshot().Text(); }
  const std::string& LastError() const { return m_lastError; }

  // Clicks a button, link, check box or radio.
  bool Click(int objectId);
  // Replaces an edit's text (cut to the edit's length) and gives it the
  // focus.  A password edit keeps the text only in its binder or in a buffer
  // that is wiped when replaced or closed.
  bool Type(int objectId, std::string_view text);
  // Sets a check box; clicks it when its state differs.
  bool Tick(int objectId, bool on);
  // Selects a row of a table (-1: none).
  bool ChooseRow(int tableId, int row);
  // Types into a cell: selects its row and column, stores the text through
  // the column's binder and tells the table that the row changed.
  bool EditCell(int tableId, int row, int column, std::string_view text);
  bool ClickColumnHeader(int tableId, int column);
  // Right-clicks a cell (a row past the last: below the rows).  Answers the
  // id of the context menu that was shown, 0 for none, -1 on failure.
  int RightClick(int objectId, int column, int row);
  // Drops files from the shell onto an object (0: the form).
  bool DropFiles(int objectId, const std::vector<std::string>& paths);
  // Drags virtual files from another program over the form's window and
  // lets go, as OLE does with the window's drop target: DragEnter and
  // DragOver, then Drop, or DragLeave when the target shows that a drop
  // would do nothing.  False when the window is no drop target.
  bool DragVirtualFiles(const VirtualFileDrag& drag, DragOutcome* outcome = nullptr);
  // Whether the form's window is a drop target (RegisterDragDrop).
  bool IsDropTarget() const;
  // Enter clicks OK (51); Escape clicks Cancel (52), else Close (60), else
  // closes the window.
  bool PressEnter();
  bool PressEscape();
  // The window's close box: the form closes, its closing id unchanged.
  bool CloseWindow();
  // The user turns to the window and acts in it: it comes in front as
  // ChooseWindow brings it (telling it that it is active when it was not),
  // and a container form learns that the user acts in it.
  bool Activate();

  explicit FormView(std::uint64_t serial) : m_serial(serial) {}
  std::uint64_t serial() const { return m_serial; }

 private:
  bool Fail(const std::string& why) const;

  std::uint64_t m_serial = 0;
  mutable std::string m_lastError;
};

// ---- Drags from other programs --------------------------------------
// A program that drags messages or attachments out of itself offers them
// as virtual files: their names in a "FileGroupDescriptor" and each one's
// contents, by its index, as a storage in "FileContents".

// A storage as the dragging program holds it: named streams (their bytes)
// and named sub-storages.
struct StorageContents {
  std::map<std::string, std::string> streams;
  std::map<std::string, StorageContents> storages;
  bool operator==(const StorageContents&) const = default;
};

struct DraggedVirtualFile {
  std::string name;  // as the descriptor holds it (cut to 259 bytes)
  StorageContents contents;
  bool contentsOffered = true;  // false: its "FileContents" cannot be had
  bool copyFails = false;       // its storage cannot be copied (CopyTo fails)
};

struct VirtualFileDrag {
  std::vector<DraggedVirtualFile> files;
  bool offersContents = true;      // false: the data object offers the descriptor alone
  DWORD keyState = 0;              // MK_CONTROL, MK_SHIFT (host/ole.h)
  DWORD allowedEffects = 1u | 2u;  // DROPEFFECT_COPY | DROPEFFECT_MOVE
};

// The effects the drop target answered.
struct DragOutcome {
  DWORD enterEffect = 0;
  DWORD overEffect = 0;
  DWORD dropEffect = 0;  // 0 also when it was not dropped
  bool dropped = false;
};

// The number of windows registered as drop targets now.
std::size_t DropTargetCount();

// Reads a storage file that a storage made by StgCreateStorageEx was
// committed to.  False, with `error` set, for a file that cannot be read or
// is not such a file.
bool ReadStorageFile(const std::filesystem::path& path, StorageContents& contents, std::string* error = nullptr);

// The usage links the module tracked (TrackingBrowser::TrackCustomLink),
// oldest first.
struct TrackedLink {
  std::string link;
  std::string area;
};
std::vector<TrackedLink> TrackedLinks();
void ClearTrackedLinks();

// The open forms, oldest first.
std::vector<FormView> OpenForms();

// ---- Bridge windows --------------------------------------------------
// The host keeps its document windows in its bridge library
// (FeaturesBridgeLib) and shows each in a container form of the forms
// library (WPFContainerFormShared) as its object 10.  The shell and the
// tests supply the bridge library's windows, by entry name: a container that
// starts an entry gets a new window from the entry's maker.

// What a container hands the entry it starts.
struct BridgeLaunch {
  std::string library;
  std::string entry;
  int formId = 0;
  std::string title;  // the container's title when it starts the entry
  int width = 0;
  int height = 0;
  int flag = 0;
  bool modal = false;
  HWND window = nullptr;  // the container's window
  FormView container;     // the container form
};

// One window of the bridge library.  Every call comes on the UI thread.
class BridgeWindow {
 public:
  virtual ~BridgeWindow() = default;
  // The container has made the window; it shows once this returns.
  virtual void Loaded() {}
  // The module asks the window to refresh itself through `entry`
  // (FORefreshWPF).
  virtual void Refresh(const std::string& /*entry*/) {}
  // Carries out one line of the window's own commands for the user; false
  // with `error` set when the command failed or the window knows no such
  // command.
  virtual bool Execute(const std::string& /*line*/, std::string& error) {
    error = "the window takes no commands";
    return false;
  }
  // The window's content as text.
  virtual std::string Text() const { return std::string(); }
  // The window's own commands, for help.
  virtual std::string Help() const { return std::string(); }
  // The container is closing (the window's close box, or closed by the
  // program); the window is deleted right after.
  virtual void Closing() {}
};

using BridgeWindowMaker = std::function<std::unique_ptr<BridgeWindow>(const BridgeLaunch& launch)>;
// From now on the windows of `entry` of `library` are made by `maker`
// (null takes it back: a container that starts the entry stays empty, which
// is logged).
void SetBridgeEntry(const std::string& library, const std::string& entry, BridgeWindowMaker maker);
// The bridge window of the open container form `form`, or null.
BridgeWindow* BridgeWindowOf(const FormView& form);

// The host saves its desktop: every open container window is asked to keep
// its place (OnSaveDesktop), oldest first.
void SaveDesktop();
// The icon-bar command that a container window offers for opening it again
// (OnCreateBatchCommand), as the icon bar would show it; false when
// `window` is no open container or offers none.
bool WindowIconBarCommand(HWND window, IconBarButton& command);
// Gives the installed driver a turn at each open modeless form (the host's
// loop calls it); answers how many forms it was given.
int DriveModelessForms();
// The host commands that link objects ran, oldest first.
std::vector<std::string> FormLinkCommands();

// ---- Clock, timers and the message loop ------------------------------

// The host's working display.  The observer receives the display's state
// every time it changes (started, title, percent, ended); null removes it.
struct WorkingDisplayState {
  bool shown = false;
  std::string title;
  int percent = 0;  // 0 to 100
};
void SetWorkingObserver(std::function<void(const WorkingDisplayState&)> observer);
WorkingDisplayState CurrentWorkingDisplay();
// Presses the display's cancel button when it receives its `nth` progress
// report from now (1: the next one); 0 takes the request back.
void AbortWorkingAfter(int nth);
// Presses the cancel button now; safe from any thread.
void PressWorkingCancel();

// The host's clock, its timers (SetTimer) and posted application messages
// (AppMsg::Post).  Timers and messages run only when the UI thread turns
// the message loop through one of the calls below, on the calling thread;
// called from another thread they run nothing and log it.  The UI thread is
// the one that loaded the host.  Each call returns how many messages and
// timer firings it ran.
//
// The clock is virtual at start: it stands at 0 and moves only through
// AdvanceClock, so that a test decides when timers fire.  The shell switches
// to real time.  Either way the clock runs on from where it stands.
void UseRealClock(bool real);
bool IsClockReal();
// The host clock in milliseconds.
DWORD ClockMs();
// Moves the clock on by `milliseconds` (making it virtual first), firing on
// the way, in time order, each timer as often as it falls due, and running
// the posted messages before each firing and at the end.
int AdvanceClock(DWORD milliseconds);
// Runs the posted messages and the timers due now, without waiting.
int PumpMessages();
// Runs the loop for `milliseconds`: in real time it waits for posted
// messages and due timers until then; on the virtual clock it is
// AdvanceClock.
int RunMessageLoopFor(DWORD milliseconds);

struct TimerState {
  HWND window = nullptr;  // null: a thread timer
  std::uintptr_t id = 0;
  UINT periodMs = 0;
  DWORD dueMs = 0;  // on the host clock
  bool hasProc = false;
};
std::vector<TimerState> Timers();
std::size_t PendingAppMessages();

// ---- Released memory -------------------------------------------------

// Installs the observer of released memory (null removes it): it is shown
// the bytes of every string buffer and memory-manager block just before
// they are freed, on the thread that frees them, so that a test can check
// that no secret is left behind in freed memory.  While it is installed, a
// block that the memory manager moves as it grows is freed the same way.
// Once this returns, the previous observer is no longer being called.
void SetReleasedMemoryObserver(std::function<void(const void* bytes, std::size_t size)> observer);

// Starts (or, with false, ends and forgets) a table of the live string
// buffers and memory-manager blocks: each one made from now on is in it
// until it is freed.  LiveStringBuffersHolding counts those of them that
// hold `bytes` now, so that a test can check that no copy of a secret is
// still kept at some point.
void TrackLiveStringBuffers(bool on);
int LiveStringBuffersHolding(std::string_view bytes);

}  // namespace korvex::sim
