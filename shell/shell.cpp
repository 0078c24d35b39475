/*
 * Runs the host from typed or scripted command lines: it parses the options, sets up the host,
 * loads the module and then works through the input. Start comes before Run, since it installs the
 * terminal driver and the observers and loads the module that commands work on. Run passes a line
 * to Execute, which splits it into words and looks up the first in a table the constructor filled.
 * A handler's false result ends up in Run's exit status. The host's state is reached through
 * korvex::sim and not held by the shell, so the destructor has to unhook what Start hooked up.
 */
#include "shell/shell.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>

#include "host/sim.h"
#include "online/docmanutil.h"
#include "paperdeck/doccenterdataprovider.h"
#include "shell/console.h"
#include "shell/documentwindows.h"
#include "shell/embeddedserver.h"
#include "shell/migrationprogress.h"
#include "shell/terminaldriver.h"
#include "testserver/vaultrixserver.h"

namespace kxshell {

// A repeated option overwrites the earlier value, and options already read stay set when a bad one
// ends the parse. "--help" does not stop the loop, so a bad option after it is still an error.
bool ParseOptions(int argc, char** argv, Options& options, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Takes the next argument as the value and moves i past it, so the loop does not read it as an
    // option. In "--script --demo" the file is thus named "--demo" and demo mode stays off.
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
    } else if (a == "--help" || a == "-h") {
      options.help = true;
    } else {
      error = "unknown option " + a;
      return false;
    }
  }
  return true;
}

std::string UsageText() {
  return "usage: kxhost [--data-dir DIR] [--script FILE] [--demo] [--offline]\n"
         "       kxhost --help\n"
         "\n"
         "The Korvex host shell: loads the attached-documents module as the host does and\n"
         "runs its commands, typed at the terminal or read from a script (\"help\" lists\n"
         "them).\n"
         "\n"
         "  --data-dir DIR  the host's data folder: its log (kxwin.log), its debug and\n"
         "                  data INI files (kxdebug.ini, kxdata.ini) and the embedded\n"
         "                  online store (DIR/vaultrix); made owner-only when missing.\n"
         "                  Default: $XDG_DATA_HOME/korvex or ~/.local/share/korvex\n"
         "  --script FILE   runs the commands of FILE, one a line, and exits: 0 when\n"
         "                  every command succeeded, 1 when one failed (errors name the\n"
         "                  line).  Without it, commands come from standard input: a\n"
         "                  terminal, or a script when it is not one\n"
         "  --demo          opens DIR/Demo Company.kxc, first making it a demo company\n"
         "                  file when it does not exist\n"
         "  --offline       starts no online store: the online commands (signin,\n"
         "                  associate, usage, roles, recommend) are refused\n"
         "  --help, -h      shows this text\n"
         "\n"
         "Without --offline an embedded online store runs on loopback (HTTPS) with a demo\n"
         "user, unless the debug INI's DocManServerURLPrefix names another server.\n";
}

// In "~bob/x" the slash is at index 4, so the user is the three characters "bob", and "/x" is put
// back after the home folder. An unknown user or an empty home folder gives the word back
// unchanged.
std::string ExpandTilde(const std::string& word) {
  if (word.empty() || word[0] != '~') return word;
  std::size_t slash = word.find('/');
  std::string user = word.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
  std::string home;
  if (user.empty()) {
    // HOME wins over the password database, which is asked only when HOME is unset or empty.
    const char* env = std::getenv("HOME");
    if (env != nullptr && *env != 0) {
      home = env;
    } else if (const passwd* pw = ::getpwuid(::getuid())) {
      // Copied into a string at once, because a later getpw call may overwrite the record.
      home = pw->pw_dir;
    }
  } else if (const passwd* pw = ::getpwnam(user.c_str())) {
    home = pw->pw_dir;
  }
  if (home.empty()) return word;
  return slash == std::string::npos ? home : home + word.substr(slash);
}

