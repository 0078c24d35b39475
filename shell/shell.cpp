#include "shell/shell.h"

#include <poll.h>
#include <unistd.h>

#include <cstring>
#include <iomanip>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>

#include "host/sim.h"
#include "shell/embeddedserver.h"
#include "shell/terminaldriver.h"

namespace kxshell {

bool ParseOptions(int argc, char** argv, Options& options, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) {
        error = a + " needs a value";
        return false;
      }
      out = argv[++i];
      return true;
    };
    if (a == "--data-dir") {
      if (!value(options.dataDir)) return false;
    } else if (a == "--script") {
      if (!value(options.scriptFile)) return false;
    } else if (a == "--demo") {
      options.demo = true;
    } else if (a == "--offline") {
      options.offline = true;
    } else {
      error = "unknown option " + a;
      return false;
    }
  }
  return true;
}

std::string HideSignInCookies(const std::string& address) {
  std::string shown = address;
  for (const char* name : {"iamticket=", "authid=", "agentid=", "ticket="}) {
    for (std::size_t at = shown.find(name); at != std::string::npos; at = shown.find(name, at + 1)) {
      std::size_t begin = at + std::strlen(name);
      std::size_t end = shown.find_first_of("&#", begin);
      if (end == std::string::npos) end = shown.size();
      shown.replace(begin, end - begin, "***");
    }
  }
  return shown;
}

bool SplitCommandLine(const std::string& line, std::vector<std::string>& words) {
  words.clear();
  std::size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t') {
      ++i;
      continue;
    }
    std::string word;
    bool quoted = false;
    while (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
      char c = line[i++];
      if (c == '"') {
        quoted = !quoted;
      } else if (c == '\\' && quoted && i < line.size() && (line[i] == '"' || line[i] == '\\')) {
        word += line[i++];
      } else {
        word += c;
      }
    }
    if (quoted) return false;
    words.push_back(word);
  }
  return true;
}

Shell::Shell(std::istream& in, std::ostream& out, std::ostream& err, bool interactive)
    : m_in(in), m_out(out), m_err(err), m_interactive(interactive),
      m_driver(std::make_unique<TerminalUiDriver>(in, out, interactive)),
      m_server(std::make_unique<EmbeddedServer>()) {
  RegisterCommands();
}

Shell::~Shell() {
  korvex::sim::SetAnimationObserver(nullptr);
  korvex::sim::SetWorkingObserver(nullptr);
  korvex::sim::SetCommandObserver(nullptr);
  if (korvex::sim::GetUiDriver() == m_driver.get()) korvex::sim::SetUiDriver(nullptr);
  m_server->Stop();
}

void Shell::Register(const std::string& name, const std::string& usage, const std::string& help,
                     std::function<bool(const std::vector<std::string>&)> run) {
  m_commands[name] = Command{usage, help, std::move(run)};
  m_order.push_back(name);
}

bool Shell::Fail(const std::string& message) {
  m_err << "error: " << message << "\n";
  return false;
}

bool Shell::Start(const Options& options) {
  if (!options.dataDir.empty()) {
    std::error_code ec;
    if (!std::filesystem::exists(options.dataDir, ec)) {
      std::filesystem::create_directories(options.dataDir, ec);
      if (ec) return Fail("cannot make the data folder " + options.dataDir + ": " + ec.message());
      std::filesystem::permissions(options.dataDir, std::filesystem::perms::owner_all, ec);
    }
    korvex::sim::SetDataFolder(std::filesystem::absolute(options.dataDir));
  }
  // The shell runs the host's message loop on real time: between commands,
  // and while a form waits for the user's next command.
  korvex::sim::UseRealClock(true);
  m_driver->SetIdle([] { korvex::sim::PumpMessages(); });
  korvex::sim::SetUiDriver(m_driver.get());
  ShowProgress();
  std::string error;
  if (!options.offline && !m_server->Start(korvex::sim::DataFolder(), m_out, &error)) return Fail(error);
  if (korvex::sim::LoadModule("libpaperdeck.so", &error) == nullptr) {
    return Fail("cannot load the module: " + error);
  }
  korvex::sim::CreateMainFrame();
  if (options.demo) {
    std::filesystem::path demo = korvex::sim::DataFolder() / "Demo Company.kxc";
    std::vector<std::string> args = {"company", std::filesystem::exists(demo) ? "open" : "new", demo.string()};
    if (args[1] == "new") args.push_back("--demo");
    if (!CmdCompany(args)) return false;
  }
  return true;
}

