/*
 * Answers the host's messages, forms and file dialogs with lines from the console, which a person
 * types or a script holds indented under the command that needs them. A form goes through Run,
 * which splits each line into words and has Execute turn it into a click, a typed text or a key; a
 * document window goes through RunDocumentWindow, which hands the line to the window itself. Modal
 * ones are driven until they close, while a modeless document window takes lines just when its
 * serial number is in the set of turns. Errors of a script set a flag that TakeFailure reads and
 * clears; at a terminal the person simply tries again. While input is awaited the idle callback
 * runs, and since it can close the form, the loops check that it is still open afterwards.
 */
#include "shell/terminaldriver.h"

#include <string.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "host/ole.h"
#include "shell/shell.h"

namespace kxshell {
namespace {

using korvex::sim::FormObjectState;
using korvex::sim::FormSnapshot;
using korvex::sim::FormView;
using korvex::sim::ShownMessage;

struct Word {
  std::string text;
  std::size_t end = 0;  // offset in the line just past the word
  // Tells a quoted path from a bare one: the commands that take paths expand a leading tilde in
  // bare words and leave quoted ones as they are.
  bool quoted = false;
};

// Splits a command line into words; a word in double quotes may hold blanks.
std::vector<Word> Words(const std::string& line) {
  // For the line: set "Due date" 5 the words are set (end 3), Due date (end 14, past the closing
  // quote) and 5 (end 16). An empty pair of quotes gives an empty word, and a blank line gives no
  // words at all.
  std::vector<Word> words;
  std::size_t i = 0;
  while (i < line.size()) {
    if (std::isspace(static_cast<unsigned char>(line[i]))) {
      ++i;
      continue;
    }
    Word w;
    // A quote opens a quoted word just at the word's start; inside a bare word it is an ordinary
    // character.
    if (line[i] == '"') {
      w.quoted = true;
      ++i;
      while (i < line.size() && line[i] != '"') w.text += line[i++];
      // Steps over the closing quote. If it is missing, the word runs to the end of the line and
      // there is nothing to step over.
      if (i < line.size()) ++i;
    } else {
      while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) w.text += line[i++];
    }
    w.end = i;
    words.push_back(w);
  }
  return words;
}

// The rest of the line after word `index`, without the blank that follows it.
std::string Rest(const std::string& line, const std::vector<Word>& words, std::size_t index) {
  if (index >= words.size()) return std::string();
  // Works on the line itself and not on the words, so that blanks inside a typed text survive. One
  // separating blank is dropped: "set Memo  two" with two blanks after Memo gives the text " two".
  // With no word at index, or nothing after it, the result is empty.
  std::size_t from = words[index].end;
  if (from < line.size() && line[from] == ' ') ++from;
  std::string rest = line.substr(from);
  // Quotes around the whole rest are taken off, so a text can be typed with or without them. The
  // size test keeps a single quote character from being taken for a pair.
  if (rest.size() >= 2 && rest.front() == '"' && rest.back() == '"') rest = rest.substr(1, rest.size() - 2);
  return rest;
}

std::string Plain(const std::string& title) {
  // In a Windows title an ampersand marks the access key and is not shown. Resolve puts both the
  // title and the typed name through here, so "&Delete" is found as "delete" or "Delete".
  std::string s;
  for (char c : title) {
    if (c != '&') s += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return s;
}

bool ToInt(const std::string& text, int& out) {
  // The whole text has to be a number: "-1" passes, "12a" and the empty text do not. On failure
  // out keeps its value.
  if (text.empty()) return false;
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 10);
  if (end == nullptr || *end != 0) return false;
  out = static_cast<int>(v);
  return true;
}

// A form that offers nothing to act on (only texts, pictures and meters)
// waits for the module to close it, as a wait form does.
bool OffersNothing(const FormSnapshot& snapshot) {
  for (const FormObjectState& o : snapshot.objects) {
    // Hidden and disabled objects do not count, so a form whose sole button is disabled is a wait
    // form as well. A kind not named below counts as something to act on.
    if (!o.visible || !o.enabled) continue;
    if (o.kind != "text" && o.kind != "html" && o.kind != "header" && o.kind != "spacer" && o.kind != "meter" &&
        o.kind != "font") {
      return false;
    }
  }
  return true;
}

// The number of the form's window among the open windows, from 1 (as the
// shell's "windows" counts them).
int WindowNumber(const FormView& form) {
  std::vector<FormView> open = korvex::sim::OpenForms();
  for (std::size_t i = 0; i < open.size(); ++i) {
    // Compares serial numbers, not form ids, since several open windows can share a form id. The
    // result is 0 when the form is no longer open.
    if (open[i].serial() == form.serial()) return static_cast<int>(i + 1);
  }
  return 0;
}

const char* KindWord(ShownMessage::Kind kind) {
  switch (kind) {
    case ShownMessage::Kind::kWarning:
      return "warning";
    case ShownMessage::Kind::kInfo:
      return "info";
    case ShownMessage::Kind::kAction:
      return "question";
  }
  return "message";
}

// A virtual file of a drag from NAME=PATH: named NAME, its storage holding
// the bytes of the file PATH as one stream of the file's name.
bool VirtualFileOf(const std::string& word, bool quoted, korvex::sim::DraggedVirtualFile& file, std::string& error) {
  const std::size_t equals = word.find('=');
  // The first equals sign divides the word, so a path may contain more of them: "a=b=c" is the
  // name a and the path b=c. An empty name or an empty path is refused.
  if (equals == std::string::npos || equals == 0 || equals + 1 == word.size()) {
    error = "\"" + word + "\" is no NAME=PATH";
    return false;
  }
  file.name = word.substr(0, equals);
  // The quotes cover the whole word, as in "My file.pdf=/tmp/a b.pdf", so a tilde inside them is
  // kept as typed.
  const std::string path = quoted ? word.substr(equals + 1) : ExpandTilde(word.substr(equals + 1));
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The stream is tested after the read. Reaching the end of the file is normal and an empty file
  // is accepted; a file that did not open, or a read that broke off, is an error.
  if (!in.is_open() || in.bad()) {
    error = "the file " + path + " cannot be read";
    return false;
  }
  file.contents.streams[std::filesystem::path(path).filename().string()] = bytes;
  return true;
}

}  // namespace