// The value ends at the next "&" or "#" or at the end of the text: "?authid=abc&x=1" becomes
// "?authid=***&x=1".
std::string HideSignInCookies(const std::string& address) {
  std::string shown = address;
  for (const char* name : {"iamticket=", "authid=", "agentid=", "ticket=", "apptoken="}) {
    // The name itself stays in the text, so the search must resume one past its start to move
    // forward. "ticket=" also matches inside "iamticket=", where it only writes "***" over "***".
    for (std::size_t at = shown.find(name); at != std::string::npos; at = shown.find(name, at + 1)) {
      std::size_t begin = at + std::strlen(name);
      std::size_t end = shown.find_first_of("&#", begin);
      if (end == std::string::npos) end = shown.size();
      shown.replace(begin, end - begin, "***");
    }
  }
  return shown;
}

// Quotes may open in the middle of a word: a"b c"d is the one word ab cd, and "" gives an empty
// word. When a quote is left open, the words before it are already in the list, so check the
// result before using them.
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
    // A "~" is expanded only when it and the name after it, up to the first
    // "/", stand outside quotes.
    bool tilde = line[i] == '~';
    while (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
      char c = line[i++];
      if (c == '"') {
        // Reached at an opening or closing quote. In ~"bob" no slash has been read yet, so the
        // tilde stays literal; in ~/"My Files" the slash is already in the word and the home
        // folder is still filled in.
        if (tilde && word.find('/') == std::string::npos) tilde = false;
        quoted = !quoted;
      } else if (c == '\\' && quoted && i < line.size() && (line[i] == '"' || line[i] == '\\')) {
        // Inside quotes a backslash drops out only before a quote or another backslash; elsewhere
        // it is an ordinary character.
        word += line[i++];
      } else {
        word += c;
      }
    }
    if (quoted) return false;
    words.push_back(tilde ? ExpandTilde(word) : word);
  }
  return true;
}

// The console is held by reference and must outlive the shell.
Shell::Shell(Console& console)
    : m_console(console),
      m_out(console.Out()),
      m_err(console.Err()),
      m_interactive(console.IsTerminal()),
      m_driver(std::make_unique<TerminalUiDriver>(console)),
      m_server(std::make_unique<EmbeddedServer>()),
      m_migrationProgress(std::make_unique<MigrationProgress>(console)) {
  RegisterCommands();
}

// Stop runs first, while the driver and the observers are still in place for whatever closing
// shows. The server goes last, after the module that talks to it has stopped.
Shell::~Shell() {
  Stop();
  m_console.SetInterruptHandler(nullptr);
  korvex::sim::SetAnimationObserver(nullptr);
  korvex::sim::SetWorkingObserver(nullptr);
  korvex::sim::SetCommandObserver(nullptr);
  // The document windows close and the document lists let go of their
  // records, as when the host closes the company file.
  LetDocumentsGo();
  RemoveDocumentWindows();
  // m_driver is destroyed with the shell, so the host must not keep its pointer. A different
  // driver installed since then is left in place.
  if (korvex::sim::GetUiDriver() == m_driver.get()) korvex::sim::SetUiDriver(nullptr);
  m_server->Stop();
}

// The map sorts by name, so m_order keeps the order of registration for the help. Register a name
// once: a second call would replace the command but list it twice.
void Shell::Register(const std::string& name, const std::string& usage, const std::string& help,
                     std::function<bool(const std::vector<std::string>&)> run, bool online) {
  m_commands[name] = Command{usage, help, std::move(run), online};
  m_order.push_back(name);
}

// Returns false so that a handler can report and fail in one statement.
bool Shell::Fail(const std::string& message) {
  m_console.Error(message, m_console.CommandLine());
  return false;
}

