// The host shell's UI driver: shows forms and messages on the console and
// takes the user's answers from the terminal or from a script.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/sim.h"
#include "shell/console.h"

namespace kxshell {

// A form is shown as its objects, one a line; the user acts on it with the
// commands that `help` lists, naming objects by id or by title.  A password
// edit's text is read on a line of its own, without echo on a terminal, and
// wiped once the form has it.  A question (an action message) takes the
// number of an answer; warnings and information wait for Enter on a
// terminal and are shown and dismissed in a script.
//
// On a terminal, Ctrl-D or Ctrl-C at a prompt cancels it: a form is left by
// Escape, a question answered 0 (cancel), a password left untyped.
//
// A script answers a question ahead with PrepareAnswer ("answer ID CHOICE"),
// or with an indented line under the command; a form takes the indented
// lines under the command that opened it.  A question or a form that the
// script does not answer so is cancelled, and the running command fails
// with an error naming it (TakeFailure), so that no later line is eaten.
class TerminalUiDriver : public korvex::sim::UiDriver {
 public:
  explicit TerminalUiDriver(Console& console);

  int AnswerMessage(const korvex::sim::ShownMessage& message) override;
  void FormOpened(korvex::sim::FormView& form) override;
  void RunModalForm(korvex::sim::FormView& form) override;
  void DriveForm(korvex::sim::FormView& form) override;
  void FormClosed(int formId, int closingId) override;
  // The open-file dialog: the files' paths on one line (a script's
  // indented line under the line that opened it); an empty line, Ctrl-D or
  // Ctrl-C cancels it.
  bool ChooseFiles(const korvex::sim::OpenFileDialog& dialog, std::vector<std::string>& paths) override;

  // Runs while a form's prompt waits (the shell passes its message pump, so
  // that timers due, such as a wait form's poll, run meanwhile).
  void SetIdle(std::function<void()> idle) { m_idle = std::move(idle); }

  // From now on question `templateId` is answered `choice` whenever it is
  // asked; `line` is the script line that said so (for the output).
  void PrepareAnswer(int templateId, int choice, int line);
  // Whether something went wrong in a prompt since the last call: an
  // unanswered question or form in a script, a bad line for a form.  The
  // error has been written already.
  bool TakeFailure();

  // Carries out one form command; false when the form should no longer
  // take commands (it closed, or `done` left a modeless form).
  bool Execute(korvex::sim::FormView& form, const std::string& line);

  // The modeless document window `form` takes the user's next lines at its
  // next turn (a document window opened now takes them without this).
  void GiveTurn(const korvex::sim::FormView& form);

 private:
  struct Prepared {
    int choice = 0;
    int line = 0;
  };
  void Run(korvex::sim::FormView& form, bool modal);
  // Runs a document window (a bridge window in its container): its own
  // commands, with help, show, done and the keys of the driver.
  void RunDocumentWindow(korvex::sim::FormView& form, bool modal);
  // Reads the user's next line for `form` at the terminal, turning the
  // host's loop while the user thinks; abandoned when the form closes.
  Console::Read ReadAtTerminal(korvex::sim::FormView& form, const std::string& prompt, std::string& line);
  // Cancels a form as Escape does (or its close box when Escape leaves it open).
  void Cancel(korvex::sim::FormView& form);
  void Fail(const std::string& message);
  // A script's form line as the output shows it.
  std::string ShownLine(korvex::sim::FormView& form, const std::string& line);
  // The id of the object that `name` (an id or a title) names, or 0.
  int Resolve(const korvex::sim::FormSnapshot& snapshot, const std::string& name, bool wantEdit);
  void Help();

  Console& m_console;
  std::ostream& m_out;
  std::function<void()> m_idle;
  std::map<int, Prepared> m_prepared;
  std::set<std::uint64_t> m_turns;  // the document windows due a turn, by form serial
  bool m_failed = false;
};

}  // namespace kxshell
