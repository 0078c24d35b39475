#include "shell/terminaldriver.h"

#include <string.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace kxshell {
namespace {

using korvex::sim::FormObjectState;
using korvex::sim::FormSnapshot;
using korvex::sim::FormView;
using korvex::sim::ShownMessage;

struct Word {
  std::string text;
  std::size_t end = 0;  // offset in the line just past the word
};

// Splits a command line into words; a word in double quotes may hold blanks.
std::vector<Word> Words(const std::string& line) {
  std::vector<Word> words;
  std::size_t i = 0;
  while (i < line.size()) {
    if (std::isspace(static_cast<unsigned char>(line[i]))) {
      ++i;
      continue;
    }
    Word w;
    if (line[i] == '"') {
      ++i;
      while (i < line.size() && line[i] != '"') w.text += line[i++];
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
  std::size_t from = words[index].end;
  if (from < line.size() && line[from] == ' ') ++from;
  std::string rest = line.substr(from);
  if (rest.size() >= 2 && rest.front() == '"' && rest.back() == '"') rest = rest.substr(1, rest.size() - 2);
  return rest;
}

std::string Plain(const std::string& title) {
  std::string s;
  for (char c : title) {
    if (c != '&') s += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return s;
}

bool ToInt(const std::string& text, int& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 10);
  if (end == nullptr || *end != 0) return false;
  out = static_cast<int>(v);
  return true;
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

}  // namespace

TerminalUiDriver::TerminalUiDriver(std::istream& in, std::ostream& out, bool isTerminal, int inputFd)
    : m_in(in), m_out(out), m_isTerminal(isTerminal), m_inputFd(inputFd) {}

bool TerminalUiDriver::ReadLine(std::string& line) {
  line.clear();
  if (m_inputEnded || !std::getline(m_in, line)) {
    m_inputEnded = true;
    return false;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

long TerminalUiDriver::ReadSecretLine(char* buffer, std::size_t size) {
  if (m_inputEnded) return -1;
  termios saved{};
  bool echoOff = false;
  if (m_isTerminal && tcgetattr(m_inputFd, &saved) == 0) {
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    echoOff = tcsetattr(m_inputFd, TCSAFLUSH, &quiet) == 0;
  }
  std::size_t n = 0;
  bool gotAny = false;
  for (;;) {
    int c = m_in.get();
    if (c == std::char_traits<char>::eof()) break;
    gotAny = true;
    if (c == '\n') break;
    if (n + 1 < size) buffer[n++] = static_cast<char>(c);
  }
  if (n > 0 && buffer[n - 1] == '\r') --n;
  if (echoOff) {
    tcsetattr(m_inputFd, TCSAFLUSH, &saved);
    m_out << "\n";
  }
  if (!gotAny) {
    m_inputEnded = true;
    return -1;
  }
  buffer[n] = 0;
  return static_cast<long>(n);
}

int TerminalUiDriver::AnswerMessage(const ShownMessage& message) {
  m_out << "[" << KindWord(message.kind);
  if (message.hostMessage >= 0) m_out << " " << message.hostMessage;
  if (message.kind == ShownMessage::Kind::kAction) m_out << " " << message.templateId;
  m_out << "] " << message.text << "\n";
  std::string line;
  if (message.kind != ShownMessage::Kind::kAction) {
    // A script holds the commands to run, not the key presses that dismiss
    // a warning; only a person at the terminal is asked to press Enter.
    if (!m_isTerminal) {
      m_out << std::flush;
      return 0;
    }
    m_out << "(press Enter)" << std::endl;
    ReadLine(line);
    return 0;
  }
  for (;;) {
    m_out << "answer id: " << std::flush;
    if (!ReadLine(line)) return 0;
    int answer = 0;
    if (ToInt(line, answer)) return answer;
    m_out << "an answer is a number\n";
  }
}

void TerminalUiDriver::FormOpened(FormView& form) {
  m_out << form.Text();
  if (!form.IsModal()) m_out << "(the form stays open; the shell's loop gives it a turn)\n";
  m_out << std::flush;
}

void TerminalUiDriver::RunModalForm(FormView& form) {
  Run(form, true);
}

void TerminalUiDriver::DriveForm(FormView& form) {
  m_out << form.Text();
  Run(form, false);
}

void TerminalUiDriver::FormClosed(int formId, int closingId) {
  m_out << "form " << formId << " closed";
  if (closingId != 0) m_out << " by " << closingId;
  m_out << std::endl;
}

void TerminalUiDriver::Run(FormView& form, bool modal) {
  int id = form.FormId();
  std::string line;
  while (form.IsOpen()) {
    if (m_idle) {
      m_idle();
      if (!form.IsOpen()) return;
    }
    m_out << "form " << id << "> " << std::flush;
    if (!ReadLine(line)) {
      if (modal) {
        m_out << "(input ended: the form is closed)\n";
        form.CloseWindow();
      }
      return;
    }
    if (!Execute(form, line)) return;
  }
}

void TerminalUiDriver::Help() {
  m_out << "  click NAME              click a button, link, check box or radio (NAME: an id or a title)\n"
           "  set NAME TEXT           type into an edit; a password edit reads its text on the next line\n"
           "  tick NAME, untick NAME  set or clear a check box\n"
           "  row TABLE ROW           choose a row (-1: none)\n"
           "  cell TABLE ROW COLUMN TEXT   type into a cell\n"
           "  sort TABLE COLUMN       click a column header\n"
           "  menu TABLE COLUMN ROW   right-click a cell\n"
           "  drop NAME PATH...       drop files on an object (0: the form)\n"
           "  enter, escape, close    the keys and the window's close box\n"
           "  show                    show the form again\n"
           "  done                    leave a modeless form open\n";
}

int TerminalUiDriver::Resolve(const FormSnapshot& snapshot, const std::string& name, bool wantEdit) {
  int id = 0;
  if (ToInt(name, id)) return snapshot.Find(id) ? id : 0;
  std::string wanted = Plain(name);
  for (std::size_t i = 0; i < snapshot.objects.size(); ++i) {
    const FormObjectState& o = snapshot.objects[i];
    bool isEdit = o.kind == "edit" || o.kind == "password";
    if (o.id == 0 || !o.visible || isEdit || Plain(o.title) != wanted) continue;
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
  FormSnapshot snapshot = form.Snapshot();
  bool ok = true;
  auto needs = [&](std::size_t count) {
    if (words.size() >= count) return true;
    m_out << "not enough words; try help\n";
    return false;
  };
  auto number = [&](std::size_t index, int& out) {
    if (ToInt(words[index].text, out)) return true;
    m_out << "\"" << words[index].text << "\" is not a number\n";
    return false;
  };
  auto object = [&](const std::string& name, bool wantEdit) {
    int id = Resolve(snapshot, name, wantEdit);
    if (id == 0) m_out << "the form shows no \"" << name << "\"\n";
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
    std::string name = words.size() == 2 ? words[1].text : Rest(line, words, 0);
    int id = object(name, false);
    if (id == 0) return true;
    ok = command == "click" ? form.Click(id) : form.Tick(id, command == "tick");
  } else if (command == "set") {
    if (!needs(2)) return true;
    int id = object(words[1].text, true);
    if (id == 0) return true;
    const FormObjectState* target = snapshot.Find(id);
    if (target != nullptr && target->kind == "password") {
      if (words.size() > 2) {
        m_out << "a password is typed on the line after \"set " << words[1].text << "\"\n";
        return true;
      }
      char secret[1024];
      m_out << "password: " << std::flush;
      long n = ReadSecretLine(secret, sizeof secret);
      if (n < 0) {
        explicit_bzero(secret, sizeof secret);
        return true;
      }
      ok = form.Type(id, std::string_view(secret, static_cast<std::size_t>(n)));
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
    if (!needs(4) || !number(2, column) || !number(3, row)) return true;
    int id = object(words[1].text, false);
    if (id == 0) return true;
    int menu = form.RightClick(id, column, row);
    ok = menu >= 0;
    if (menu > 0) m_out << "context menu " << menu << " shown\n";
    if (menu == 0) m_out << "no context menu\n";
  } else if (command == "drop") {
    if (!needs(3)) return true;
    int id = words[1].text == "0" ? 0 : object(words[1].text, false);
    if (id == 0 && words[1].text != "0") return true;
    std::vector<std::string> paths;
    for (std::size_t i = 2; i < words.size(); ++i) paths.push_back(words[i].text);
    ok = form.DropFiles(id, paths);
  } else {
    // A bare name clicks it.
    int id = Resolve(snapshot, line, false);
    if (id == 0) {
      m_out << "unknown command \"" << command << "\"; try help\n";
      return true;
    }
    ok = form.Click(id);
  }
  if (!ok) m_out << "not done: " << form.LastError() << "\n";
  if (form.IsOpen()) {
    if (ok) m_out << form.Text();
    return true;
  }
  return false;
}

}  // namespace kxshell