// The addresses the host's browser would open, and on a terminal the busy
// animation and the working display, as lines of the shell's output.  Their
// events come from the internet client's thread as well.
void Shell::ShowProgress() {
  auto mutex = std::make_shared<std::mutex>();
  std::ostream* out = &m_out;
  korvex::sim::SetCommandObserver([mutex, out](const korvex::sim::ExecutedCommand& c) {
    std::lock_guard<std::mutex> lock(*mutex);
    if (!c.address.empty()) *out << "  [browser] would open " << HideSignInCookies(c.address) << "\n" << std::flush;
  });
  if (!m_interactive) return;  // a script's output keeps to the commands' own lines
  korvex::sim::SetAnimationObserver([mutex, out](const korvex::sim::AnimationEvent& e) {
    std::lock_guard<std::mutex> lock(*mutex);
    using Kind = korvex::sim::AnimationEvent::Kind;
    if (e.kind == Kind::kPhase || e.kind == Kind::kStatusText) *out << "  [" << e.text << "]\n" << std::flush;
    if (e.kind == Kind::kStopPressed) *out << "  [stopped]\n" << std::flush;
  });
  korvex::sim::SetWorkingObserver([mutex, out](const korvex::sim::WorkingDisplayState& state) {
    std::lock_guard<std::mutex> lock(*mutex);
    if (state.shown) *out << "  [" << state.title << " " << state.percent << "%]\n" << std::flush;
  });
}

// While a person thinks, the host's message loop keeps turning, so that its
// timers (such as the ticket refresh) fire on time.
void Shell::WaitForInput() {
  pollfd in{STDIN_FILENO, POLLIN, 0};
  while (m_in.rdbuf()->in_avail() <= 0) {
    int ready = ::poll(&in, 1, 200);
    if (ready != 0) break;  // input, end of input or an error: getline tells
    korvex::sim::PumpMessages();
    korvex::sim::DriveModelessForms();
  }
}

int Shell::Run() {
  bool failed = false;
  std::string line;
  if (m_interactive) m_out << "kxhost: type \"help\" for the commands.\n";
  while (!m_quit) {
    if (m_interactive) {
      m_out << "kx> " << std::flush;
      WaitForInput();
    }
    if (!std::getline(m_in, line)) break;
    korvex::sim::PumpMessages();
    if (!Execute(line)) failed = true;
    korvex::sim::PumpMessages();
    korvex::sim::DriveModelessForms();
  }
  return (failed && !m_interactive) ? 1 : 0;
}

bool Shell::Execute(const std::string& line) {
  std::vector<std::string> words;
  if (!SplitCommandLine(line, words)) return Fail("a quote is not closed: " + line);
  if (words.empty() || words[0][0] == '#') return true;
  auto it = m_commands.find(words[0]);
  if (it == m_commands.end()) return Fail("unknown command \"" + words[0] + "\" (type \"help\")");
  return it->second.run(words);
}

void Shell::RegisterCommands() {
  auto bind = [this](bool (Shell::*fn)(const std::vector<std::string>&)) {
    return [this, fn](const std::vector<std::string>& a) { return (this->*fn)(a); };
  };
  Register("help", "help", "lists the commands", bind(&Shell::CmdHelp));
  Register("quit", "quit", "ends the session", [this](const std::vector<std::string>&) {
    m_quit = true;
    return true;
  });
  Register("company", "company new PATH [--demo] | company open PATH | company close",
           "makes, opens or closes a company file", bind(&Shell::CmdCompany));
  Register("names", "names", "lists the names of the open company file", bind(&Shell::CmdNames));
  Register("items", "items", "lists the items", bind(&Shell::CmdItems));
  Register("accounts", "accounts", "lists the accounts", bind(&Shell::CmdAccounts));
  Register("txns", "txns", "lists the transactions", bind(&Shell::CmdTxns));
  Register("docs", "docs", "lists the rows of the attached-document table", bind(&Shell::CmdDocs));
  RegisterContextCommands();
  Register("ini", "ini debug KEY VALUE | ini data SECTION KEY VALUE",
           "writes a key of the host's debug INI file (section \"debugging\") or data INI file",
           bind(&Shell::CmdIni));
  Register("signin", "signin [USER --password-file FILE]",
           "signs in to the online store: through the sign-in form, or with the password in a file",
           bind(&Shell::CmdSignIn));
  Register("signout", "signout", "signs out of the online store", bind(&Shell::CmdSignOut));
  Register("status", "status", "shows the sign-in state and the company file's online store",
           bind(&Shell::CmdStatus));
  Register("associate", "associate", "binds the company file to an online store", bind(&Shell::CmdAssociate));
  Register("usage", "usage", "shows the online storage used", bind(&Shell::CmdUsage));
  Register("roles", "roles", "shows the signed-in user's rights per area", bind(&Shell::CmdRoles));
  Register("log", "log [N]", "shows the last N entries of the host log (10)", bind(&Shell::CmdLog));
}

bool Shell::CmdHelp(const std::vector<std::string>&) {
  std::size_t width = 0;
  for (const std::string& name : m_order) width = std::max(width, m_commands[name].usage.size());
  for (const std::string& name : m_order) {
    const Command& c = m_commands[name];
    m_out << "  " << std::left << std::setw(static_cast<int>(width)) << c.usage << "  " << c.help << "\n";
  }
  return true;
}

}  // namespace kxshell
