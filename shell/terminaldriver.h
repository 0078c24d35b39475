// The host shell's UI driver: shows forms and messages on a terminal (or
// writes them to an output stream) and takes the user's answers from the
// terminal or, line by line, from a script.
#pragma once

#include <cstddef>
#include <functional>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "host/sim.h"

namespace kxshell {

// A form is shown as its objects, one a line; the user acts on it with the
// commands that `help` lists, naming objects by id or by title.  A password
// edit's text is read on a line of its own, without echo on a terminal, and
// wiped once the form has it.  A message waits for its answer line; from a
// script, only an action message reads one (warnings and information are
// shown and dismissed).  When the
// input ends, an open form is closed by its close box and messages take
// their default answer.
class TerminalUiDriver : public korvex::sim::UiDriver {
 public:
  // `isTerminal`: `in` reads the terminal behind `inputFd`, whose echo is
  // turned off while a password is typed; otherwise `in` is a script.
  TerminalUiDriver(std::istream& in, std::ostream& out, bool isTerminal, int inputFd = 0);

  int AnswerMessage(const korvex::sim::ShownMessage& message) override;
  void FormOpened(korvex::sim::FormView& form) override;
  void RunModalForm(korvex::sim::FormView& form) override;
  void DriveForm(korvex::sim::FormView& form) override;
  void FormClosed(int formId, int closingId) override;

  // Runs before each prompt of a form (the shell passes its message pump,
  // so that timers due, such as a wait form's poll, run between commands).
  void SetIdle(std::function<void()> idle) { m_idle = std::move(idle); }

  // Carries out one form command; false when the form should no longer
  // take commands (it closed, or `done` left a modeless form).
  bool Execute(korvex::sim::FormView& form, const std::string& line);

 private:
  void Run(korvex::sim::FormView& form, bool modal);
  bool ReadLine(std::string& line);
  // Reads one line into `buffer` without echo; its length, or -1 at the end
  // of the input.  Characters past the buffer are read and dropped.
  long ReadSecretLine(char* buffer, std::size_t size);
  // The id of the object that `name` (an id or a title) names, or 0.
  int Resolve(const korvex::sim::FormSnapshot& snapshot, const std::string& name, bool wantEdit);
  void Help();

  std::istream& m_in;
  std::ostream& m_out;
  bool m_isTerminal;
  int m_inputFd;
  bool m_inputEnded = false;
  std::function<void()> m_idle;
};

}  // namespace kxshell