TerminalUiDriver::TerminalUiDriver(Console& console) : m_console(console), m_out(console.Out()) {}

void TerminalUiDriver::PrepareAnswer(int templateId, int choice, int line) {
  // A second answer for the same question replaces the first.
  m_prepared[templateId] = Prepared{choice, line};
}

bool TerminalUiDriver::TakeFailure() {
  // Reading the flag resets it, so a failure is reported once and does not spill over into the
  // next command.
  bool failed = m_failed;
  m_failed = false;
  return failed;
}

void TerminalUiDriver::Fail(const std::string& message) {
  m_console.Error(message);
  // A mistake at a terminal can be put right on the next line, so it is shown and not recorded; in
  // a script it has to make the command fail.
  if (!m_console.IsTerminal()) m_failed = true;
}

int TerminalUiDriver::AnswerMessage(const ShownMessage& message) {
  m_console.EndProgress();
  m_out << "[" << KindWord(message.kind);
  if (message.hostMessage >= 0) m_out << " " << message.hostMessage;
  // A question also shows its template id, because that is the number the "answer" command and
  // PrepareAnswer go by. A negative host message number is left out.
  if (message.kind == ShownMessage::Kind::kAction) m_out << " " << message.templateId;
  m_out << "] " << message.text << "\n" << std::flush;
  // Returns true throughout, so the wait for an answer goes on whatever the idle work does; the
  // wait for a form's line, in ReadAtTerminal, ends when the form closes.
  auto idle = [this] {
    if (m_idle) m_idle();
    return true;
  };
  std::string line;
  if (message.kind != ShownMessage::Kind::kAction) {
    // A script holds the commands to run, not the key presses that dismiss
    // a warning; only a person at the terminal is asked to press Enter (or
    // Ctrl-D, or Ctrl-C: each dismisses it).
    if (m_console.IsTerminal()) m_console.ReadLine("(press Enter) ", line, idle);
    return 0;
  }
  const std::string id = std::to_string(message.templateId);
  auto prepared = m_prepared.find(message.templateId);
  // A prepared answer goes before the terminal and the script's lines. It is not removed, so it
  // answers the same question each time it comes up again.
  if (prepared != m_prepared.end()) {
    m_out << "answer: " << prepared->second.choice << " (\"answer " << id << " " << prepared->second.choice << "\"";
    if (prepared->second.line > 0) m_out << ", line " << prepared->second.line;
    m_out << ")\n" << std::flush;
    return prepared->second.choice;
  }
  int answer = 0;
  if (!m_console.IsTerminal()) {
    // An indented line is used up by the question even if it is no number; that counts as a
    // failure and the question is answered with 0, as when it is cancelled.
    if (m_console.ReadIndentedLine(line)) {
      m_out << "answer: " << line << "\n" << std::flush;
      if (ToInt(line, answer)) return answer;
      Fail("\"" + line + "\" does not answer question " + id + ": an answer is a number");
      return 0;
    }
    m_console.Error("question " + id + " was asked and the script does not answer it (put \"answer " + id +
                        " CHOICE\" before the command, or the answer on an indented line under it); it was cancelled",
                    m_console.CommandLine());
    m_failed = true;
    return 0;
  }
  // Asks again until the line is a number. Ending the input in another way than with a line
  // cancels the question with 0.
  for (;;) {
    if (m_console.ReadLine("answer: ", line, idle) != Console::Read::kLine) {
      m_out << "(cancelled)\n" << std::flush;
      return 0;
    }
    if (ToInt(line, answer)) return answer;
    m_console.Error("an answer is a number");
  }
}

