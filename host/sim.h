// The control panel of the stand-in host, for the host shell and the tests
// only (the module never includes it): the data folder and INI files, loading
// the module, the main frame, the host log and the fault switches.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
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

class FormView;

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

// ---- Internet client -------------------------------------------------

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
  // Enter clicks OK (51); Escape clicks Cancel (52), else Close (60), else
  // closes the window.
  bool PressEnter();
  bool PressEscape();
  // The window's close box: the form closes, its closing id unchanged.
  bool CloseWindow();

  explicit FormView(std::uint64_t serial) : m_serial(serial) {}
  std::uint64_t serial() const { return m_serial; }

 private:
  bool Fail(const std::string& why) const;

  std::uint64_t m_serial = 0;
  mutable std::string m_lastError;
};

// The open forms, oldest first.
std::vector<FormView> OpenForms();
// Gives the installed driver a turn at each open modeless form (the host's
// loop calls it); answers how many forms it was given.
int DriveModelessForms();
// The host commands that link objects ran, oldest first.
std::vector<std::string> FormLinkCommands();

// ---- Clock, timers and the message loop ------------------------------

}  // namespace korvex::sim
