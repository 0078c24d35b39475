// The host shell: a small host program that loads the module the way the
// host does and lets a person, or a script, drive it with commands.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <vector>

class AttachmentContext;
#include "host/platform.h"
class AttachmentRecord;

namespace kxshell {

class Console;
class EmbeddedServer;
class MigrationProgress;
class TerminalUiDriver;

struct Options {
  std::string dataDir;     // the host's data folder; empty: the per-user default
  std::string scriptFile;  // commands from this file; empty: standard input
  bool demo = false;       // open (making it first when needed) the demo company file
  bool offline = false;    // no online store at all
  bool help = false;       // show the usage and do nothing else
};

// Parses the program's arguments; false with `error` set on a bad one.
bool ParseOptions(int argc, char** argv, Options& options, std::string& error);
// The program's usage: its options, each explained.
std::string UsageText();

class Shell {
 public:
  // The shell reads its lines from `console` and writes to its streams.
  explicit Shell(Console& console);
  ~Shell();
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  // Sets up the host (data folder, module) as the options say; false when it
  // cannot start.
  bool Start(const Options& options);
  // Reads and runs commands until the input ends, "quit", or a second
  // Ctrl-C.  Returns the program's exit status: 0, or 1 when a command
  // failed while reading a script.
  int Run();
  // Runs one command line; false when it failed.
  bool Execute(const std::string& line);
  // Ends the host as the host ends: the open company file is closed and the
  // module terminated.  Run does it when the input ends; later calls do
  // nothing.
  void Stop();

 private:
  struct Command {
    std::string usage;  // alternatives apart by " | "
    std::string help;
    std::function<bool(const std::vector<std::string>&)> run;
    bool online = false;  // needs the online store: refused when kxhost runs offline
  };
  void Register(const std::string& name, const std::string& usage, const std::string& help,
                std::function<bool(const std::vector<std::string>&)> run, bool online = false);
  void RegisterCommands();
  bool Fail(const std::string& message);
  void ShowProgress();