void TerminalUiDriver::FormOpened(FormView& form) {
  m_console.EndProgress();
  if (korvex::sim::BridgeWindow* window = korvex::sim::BridgeWindowOf(form)) {
    m_out << window->Text();
    if (!form.IsModal()) {
      // A new modeless document window gets its first turn on opening, so that the indented lines
      // under the command that opened it reach it through DriveForm.
      m_turns.insert(form.serial());
      m_out << "(the window stays open as window " << WindowNumber(form) << "; \"window " << WindowNumber(form)
            << "\" turns to it)\n";
    }
    m_out << std::flush;
    return;
  }
  m_out << form.Text();
  if (!form.IsModal()) m_out << "(the form stays open; the shell's loop gives it a turn)\n";
  m_out << std::flush;
}

void TerminalUiDriver::RunModalForm(FormView& form) {
  // The modal calls come back when the form has closed or its input has ended, so the host's code
  // that opened the dialog can go on.
  if (korvex::sim::BridgeWindowOf(form) != nullptr) return RunDocumentWindow(form, true);
  Run(form, true);
}

void TerminalUiDriver::DriveForm(FormView& form) {
  if (korvex::sim::BridgeWindowOf(form) != nullptr) {
    // A document window takes lines only at the turn it is given.
    if (m_turns.erase(form.serial()) == 0) return;
    // The turn was used up by the erase above, even if the script has no line for the window here;
    // "window N" has to give it a new one.
    if (!m_console.IsTerminal() && !m_console.NextLineIndented()) return;
    RunDocumentWindow(form, false);
    return;
  }
  // A script's modeless form acts only on indented lines; without them it
  // stays open, quietly.
  if (!m_console.IsTerminal() && !m_console.NextLineIndented()) return;
  // Shows the form at the start of its turn, since it may have changed since it was opened.
  m_out << form.Text();
  Run(form, false);
}