// The data folder is set first, because the server starts in it and the demo file is looked for
// there. The driver and the observers are in place before the module loads, so they can catch what
// loading shows. A false return can leave part of this set up; the destructor takes it down.
bool Shell::Start(const Options& options) {
  if (!options.dataDir.empty()) {
    std::error_code ec;
    if (!std::filesystem::exists(options.dataDir, ec)) {
      std::filesystem::create_directories(options.dataDir, ec);
      if (ec) return Fail("cannot make the data folder " + options.dataDir + ": " + ec.message());
      // Only a folder made here becomes owner-only; an existing one keeps its permissions.
      std::filesystem::permissions(options.dataDir, std::filesystem::perms::owner_all, ec);
    } else if (!std::filesystem::is_directory(options.dataDir, ec)) {
      return Fail("the data folder " + options.dataDir + " is not a folder");
    }
    // An absolute path keeps naming the same folder if the working directory changes.
    korvex::sim::SetDataFolder(std::filesystem::absolute(options.dataDir));
  }
  // The shell runs the host's message loop on real time: between commands,
  // and while a prompt waits for the user.
  korvex::sim::UseRealClock(true);
  m_driver->SetIdle([] { korvex::sim::PumpMessages(); });
  korvex::sim::SetUiDriver(m_driver.get());
  ShowProgress();
  std::string error;
  m_offline = options.offline;
  if (m_offline) {
    m_out << "Offline (\"--offline\"): no online store; the online commands are refused.\n";
  } else if (!m_server->Start(korvex::sim::DataFolder(), m_out, &error)) {
    return Fail(error);
  }
  InstallDocumentWindows(m_console, m_offline);
  m_module = korvex::sim::LoadModule("libpaperdeck.so", &error);
  if (m_module == nullptr) return Fail("cannot load the module: " + error);
  // The embedded store takes the record of a cancelled subscription in the
  // table the module sends it to.
  if (m_server->Server() != nullptr) {
    m_server->Server()->AddFeedbackTable(DocManUtil::GetCancelRequestTableId().c_str(),
                                         DocManUtil::GetCancelRequestAppToken().c_str());
  }
  korvex::sim::CreateMainFrame();
  InstallScanApp();
  if (options.demo) {
    std::filesystem::path demo = korvex::sim::DataFolder() / "Demo Company.kxc";
    // Calls the company handler directly with ready-made words, so the blank in the file name
    // needs no quoting. A missing file gives "company", "new", the path and "--demo"; an existing
    // one gives "company", "open" and the path.
    std::vector<std::string> args = {"company", std::filesystem::exists(demo) ? "open" : "new", demo.string()};
    if (args[1] == "new") args.push_back("--demo");
    if (!CmdCompany(args)) return false;
  }
  return true;
}

// The addresses the host's browser would open, as lines of the shell's
// output; on a terminal also the busy animation and the working display, as
// one line updated in place.  Their events come from the internet client's
// thread as well.  A Ctrl-C while no prompt is read presses the busy
// animation's stop button, or else the working display's cancel button.
void Shell::ShowProgress() {
  Console* console = &m_console;
  korvex::sim::SetCommandObserver([console](const korvex::sim::ExecutedCommand& c) {
    if (!c.address.empty()) console->PrintLine("  [browser] would open " + HideSignInCookies(c.address));
  });
  // False means that neither display was there to take the key press.
  m_console.SetInterruptHandler([] {
    if (korvex::sim::PressAnimationStop()) return true;
    if (!korvex::sim::CurrentWorkingDisplay().shown) return false;
    korvex::sim::PressWorkingCancel();
    return true;
  });
  korvex::sim::SetAnimationObserver([console](const korvex::sim::AnimationEvent& e) {
    using Kind = korvex::sim::AnimationEvent::Kind;
    if (e.kind == Kind::kPhase || e.kind == Kind::kStatusText) console->Progress("  [" + e.text + "]");
    if (e.kind == Kind::kStopPressed) console->Progress("  [stopped]");
    if (e.kind == Kind::kFinished) console->EndProgress();
  });
  korvex::sim::SetWorkingObserver([console](const korvex::sim::WorkingDisplayState& state) {
    if (state.shown) {
      console->Progress("  [" + state.title + " " + std::to_string(state.percent) + "%]");
    } else {
      console->EndProgress();
    }
  });
}