  bool CmdHelp(const std::vector<std::string>& args);
  bool CmdAnswer(const std::vector<std::string>& args);
  bool CmdCompany(const std::vector<std::string>& args);
  bool CmdNames(const std::vector<std::string>& args);
  bool CmdItems(const std::vector<std::string>& args);
  bool CmdAccounts(const std::vector<std::string>& args);
  bool CmdTxns(const std::vector<std::string>& args);
  bool CmdDocs(const std::vector<std::string>& args);
  bool CmdIni(const std::vector<std::string>& args);
  bool CmdLog(const std::vector<std::string>& args);
  bool CmdSignIn(const std::vector<std::string>& args);
  bool CmdSignOut(const std::vector<std::string>& args);
  bool CmdStatus(const std::vector<std::string>& args);
  bool CmdAssociate(const std::vector<std::string>& args);
  bool CmdUsage(const std::vector<std::string>& args);
  bool CmdRoles(const std::vector<std::string>& args);
  void RegisterContextCommands();
  bool ContextArguments(const std::vector<std::string>& args, std::size_t first,
                        std::unique_ptr<AttachmentContext>& context, std::size_t& taken);
  bool CmdContext(const std::vector<std::string>& args);
  bool CmdLocal(const std::vector<std::string>& args);
  bool CmdDelete(const std::vector<std::string>& args);
  bool CmdMerge(const std::vector<std::string>& args);
  bool CmdRecommend(const std::vector<std::string>& args);
  bool CmdRun(const std::vector<std::string>& args);
  bool CmdCommands(const std::vector<std::string>& args);
  bool CmdIconBar(const std::vector<std::string>& args);
  bool CmdPress(const std::vector<std::string>& args);
  bool CmdUsageEvents(const std::vector<std::string>& args);
  // The host's windows (shell_windows.cpp): listing them, turning to one,
  // the attach dialog, and the host commands that open document windows.
  void RegisterWindowCommands();
  bool CmdWindows(const std::vector<std::string>& args);
  bool CmdWindow(const std::vector<std::string>& args);
  bool ShowAttachDialog(const std::vector<std::string>& args);
  bool RunWindowCommand(const std::string& command);
  // Gives the document window in front a turn at the user's lines.
  void TurnToFrontWindow();
  // What the host does when a company file closes: its document windows
  // are closed and the document lists let go.
  void LetDocumentsGo();
  // Condensing and the accountant's-copy import (shell_maintenance.cpp).
  void RegisterMaintenanceCommands();
  void RegisterDocumentCommands();
  // The migration to local storage, removing all attachments, cancelling
  // the online store and backing up the company file (shell_migration.cpp).
  void RegisterMigrationCommands();
  bool CmdMigrate(const std::vector<std::string>& args);
  bool CmdRemoveAll(const std::vector<std::string>& args);
  bool CmdCancelStore(const std::vector<std::string>& args);
  bool CmdBackup(const std::vector<std::string>& args);
  // Turns the host's loop while a migration run is going on; a Ctrl-C
  // pauses it.
  void FollowMigration();
  AttachmentRecord* DocumentArgument(const std::vector<std::string>& args, const char* usage);
  bool CmdAttach(const std::vector<std::string>& args);
  bool CmdStorage(const std::vector<std::string>& args);
  bool CmdDocCenter(const std::vector<std::string>& args);
  bool CmdAttached(const std::vector<std::string>& args);
  bool CmdInbox(const std::vector<std::string>& args);
  bool CmdOpen(const std::vector<std::string>& args);
  bool CmdOpener(const std::vector<std::string>& args);
  bool CmdSave(const std::vector<std::string>& args);
  bool CmdDetach(const std::vector<std::string>& args);
  bool CmdRemove(const std::vector<std::string>& args);
  bool CmdFileInbox(const std::vector<std::string>& args);
  bool CmdSync(const std::vector<std::string>& args);
  void RegisterScannerCommands();
  // Tells the host where the scan application of the build is installed.
  void InstallScanApp();
  bool CmdScan(const std::vector<std::string>& args);
  bool CmdInboxWindow(const std::vector<std::string>& args);
  bool CmdLanding(const std::vector<std::string>& args);
  bool CmdSurvey(const std::vector<std::string>& args);
  bool RequireCompany();
  // The host's constrictors and the menu sections that depend on them.
  void ShowConstrictors();

  Console& m_console;
  std::ostream& m_out;
  std::ostream& m_err;
  bool m_interactive;
  bool m_offline = false;
  bool m_quit = false;
  std::unique_ptr<TerminalUiDriver> m_driver;
  std::unique_ptr<EmbeddedServer> m_server;
  std::unique_ptr<MigrationProgress> m_migrationProgress;
  HINSTANCE m_module = nullptr;
  std::map<std::string, Command> m_commands;
  std::vector<std::string> m_order;
};

// Runs `line` ("kxw:NAME?ARGS") through the host and tells how it went: an
// empty text when the command ran and answered a result that is no failure,
// otherwise why not.
std::string RunHostCommand(const std::string& line, std::int32_t& result);
// Runs the host command `command` (no arguments) when the module has added
// it, as the host runs the module's follow-up of its own maintenance (a
// merge, a condense, an accountant's-copy import); false when it has not.
bool RunIfRegistered(const std::string& command);

// A result code as the host writes it: "0x" and its 32 bits in upper-case
// hexadecimal ("0x80004005").
std::string Hex(std::int32_t code);

// `address` with the values of the online store's sign-in cookies and of the
// application token hidden.
std::string HideSignInCookies(const std::string& address);

// Runs `line` ("kxw:NAME?ARGS") through the host and tells how it went: an
// empty text when the command ran and answered a result that is no failure,
// otherwise why not; `result` is the command's answer.
std::string RunHostCommand(const std::string& line, std::int32_t& result);

// Splits a command line into words; double quotes group words and \" is a
// quote inside them.  A word that starts with an unquoted "~" has it
// expanded as a shell would (ExpandTilde).  False when a quote is not closed.
bool SplitCommandLine(const std::string& line, std::vector<std::string>& words);

// `word` with a leading "~" or "~/..." made the home folder, "~NAME" or
// "~NAME/..." that user's home folder; any other word as it is.
std::string ExpandTilde(const std::string& word);

}  // namespace kxshell