bool TerminalUiDriver::ChooseFiles(const korvex::sim::OpenFileDialog& dialog, std::vector<std::string>& paths) {
  m_console.EndProgress();
  m_out << "[open-file dialog] " << dialog.title << " (" << dialog.filterName << ")";
  if (!dialog.initialFolder.empty()) m_out << ", in " << dialog.initialFolder;
  m_out << "\n"
        << (dialog.multiSelect ? "  the files' paths, on one line" : "  the file's path") << "; an empty line cancels\n"
        << std::flush;
  std::string line;
  if (!m_console.IsTerminal()) {
    // Having no indented line cancels the dialog and fails the script's command, whereas an empty
    // indented line is a deliberate cancel and no failure.
    if (!m_console.ReadIndentedLine(line)) {
      m_console.Error(
          "the open-file dialog was shown and the script does not answer it (put the paths on an "
          "indented line under the line that opens it); it was cancelled",
          m_console.CommandLine());
      m_failed = true;
      return false;
    }
    m_out << "files: " << line << "\n" << std::flush;
  } else if (m_console.ReadLine("files: ", line, [this] {
               if (m_idle) m_idle();
               return true;
             }) != Console::Read::kLine) {
    m_out << "(cancelled)\n" << std::flush;
    return false;
  }
  // Paths are appended to the caller's list, which has to be empty on entry because the result is
  // judged by it. A path with blanks needs quotes, or it falls apart into several.
  for (const Word& word : Words(line)) paths.push_back(word.quoted ? word.text : ExpandTilde(word.text));
  if (paths.empty()) m_out << "(cancelled)\n" << std::flush;
  return !paths.empty();
}

void TerminalUiDriver::GiveTurn(const FormView& form) {
  // The set holds serial numbers, so asking twice before the window is driven still gives a single
  // turn.
  m_turns.insert(form.serial());
}

void TerminalUiDriver::RunDocumentWindow(FormView& form, bool modal) {
  const std::string prompt = "window " + std::to_string(WindowNumber(form)) + "> ";
  std::string line;
  while (form.IsOpen()) {
    // Idle work may close the window, so it is asked again before a line is read for it; otherwise
    // a line meant for a later command would be used up.
    if (m_idle) {
      m_idle();
      if (!form.IsOpen()) return;
    }
    if (!m_console.IsTerminal()) {
      // A window the script has no more lines for is left: a dialog is
      // closed as by its close box, a modeless window stays open.
      if (!m_console.ReadIndentedLine(line)) {
        if (modal) Cancel(form);
        return;
      }
      m_out << prompt << line << "\n" << std::flush;
    } else {
      Console::Read read = ReadAtTerminal(form, prompt, line);
      // The read was given up because the window closed meanwhile, so there is nothing to cancel.
      if (read == Console::Read::kAbandoned) return;
      if (read != Console::Read::kLine) {
        m_out << "(closed: Escape)\n" << std::flush;
        Cancel(form);
        return;
      }
    }
    std::vector<Word> words = Words(line);
    if (words.empty()) continue;
    const std::string& command = words[0].text;
    // Looked up anew for each line, because the idle work and the previous command may have
    // changed what the form has.
    korvex::sim::BridgeWindow* window = korvex::sim::BridgeWindowOf(form);
    if (window == nullptr) return;
    if (command == "help") {
      m_out << window->Help() << "  show                   shows the window again\n"
            << (modal ? "" : "  done                   leaves the window open\n") << std::flush;
      continue;
    }
    if (command == "show") {
      m_out << window->Text() << std::flush;
      continue;
    }
    if (command == "done") {
      // Leaving a modeless window open is fine, but a dialog's caller waits for it to close, so
      // "done" is refused there.
      if (!modal) return;
      Fail("a dialog stays until it is closed (\"close\")");
      continue;
    }
    // The user acts in the window: it is the active one.
    form.Activate();
    // Activating runs the window's own code, so the pointer from before is not used again; null
    // means that the window is gone.
    window = korvex::sim::BridgeWindowOf(form);
    if (window == nullptr) return;
    std::string error;
    // A command that fails does not end the loop: the window takes the next line, and in a script
    // the failure is remembered.
    if (!window->Execute(line, error)) Fail(error);
  }
}

void TerminalUiDriver::FormClosed(int formId, int closingId) {
  m_out << "form " << formId << " closed";
  // A closing id of 0 means that no object is named as the one that closed the form.
  if (closingId != 0) m_out << " by " << closingId;
  m_out << std::endl;
}

std::string TerminalUiDriver::ShownLine(FormView& form, const std::string& line) {
  // Text typed for a password edit (which is refused) is never shown.
  std::vector<Word> words = Words(line);
  // Scripts are echoed before Execute runs, so the check has to be made here: "set 12 abc" for a
  // password edit 12 is shown as "set 12 ********". Two words hold no text yet and are shown
  // whole.
  if (words.size() <= 2 || words[0].text != "set") return line;
  FormSnapshot snapshot = form.Snapshot();
  const FormObjectState* target = snapshot.Find(Resolve(snapshot, words[1].text, true));
  if (target == nullptr || target->kind != "password") return line;
  return line.substr(0, words[1].end) + " ********";
}