// A failed command does not end the session: the lines after it still run, and the failure is only
// remembered for the exit status.
int Shell::Run() {
  bool failed = false;
  std::string line;
  if (m_interactive) m_out << "kxhost: type \"help\" for the commands; Ctrl-D or \"quit\" ends the session.\n";
  // While a person thinks, the host's message loop keeps turning, so that
  // its timers (such as the ticket refresh) fire on time.
  auto idle = [] {
    korvex::sim::PumpMessages();
    return true;
  };
  while (!m_quit && !m_console.QuitRequested()) {
    Console::Read read = m_console.ReadLine("kx> ", line, idle);
    if (read == Console::Read::kEnd) break;
    if (read != Console::Read::kLine) continue;  // Ctrl-C: the line is dropped
    // Set before the command runs, so that errors name the command's own line even when it reads
    // further lines as answers.
    m_console.SetCommandLine(m_console.LineNumber());
    std::size_t first = line.find_first_not_of(" \t");
    // In a script, indented lines are answers for the command above them, so one that arrives here
    // was left over and fails instead of running as a command. Blank lines and indented "#"
    // comments pass, and at a terminal leading blanks do not matter.
    if (!m_interactive && first != std::string::npos && first > 0 && line[first] != '#') {
      Fail("this indented line answers no form or question of the command above it");
      failed = true;
      continue;
    }
    // Lets timers that came due while the line was read fire before the command looks at the
    // host's state.
    korvex::sim::PumpMessages();
    bool ok = Execute(line);
    // A form or question can fail although the command itself reports success, so the driver is
    // asked as well.
    if (m_driver->TakeFailure()) ok = false;
    if (!ok) failed = true;
    korvex::sim::PumpMessages();
    korvex::sim::DriveModelessForms();
    // Asked again, because the messages and forms handled since the first check can fail too.
    if (m_driver->TakeFailure()) failed = true;
    m_console.EndProgress();
  }
  Stop();
  if (m_interactive) m_out << "Goodbye.\n" << std::flush;
  return (failed && !m_interactive) ? 1 : 0;
}

// The documents go before their company file, and the file before the module. Clearing m_module
// makes a second call return at once, such as the destructor's after Run's. With no module loaded
// nothing here runs, and the destructor's own LetDocumentsGo covers that case.
void Shell::Stop() {
  if (m_module == nullptr) return;
  LetDocumentsGo();
  if (korvex::sim::IsCompanyFileOpen()) korvex::sim::CloseCompanyFile();
  korvex::sim::StopModule(m_module);
  m_module = nullptr;
}

bool Shell::Execute(const std::string& line) {
  std::vector<std::string> words;
  if (!SplitCommandLine(line, words)) return Fail("a quote is not closed: " + line);
  // The index is valid even for the empty word that "" gives, since a std::string ends in a null
  // character; that word then fails as an unknown command.
  if (words.empty() || words[0][0] == '#') return true;
  auto it = m_commands.find(words[0]);
  if (it == m_commands.end()) return Fail("unknown command \"" + words[0] + "\" (type \"help\")");
  // The flag is tested before the handler runs. The commands signout and status are registered
  // without it, so they also work offline.
  if (it->second.online && m_offline) {
    return Fail(words[0] + ": kxhost runs offline (\"--offline\"): there is no online store");
  }
  return it->second.run(words);
}

// The order of these calls is the order in which help lists the commands, so each group's call
// stands where its commands should appear.
void Shell::RegisterCommands() {
  // Wraps a member function as the callable Register stores. Capturing this is sound because the
  // shell owns the table and cannot be copied.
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
  RegisterMaintenanceCommands();
  RegisterDocumentCommands();
  RegisterMigrationCommands();
  Register("ini", "ini debug KEY VALUE | ini data SECTION KEY VALUE",
           "writes a key of the host's debug INI file (section \"debugging\") or data INI file", bind(&Shell::CmdIni));
  Register("answer", "answer ID CHOICE",
           "answers question ID with CHOICE whenever it is asked later (for scripts: \"answer 19204 35\")",
           bind(&Shell::CmdAnswer));
  Register("signin", "signin [USER --password-file FILE]",
           "signs in to the online store: through the sign-in form, or with the password in a file",
           bind(&Shell::CmdSignIn), true);
  Register("signout", "signout", "signs out of the online store", bind(&Shell::CmdSignOut));
  Register("status", "status", "shows the sign-in state and the company file's online store", bind(&Shell::CmdStatus));
  Register("associate", "associate", "binds the company file to an online store", bind(&Shell::CmdAssociate), true);
  Register("usage", "usage", "shows the online storage used", bind(&Shell::CmdUsage), true);
  Register("roles", "roles", "shows the signed-in user's rights per area", bind(&Shell::CmdRoles), true);
  Register("recommend", "recommend",
           "shows the storage recommendation: the store's counts of documents and of those shared in the last 90 "
           "days, and the texts of the recommended and the other option",
           bind(&Shell::CmdRecommend), true);
  RegisterScannerCommands();
  Register("run", "run \"kxw:NAME[?KEY=VALUE&...]\"",
           "runs a host command as a link does, with its arguments URI-encoded (run \"kxw:docman_logout\")",
           bind(&Shell::CmdRun));
  Register("commands", "commands", "lists the host commands registered in the host's command map",
           bind(&Shell::CmdCommands));
  Register("iconbar", "iconbar", "shows the buttons of the host's icon bar and the commands they run",
           bind(&Shell::CmdIconBar));
  Register("press", "press BUTTON", "presses a button of the icon bar (press Docs)", bind(&Shell::CmdPress));
  Register("usage-events", "usage-events", "lists the usage events the host's tracker has recorded",
           bind(&Shell::CmdUsageEvents));
  RegisterWindowCommands();
  Register("log", "log [N]", "shows the last N entries of the host log (10)", bind(&Shell::CmdLog));
}

