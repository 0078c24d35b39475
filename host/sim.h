// The control panel of the stand-in host, for the host shell and the tests
// only (the module never includes it): the data folder and INI files, loading
// the module, the main frame, the host log and the fault switches.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "host/platform.h"

namespace korvex::sim {

// The host's data folder: kxwin.log, the INI files, temporary files.
void SetDataFolder(const std::filesystem::path& folder);
std::filesystem::path DataFolder();

// The host's debug and data INI files (by default in the data folder).
void SetDebugIniPath(const std::string& path);
void SetDataIniPath(const std::string& path);
std::string DebugIniPath();
std::string DataIniPath();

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
  int hostMessage = -1;  // the entry of table 2003, or -1 when shown by text
  int templateId = -1;   // action messages: the template
  std::string text;      // the text as shown
  std::vector<std::string> texts;  // action messages: the texts filled in
  bool flag = false;
  std::string sourceFile;
  std::string function;
};

class UiDriver {
 public:
  virtual ~UiDriver() = default;
  // The answer to a message: for action messages the id of the chosen
  // answer, otherwise ignored.
  virtual int AnswerMessage(const ShownMessage& message) = 0;
};

// Installs the driver (not owned; null removes it).
void SetUiDriver(UiDriver* driver);
UiDriver* GetUiDriver();
// Every message shown since the last clearing, oldest first.
std::vector<ShownMessage> ShownMessages();
void ClearShownMessages();

// Fault switches: the `nth` call (counted from now) of a kind fails, once or
// from then on.
enum class Fault { kStringAllocation, kFileOperation, kPreferenceWrite, kAttachedDocWrite };
void FailNthCall(Fault fault, int nth, bool fromThenOn = false);
void ClearFaults();

// ---- Company files ---------------------------------------------------

// ---- Host settings (server mode, launch approvals, users) ------------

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

// Libraries the host can load by name (LoadLibraryA): only those registered
// here, each with its exports.  Registering a name again replaces it.
typedef std::intptr_t (*LibraryFunction)();
struct LibraryExport {
  std::string name;
  LibraryFunction function = nullptr;
};
void RegisterLibrary(const std::string& fileName, std::vector<LibraryExport> exports);
// Later loads of the name fail; handles already given out stay valid.
void UnregisterLibrary(const std::string& fileName);
// How often the library is loaded now (loads not yet freed).
int LibraryLoadCount(const std::string& fileName);

// ---- Internet client -------------------------------------------------

// ---- Forms -----------------------------------------------------------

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

}  // namespace korvex::sim