Console::Read TerminalUiDriver::ReadAtTerminal(FormView& form, const std::string& prompt, std::string& line) {
  // The callback runs while the person types and returns false once the form has closed; the
  // callers then get kAbandoned and leave without cancelling.
  return m_console.ReadLine(prompt, line, [&] {
    if (m_idle) m_idle();
    return form.IsOpen();
  });
}

void TerminalUiDriver::Cancel(FormView& form) {
  // Escape is tried first, as the form's own way to cancel. A form that ignores it is closed by
  // its close box.
  if (form.IsOpen()) form.PressEscape();
  if (form.IsOpen()) form.CloseWindow();
}

void TerminalUiDriver::Run(FormView& form, bool modal) {
  const std::string prompt = "form " + std::to_string(form.FormId()) + "> ";
  const std::string name = "form " + std::to_string(form.FormId()) + " \"" + form.Snapshot().title + "\"";
  // Separates a form that got no line at all from one still open after its lines: the first may be
  // a wait form, and the error text below differs.
  bool tookLine = false;
  std::string line;
  while (form.IsOpen()) {
    if (m_idle) {
      m_idle();
      if (!form.IsOpen()) return;
    }
    if (!m_console.IsTerminal()) {
      if (modal && !tookLine && OffersNothing(form.Snapshot())) {
        // A wait form: the host's loop turns until the module closes it.
        // It takes no lines, so that the lines after it stay the window's
        // that opened it (a scan from the Inbox window).
        m_out << "(waiting for " << name << " to close)\n" << std::flush;
        while (form.IsOpen()) {
          if (m_idle) m_idle();
          // The idle work may have closed the form already, and running the message loop for it
          // would then be a needless wait.
          if (form.IsOpen()) korvex::sim::RunMessageLoopFor(50);
        }
        return;
      }
      if (!m_console.ReadIndentedLine(line)) {
        if (!modal) return;  // a modeless form stays open for later lines
        m_console.Error(name + (tookLine ? " was still open after its lines; it was cancelled"
                                         : " opened and the script has no lines for it (indent them under the "
                                           "command); it was cancelled"),
                        m_console.CommandLine());
        // Set directly because the error was given with the position of the command and not
        // through Fail.
        m_failed = true;
        Cancel(form);
        return;
      }
      tookLine = true;
      // Echoes the line as if it had been typed, with a password's text masked by ShownLine.
      m_out << prompt << ShownLine(form, line) << "\n" << std::flush;
    } else {
      Console::Read read = ReadAtTerminal(form, prompt, line);
      if (read == Console::Read::kAbandoned) return;
      if (read != Console::Read::kLine) {
        m_out << "(cancelled: Escape)\n" << std::flush;
        Cancel(form);
        return;
      }
    }
    // False means that the form has closed or that "done" was typed; a mistyped line returns true,
    // and the loop reads on.
    if (!Execute(form, line)) return;
  }
}

void TerminalUiDriver::Help() {
  m_out << "  click NAME             clicks a button, link, check box or radio (NAME: an id\n"
           "                         or a title)\n"
           "  set NAME TEXT          types into an edit; a password edit reads its text on\n"
           "                         the next line\n"
           "  tick NAME              sets a check box (untick NAME clears it)\n"
           "  row TABLE ROW          chooses a row (-1: none)\n"
           "  cell TABLE ROW COLUMN TEXT\n"
           "                         types into a cell\n"
           "  sort TABLE COLUMN      clicks a column header\n"
           "  menu TABLE COLUMN ROW  right-clicks a cell\n"
           "  drop NAME PATH...      drops files on an object (0: the form)\n"
           "  drag [--ctrl|--shift] NAME=PATH...\n"
           "                         drags virtual files out of another program over the\n"
           "                         window and lets go: each is named NAME and holds the\n"
           "                         bytes of the file PATH\n"
           "  enter, escape, close   the keys and the window's close box\n"
           "  show                   shows the form again\n"
           "  done                   leaves a modeless form open\n";
}