// Fits 80 columns: a usage that does not fit its column, or that has
// alternatives, stands on lines of its own, with the help under it.
bool Shell::CmdHelp(const std::vector<std::string>&) {
  constexpr std::size_t kColumn = 24, kWidth = 80;
  for (const std::string& name : m_order) {
    const Command& c = m_commands[name];
    std::vector<std::string> usages;
    // Cuts the usage at each " | " and skips its three characters; the usage of "company" gives
    // three parts, for new, open and close.
    for (std::size_t from = 0;;) {
      std::size_t bar = c.usage.find(" | ", from);
      usages.push_back(c.usage.substr(from, bar == std::string::npos ? std::string::npos : bar - from));
      if (bar == std::string::npos) break;
      from = bar + 3;
    }
    // Starting with one empty line makes help[0] exist even when the help text is empty.
    std::vector<std::string> help(1);
    std::istringstream words(c.help);
    for (std::string word; words >> word;) {
      // A help line holds up to 56 characters, 80 less the column of 24. The empty test keeps a
      // longer word from leaving a blank line before it.
      if (!help.back().empty() && kColumn + help.back().size() + 1 + word.size() > kWidth) help.emplace_back();
      help.back() += (help.back().empty() ? "" : " ") + word;
    }
    std::size_t next = 0;
    for (std::size_t i = 0; i < usages.size(); ++i) {
      std::string text = "  " + usages[i];
      // Usage and help share a line only when two blanks or more fit between them, so the usage
      // may have up to 20 characters: "  quit" is 6 long and gets 18 blanks. Otherwise next stays
      // 0 and the loop below prints all the help.
      if (usages.size() == 1 && text.size() + 2 <= kColumn) {
        text += std::string(kColumn - text.size(), ' ') + help[next++];
      }
      m_out << text << "\n";
    }
    for (; next < help.size(); ++next) m_out << std::string(kColumn, ' ') << help[next] << "\n";
  }
  return true;
}

bool Shell::CmdAnswer(const std::vector<std::string>& args) {
  char* end = nullptr;
  long id = args.size() == 3 ? std::strtol(args[1].c_str(), &end, 10) : 0;
  // The whole word must be a number: strtol stops at the "x" of "12x", and at the start of an
  // empty word, and both are refused. An ID runs from 1 to 65535.
  bool good = args.size() == 3 && end != args[1].c_str() && *end == 0 && id > 0 && id < 65536;
  long choice = good ? std::strtol(args[2].c_str(), &end, 10) : 0;
  // With a wrong number of words good is already false, and the && stops before args[2] is
  // touched. A choice may be negative but must fit 32 bits, so the cast below loses nothing.
  good = good && end != args[2].c_str() && *end == 0 && choice >= INT32_MIN && choice <= INT32_MAX;
  if (!good) return Fail("usage: answer ID CHOICE (two numbers, such as \"answer 19204 35\")");
  m_driver->PrepareAnswer(static_cast<int>(id), static_cast<int>(choice), m_console.CommandLine());
  return true;
}

}  // namespace kxshell
