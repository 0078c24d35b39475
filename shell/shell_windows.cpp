// The shell's commands on the host's windows: what is open, turning to a
// window (and showing, hiding, minimising or closing it), the attach dialog
// of an object, and the host's document windows closed with the company
// file.
#include <iomanip>
#include <memory>

#include "host/elementcorelib.h"
#include "host/hosttxnlib.h"
#include "host/prefslib.h"
#include "host/sim.h"
#include "host/winuser.h"
#include "paperdeck/attachdialogform.h"
#include "paperdeck/contextaccountinfo.h"
#include "paperdeck/contextcompanyinfo.h"
#include "paperdeck/contextiteminfo.h"
#include "paperdeck/contextnameinfo.h"
#include "paperdeck/doccenterdataprovider.h"
#include "paperdeck/docmancontroller.h"
#include "shell/documents.h"
#include "shell/shell.h"
#include "shell/terminaldriver.h"

namespace kxshell {
namespace {

namespace sim = korvex::sim;

constexpr FeatureType kFromRecNum = 1;

// The state of a window as a word or two.
std::string StateOf(const sim::WindowInfo& w) {
  // The first word is there for every window and the others are added as they apply, so a window
  // can read "modeless, minimised, in front".
  std::string state = w.modal ? "modal" : "modeless";
  if (!w.visible) state += ", hidden";
  if (w.iconic) state += ", minimised";
  if (w.maximized) state += ", maximised";
  if (w.front) state += ", in front";
  return state;
}

}  // namespace

void Shell::RegisterWindowCommands() {
  // Makes a callable of a member function; it holds this, so it is valid as long as the Shell is.
  auto bind = [this](bool (Shell::*fn)(const std::vector<std::string>&)) {
    return [this, fn](const std::vector<std::string>& a) { return (this->*fn)(a); };
  };
  Register("windows", "windows", "lists the host's open windows, numbered, with their titles and states",
           bind(&Shell::CmdWindows));
  Register("window", "window N [minimise|hide|restore|close]",
           "turns to window N (of \"windows\"), which comes in front and takes its own commands (a document "
           "window: list, add, open, save, detach, delete, close; \"help\" in it lists them); or minimises, "
           "hides, restores or closes it",
           bind(&Shell::CmdWindow));
}

bool Shell::CmdWindows(const std::vector<std::string>& args) {
  if (args.size() != 1) return Fail("usage: windows");
  std::vector<sim::WindowInfo> windows = sim::Windows();
  if (windows.empty()) {
    m_out << "No windows are open.\n";
    return true;
  }
  // The numbers start at 1 and are positions in the present list, not lasting names: when a window
  // closes, those after it move up. CmdWindow counts the same way. The width set by setw holds for
  // one field, hence its repetition, and a title longer than its column pushes the rest of the
  // line to the right.
  for (std::size_t i = 0; i < windows.size(); ++i) {
    const sim::WindowInfo& w = windows[i];
    m_out << "  " << std::left << std::setw(3) << (i + 1) << std::setw(30) << ("\"" + w.title + "\"") << "form "
          << std::setw(8) << w.formId << StateOf(w) << "\n";
  }
  return true;
}

bool Shell::CmdWindow(const std::vector<std::string>& args) {
  const char* usage = "usage: window N [minimise|hide|restore|close]";
  if (args.size() < 2 || args.size() > 3) return Fail(usage);
  // The form and the handle come from two lists that are matched by position, so lists of
  // different lengths are refused like a bad number. For "window 2 hide" both are taken at index
  // 1.
  std::vector<sim::FormView> open = sim::OpenForms();
  std::vector<sim::WindowInfo> windows = sim::Windows();
  char* end = nullptr;
  long n = std::strtol(args[1].c_str(), &end, 10);
  if (end == args[1].c_str() || *end != 0 || n < 1 || n > static_cast<long>(open.size()) ||
      open.size() != windows.size()) {
    return Fail("window: there is no window " + args[1] + " (\"windows\" lists them)");
  }
  sim::FormView& form = open[static_cast<std::size_t>(n - 1)];
  HWND handle = windows[static_cast<std::size_t>(n - 1)].handle;
  if (args.size() == 3) {
    const std::string& action = args[2];
    if (action == "minimise" || action == "minimize") {
      ShowWindow(handle, SW_MINIMIZE);
    } else if (action == "hide") {
      ShowWindow(handle, SW_HIDE);
    } else if (action == "restore") {
      ShowWindow(handle, SW_RESTORE);
    } else if (action == "close") {
      form.CloseWindow();
    } else {
      return Fail(usage);
    }
    // Lists the windows again, so that the user sees the new states and the numbers as they are
    // after a close.
    return CmdWindows({"windows"});
  }
  // A dialog can still be minimised, hidden, restored or closed by the branch above; it is just
  // not given a turn, because its own modal loop reads its lines.
  if (form.IsModal()) return Fail("window: window " + args[1] + " is a dialog, which runs on its own");
  form.Activate();
  // Activating runs the form's own code, which may close it; there is nothing left to show or
  // drive then, and that is no failure.
  if (!form.IsOpen()) return true;
  if (sim::BridgeWindow* window = sim::BridgeWindowOf(form)) {
    m_out << window->Text() << std::flush;
  } else {
    m_out << form.Text() << std::flush;
  }
  // Lets the driver take lines for this window when DriveForm next reaches it; no line is read
  // here.
  m_driver->GiveTurn(form);
  return true;
}

void Shell::TurnToFrontWindow() {
  // The open forms and the windows come in the same order.
  std::vector<sim::FormView> open = sim::OpenForms();
  std::vector<sim::WindowInfo> windows = sim::Windows();
  // Without lists of equal length the form at a position may not belong to the window there, so
  // nothing is given a turn.
  if (open.size() != windows.size()) return;
  for (std::size_t i = 0; i < windows.size(); ++i) {
    // Three kinds are passed over: windows behind, dialogs, which read their own lines, and plain
    // forms, which DriveForm drives without a turn being given.
    if (!windows[i].front || windows[i].modal || sim::BridgeWindowOf(open[i]) == nullptr) continue;
    m_out << "Window " << (i + 1) << " \"" << windows[i].title << "\" is in front.\n";
    m_driver->GiveTurn(open[i]);
  }
}

bool Shell::RunWindowCommand(const std::string& command) {
  std::int32_t result = 0;
  // An empty text from RunHostCommand means success. The number in result is not passed on, so a
  // caller that needs an effect checks for it itself, as CmdInboxWindow does.
  std::string failure = RunHostCommand(command, result);
  if (!failure.empty()) return Fail(failure);
  return true;
}

bool Shell::ShowAttachDialog(const std::vector<std::string>& args) {
  // The caller has to see to it that args[1] exists. The company takes no number, so args[2] may
  // be missing, and number is then 0.
  const std::string& kind = args[1];
  std::int32_t number = args.size() > 2 ? static_cast<std::int32_t>(std::strtol(args[2].c_str(), nullptr, 10)) : 0;
  // The host's own flag of the object: whether documents are attached.
  unsigned char attached = 0;
  if (kind == "company") {
    AttachDialogForm::Display(new ContextCompanyInfo(PrefGetPrefHandle()), attached);
  } else if (kind == "txn") {
    CTransaction transaction(number);
    AttachDialogForm::Display(&transaction, attached);
  } else if (kind == "name") {
    // The cast gives names, items and accounts the same static type, so the three go through the
    // same Display call, whereas a transaction and the company go in as their own types.
    AttachDialogForm::Display(static_cast<ContextEdListInfo*>(new ContextNameInfo(CName(number, kFromRecNum))),
                              attached);
  } else if (kind == "item") {
    AttachDialogForm::Display(static_cast<ContextEdListInfo*>(new ContextItemInfo(CItem(number, kFromRecNum))),
                              attached);
  } else if (kind == "account") {
    AttachDialogForm::Display(static_cast<ContextEdListInfo*>(new ContextAccountInfo(CAccnt(number, kFromRecNum))),
                              attached);
  } else {
    return Fail("attach: the kind is one of txn, name, item, account or company");
  }
  m_out << "The attach dialog closed: the host marks the object as " << (attached ? "having" : "having no")
        << " attached documents.\n";
  return true;
}

void Shell::LetDocumentsGo() {
  if (!korvex::sim::IsCompanyFileOpen()) return;
  // The controller's own windows are closed through it first, then the remaining modeless ones,
  // and the provider's data is cleaned up last, after the windows have been told to close.
  DocManController::CloseAttachDialog();
  DocManController::CloseMiniDocCenter();
  DocManController::CloseDocCenterForm();
  // The host's other windows of the company file, such as the window that
  // collects files for the online Inbox, close too, as by their close box.
  for (sim::FormView& form : sim::OpenForms()) {
    // The loop runs over a list taken beforehand, and closing one window may have closed another
    // in it, so each is asked whether it is still open.
    if (form.IsOpen() && !form.IsModal()) form.CloseWindow();
  }
  DocCenterDataProvider::CleanupDataOnCompanyFileClose();
}

}  // namespace kxshell