int TerminalUiDriver::Resolve(const FormSnapshot& snapshot, const std::string& name, bool wantEdit) {
  int id = 0;
  // A number is taken as an id and never as a title. The result is 0 if the form has no such
  // object, so 0 stands for "not found" with the callers.
  if (ToInt(name, id)) return snapshot.Find(id) ? id : 0;
  std::string wanted = Plain(name);
  for (std::size_t i = 0; i < snapshot.objects.size(); ++i) {
    const FormObjectState& o = snapshot.objects[i];
    bool isEdit = o.kind == "edit" || o.kind == "password";
    // Edits are not found by their own title but through the label before them. Hidden objects and
    // those without an id are passed over, and the first match wins.
    if (o.id == 0 || !o.visible || isEdit || Plain(o.title) != wanted) continue;
    // For "set Memo x" the search goes on from the label titled Memo to the next edit in the
    // form's order and returns its id. A label that no edit follows leads to nothing, and the
    // outer loop looks for another match.
    if (!wantEdit) return o.id;
    // A label names the edit that follows it.
    for (std::size_t j = i + 1; j < snapshot.objects.size(); ++j) {
      const FormObjectState& e = snapshot.objects[j];
      if (e.kind == "edit" || e.kind == "password") return e.id;
    }
  }
  return 0;
}

