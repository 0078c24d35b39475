// The control panel of the stand-in host, for the host shell and the tests
// only (the module never includes it): the data folder and INI files, loading
// the module, the main frame, the host log and the fault switches.
#pragma once

#include <filesystem>
#include <string>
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

// Whether the host runs as a server (IsServerMode): messages meant for a
// user at the screen are not shown then.  Off at start.
void SetServerMode(bool on);

// The next `count` XML DOM documents asked for
// (Util::MSXML_XML::CreateDOMDocument) cannot be made; 0 ends the fault.
void FailNextDomCreation(int count = 1);

// ---- Internet client -------------------------------------------------

// ---- Forms -----------------------------------------------------------

// ---- Clock, timers and the message loop ------------------------------

}  // namespace korvex::sim