bool TerminalUiDriver::Execute(FormView& form, const std::string& line) {
  std::vector<Word> words = Words(line);
  if (words.empty()) return true;
  const std::string& command = words[0].text;
  // Names are resolved against this one picture of the form, taken before the command acts on it.
  FormSnapshot snapshot = form.Snapshot();
  bool ok = true;
  // The count includes the command word. The three helpers report their own error, so the branches
  // below just return true, which keeps the form open for the next line.
  auto needs = [&](std::size_t count) {
    if (words.size() >= count) return true;
    Fail("\"" + command + "\" needs more words (type \"help\")");
    return false;
  };
  auto number = [&](std::size_t index, int& out) {
    if (ToInt(words[index].text, out)) return true;
    Fail("\"" + words[index].text + "\" is not a number");
    return false;
  };
  auto object = [&](const std::string& name, bool wantEdit) {
    int id = Resolve(snapshot, name, wantEdit);
    if (id == 0) Fail("the form shows no \"" + name + "\"");
    return id;
  };

  if (command == "help") {
    Help();
    return true;
  }
  if (command == "show") {
    m_out << snapshot.Text();
    return true;
  }
  if (command == "done") return false;
  if (command == "enter") {
    ok = form.PressEnter();
  } else if (command == "escape" || command == "esc") {
    ok = form.PressEscape();
  } else if (command == "close") {
    ok = form.CloseWindow();
  } else if (command == "click" || command == "tick" || command == "untick") {
    if (!needs(2)) return true;
    // A title of several words works without quotes: "click Local Files" takes the rest of the
    // line, while a single word, quoted or not, is used as split.
    std::string name = words.size() == 2 ? words[1].text : Rest(line, words, 0);
    int id = object(name, false);
    if (id == 0) return true;
    ok = command == "click" ? form.Click(id) : form.Tick(id, command == "tick");
  } else if (command == "set") {
    // Two words are enough, since "set NAME" without a text empties an ordinary edit and announces
    // the password line for a password edit.
    if (!needs(2)) return true;
    int id = object(words[1].text, true);
    if (id == 0) return true;
    const FormObjectState* target = snapshot.Find(id);
    if (target != nullptr && target->kind == "password") {
      if (words.size() > 2) {
        Fail("a password is typed on the line after \"set " + words[1].text + "\"");
        return true;
      }
      // The password stays in a local buffer, not in a string that could leave copies on the heap,
      // and is wiped on both ways out. explicit_bzero is used because a plain memset before the
      // end of the buffer's life may be optimised away.
      char secret[1024];
      std::size_t length = 0;
      Console::Read read = m_console.ReadSecret("password: ", secret, sizeof secret, length, [&] {
        if (m_idle) m_idle();
        return form.IsOpen();
      });
      if (read != Console::Read::kLine) {
        explicit_bzero(secret, sizeof secret);
        if (m_console.IsTerminal()) {
          m_out << "(cancelled: no password typed)\n" << std::flush;
        } else {
          Fail("the password for \"set " + words[1].text + "\" goes on the indented line under it");
        }
        // The read can also end because the form closed; Run has to stop then.
        return form.IsOpen();
      }
      ok = form.Type(id, std::string_view(secret, length));
      explicit_bzero(secret, sizeof secret);
    } else {
      ok = form.Type(id, Rest(line, words, 1));
    }
  } else if (command == "row") {
    int row = 0;
    if (!needs(3) || !number(2, row)) return true;
    int id = object(words[1].text, false);
    if (id == 0) return true;
    ok = form.ChooseRow(id, row);
  } else if (command == "cell") {
    int row = 0, column = 0;
    // The text may be missing: "cell 101 2 3" sets the cell in row 2, column 3 to an empty text.
    if (!needs(4) || !number(2, row) || !number(3, column)) return true;
    int id = object(words[1].text, false);
    if (id == 0) return true;
    ok = form.EditCell(id, row, column, Rest(line, words, 3));
  } else if (command == "sort") {
    int column = 0;
    if (!needs(3) || !number(2, column)) return true;
    int id = object(words[1].text, false);
    if (id == 0) return true;
    ok = form.ClickColumnHeader(id, column);
  } else if (command == "menu") {
    int column = 0, row = 0;
    // The column comes before the row here, the other way round from "cell".
    if (!needs(4) || !number(2, column) || !number(3, row)) return true;
    int id = object(words[1].text, false);
    if (id == 0) return true;
    int menu = form.RightClick(id, column, row);
    // A negative result is a failure, 0 means that the cell has no menu, and a positive one is the
    // number of the menu shown.
    ok = menu >= 0;
    if (menu > 0) m_out << "context menu " << menu << " shown\n";
    if (menu == 0) m_out << "no context menu\n";
  } else if (command == "drop") {
    if (!needs(3)) return true;
    // "0" means the form itself and must not go through object, which would report its 0 as a name
    // not found. The next line tells the two zeros apart by the word typed.
    int id = words[1].text == "0" ? 0 : object(words[1].text, false);
    if (id == 0 && words[1].text != "0") return true;
    std::vector<std::string> paths;
    for (std::size_t i = 2; i < words.size(); ++i) {
      paths.push_back(words[i].quoted ? words[i].text : ExpandTilde(words[i].text));
    }
    ok = form.DropFiles(id, paths);
  } else if (command == "drag") {
    if (!needs(2)) return true;
    korvex::sim::VirtualFileDrag drag;
    for (std::size_t i = 1; i < words.size(); ++i) {
      const std::string& word = words[i].text;
      // The flags may stand anywhere among the files and can be combined. In quotes they are read
      // as a file word instead, which then fails for want of an equals sign.
      if (!words[i].quoted && (word == "--ctrl" || word == "--shift")) {
        drag.keyState |= word == "--ctrl" ? MK_CONTROL : MK_SHIFT;
        continue;
      }
      korvex::sim::DraggedVirtualFile file;
      std::string error;
      if (!VirtualFileOf(word, words[i].quoted, file, error)) {
        Fail(error);
        return true;
      }
      drag.files.push_back(std::move(file));
    }
    if (drag.files.empty()) {
      Fail("\"drag\" needs a file (NAME=PATH)");
      return true;
    }
    korvex::sim::DragOutcome outcome;
    ok = form.DragVirtualFiles(drag, &outcome);
    // The drag can be carried out properly and still not be accepted, so that case is told as
    // plain output and is no failure.
    if (ok && !outcome.dropped) m_out << "the window takes no such drop\n";
  } else {
    // A bare name clicks it.
    int id = Resolve(snapshot, line, false);
    if (id == 0) {
      Fail("unknown command \"" + command + "\" (type \"help\")");
      return true;
    }
    ok = form.Click(id);
  }
  if (!ok) Fail("not done: " + form.LastError());
  // After a successful action a person sees the form again, while a script's output is kept to the
  // echoed lines. A form that the action closed ends the loop in Run.
  if (form.IsOpen()) {
    if (ok && m_console.IsTerminal()) m_out << form.Text();
    return true;
  }
  return false;
}

}  // namespace kxshell
