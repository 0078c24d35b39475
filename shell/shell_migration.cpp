// The shell's commands of giving up the online store: the migration of
// every online document to local storage, removing all attachments,
// cancelling the online store, and the host's backup of the company file
// (which pauses a migration run, as the host's notification does).
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "host/docprefslib.h"
#include "host/platform.h"
#include "host/sim.h"
#include "maintenance/migrationstatusrecord.h"
#include "online/docmanutil.h"
#include "paperdeck/docmanbulkdownload.h"
#include "shell/console.h"
#include "shell/migrationprogress.h"
#include "shell/shell.h"

namespace kxshell {
namespace {

namespace sim = korvex::sim;

// A preference that cannot be read gives "(none)", which matches none of the states compared
// below. MigrationRunning then says no, and Outcome reports "No migration (state (none)).".
std::string Preference(const char* name) {
  Util::TString value;
  if (DBPreferences::GetCompanyDBPreference(name, value).Failed()) return "(none)";
  return value.c_str();
}

std::string Bytes(std::int64_t bytes) {
  char text[64] = {};
  // The plain count stands in when the formatting call returns null, so the caller gets a text
  // either way.
  if (StrFormatByteSize64A(bytes, text, sizeof text) == nullptr) return std::to_string(bytes) + " bytes";
  return text;
}

// True while a migration run is going on: its state is "Start" and its
// session is open.
bool MigrationRunning() {
  // The stored state alone is not enough: it can still read "Start" while no session is open, and
  // such a run is not going on.
  return Preference("KADMigrationState") == "Start" && !DocManBulkDownload::GetInstance()->IsMigrationPaused();
}

std::string Outcome() {
  std::string state = Preference("KADMigrationState");
  if (state == "Finished") return "Migration finished: the company file's documents are in local storage.";
  if (state == "Error")
    return "Migration ended with errors: the files that failed stay online; \"migrate\" tries them again.";
  if (state == "Paused") return "Migration paused; \"migrate\" resumes it.";
  // With "Start" still stored but the session closed, MigrationRunning is false, so the run is
  // described as not started rather than as running.
  if (state == "Start") return "Migration did not start; \"migrate\" tries again.";
  return "No migration (state " + state + ").";
}

}  // namespace

// Turns one progress notification into one line of text, such as "  [migrate] 3 of 10 files, ...".
// The failed count and the current file are added only when there is something to tell. On a
// terminal the line goes to the console's progress display; elsewhere it is printed as an ordinary
// line, but only when the counts have changed.
void MigrationProgress::OnNotify(const CNotifyDocManMigrationProgressChange* change) {
  const DocManProgressData& p = change->Progress();
  std::string text = "  [migrate] " + std::to_string(p.GetCountOfFilesDownloaded()) + " of " +
                     std::to_string(p.GetTotalFiles()) + " files, " + Bytes(p.GetBytesDownloaded()) + " of " +
                     Bytes(p.GetTotalSizeOfDownloadInBytes());
  if (p.GetTotalFilesFailed() > 0) text += ", " + std::to_string(p.GetTotalFilesFailed()) + " failed";
  std::string current = DocManBulkDownload::GetInstance()->GetCurrentFileName().c_str();
  if (!current.empty()) text += "; now " + current;
  if (m_console.IsTerminal()) {
    m_console.Progress(text);
    return;
  }
  // In a script, one line for each file done.
  if (p.GetCountOfFilesDownloaded() == m_shownDone && p.GetTotalFiles() == m_shownTotal) return;
  // Both numbers are remembered, so a notification that only moves the byte count prints nothing.
  // Going from 3 of 10 to 4 of 10 prints a line, and so does a change of the total to 12.
  m_shownDone = p.GetCountOfFilesDownloaded();
  m_shownTotal = p.GetTotalFiles();
  m_console.PrintLine(text);
}

void Shell::RegisterMigrationCommands() {
  // Wraps a member function pointer in a callable with the signature that Register takes. The
  // pointer is captured by value because the parameter is gone once bind returns; the shell itself
  // is captured by address and must outlive its commands.
  auto bind = [this](bool (Shell::*fn)(const std::vector<std::string>&)) {
    return [this, fn](const std::vector<std::string>& a) { return (this->*fn)(a); };
  };
  Register("migrate", "migrate [start] | migrate pause | migrate status",
           "moves every online document of the company file to local storage, with its row, as "
           "\"kxw:docman_downloadall\" does: starts or resumes the run and shows its progress until it ends (Ctrl-C "
           "pauses it); \"start\" lets it run on while the shell waits for commands; \"pause\" pauses it; "
           "\"status\" shows its state and its status record as stored",
           bind(&Shell::CmdMigrate), true);
  Register("remove-all", "remove-all [--tech-support]",
           "removes every attachment link of the company file and gives up its online store, once confirmed "
           "(form 10050); --tech-support skips the online checks",
           bind(&Shell::CmdRemoveAll));
  Register("cancel-store", "cancel-store",
           "the cancel form after a migration: sends the cancellation of the online subscription and gives up "
           "the online store",
           bind(&Shell::CmdCancelStore), true);
  Register("backup", "backup [FILE]",
           "the host backs up the company file to FILE (beside it by default), telling the module first",
           bind(&Shell::CmdBackup));
}

// Keeps the shell inside the host's message loop until the run is over. The shell has to turn the
// loop itself here, as it reads no commands meanwhile.
void Shell::FollowMigration() {
  // The interrupt handler holds its own share of the flag, so the flag stays valid as long as the
  // handler does, even after this function has returned. It is atomic because the interrupt may
  // arrive while the loop is reading it.
  auto pause = std::make_shared<std::atomic<bool>>(false);
  // The handler only sets the flag. The pause itself is made in the loop below, between two turns
  // of the message loop, and not in the middle of whatever was interrupted.
  m_console.SetInterruptHandler([pause] {
    *pause = true;
    return true;
  });
  // Waiting for the pending messages as well lets those still queued when the state changes be
  // handled before the outcome is printed.
  while (MigrationRunning() || sim::PendingAppMessages() > 0) {
    if (*pause) {
      DocManBulkDownload::GetInstance()->PauseMigration(true);
      *pause = false;
    }
    // Each turn is short, so a pause request is seen soon, and open modeless forms get their turn
    // in between.
    sim::RunMessageLoopFor(50);
    sim::DriveModelessForms();
  }
  m_console.EndProgress();
  ShowProgress();
}

// Without a second word the run is started or resumed and followed to its end; "start" leaves it
// to go on by itself. "pause" and "status" return early and start nothing. All forms need an open
// company file.
bool Shell::CmdMigrate(const std::vector<std::string>& args) {
  const std::string what = args.size() > 1 ? args[1] : "";
  if (args.size() > 2 || (what != "" && what != "start" && what != "pause" && what != "status")) {
    return Fail("usage: migrate [start] | migrate pause | migrate status");
  }
  if (!RequireCompany()) return false;
  if (what == "status") {
    m_out << "State:                " << Preference("KADMigrationState") << "\n"
          << "Storage choice:       " << Preference("KADRecommendationChoice") << "\n"
          << "Time run (seconds):   " << Preference("DocMigrationTime") << "\n"
          << "Files and bytes:      " << Preference("DocMigrationFileSizeAndCount") << "\n"
          << "Running:              " << (MigrationRunning() ? "yes" : "no") << "\n";
    Util::TString record = MigrationStatusRecord::ReadChunks();
    if (record.IsEmpty()) {
      m_out << "Status record:        none\n";
    } else {
      m_out << "Status record:\n" << record.c_str();
      // Reading the last character is valid because the empty record was handled above. The line
      // break is added only if the record does not end with one.
      if (record.GetAt(record.GetLength() - 1) != '\n') m_out << "\n";
    }
    return true;
  }
  if (what == "pause") {
    // Pausing when nothing runs is not an error, so a script may call it at any time.
    if (!MigrationRunning()) {
      m_out << "No migration run is going on.\n";
      return true;
    }
    DocManBulkDownload::GetInstance()->PauseMigration(true);
    // Lets the messages queued by the pause be handled before Outcome reads the stored state.
    sim::PumpMessages();
    m_out << Outcome() << "\n";
    return true;
  }
  // The same host command starts a new run and resumes a paused one; the shell does not tell them
  // apart.
  std::int32_t result = sim::RunCommand("kxw:docman_downloadall");
  if (result != 0) {
    sim::PumpMessages();
    char code[16];
    // The cast shows a negative result as its 32-bit pattern: -2147467259 prints as 0x80004005.
    // That takes 10 characters and the terminator, which fits the 16 bytes.
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(result));
    return Fail(std::string("the migration did not start (") + code + ")");
  }
  if (what == "start") {
    // The run may already have ended by the time the command returns, and then its outcome is told
    // instead.
    m_out << (MigrationRunning() ? "Migration running; the shell goes on meanwhile." : Outcome()) << "\n";
    return true;
  }
  FollowMigration();
  m_out << Outcome() << "\n";
  // Only a state that still reads "Start" counts as failure here. A run that the user paused
  // returns true, since that is an outcome he asked for.
  return Preference("KADMigrationState") != "Start";
}

bool Shell::CmdRemoveAll(const std::vector<std::string>& args) {
  bool techSupport = args.size() == 2 && args[1] == "--tech-support";
  // One check refuses both a surplus of words and a single word that is not the option, so a
  // mistyped option never starts the removal.
  if (args.size() > 2 || (args.size() == 2 && !techSupport)) return Fail("usage: remove-all [--tech-support]");
  if (!RequireCompany()) return false;
  std::int32_t result = sim::RunCommand(techSupport ? "kxw:docman_remove_all_attachments_tech_support"
                                                    : "kxw:docman_remove_all_attachments");
  if (result != 0) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(result));
    return Fail(std::string("the attachments were not removed (") + code + ")");
  }
  m_out << "All attachments removed; the company file no longer uses its online store.\n";
  return true;
}

bool Shell::CmdCancelStore(const std::vector<std::string>& args) {
  if (args.size() != 1) return Fail("usage: cancel-store");
  if (!RequireCompany()) return false;
  // The form gives nothing back to the shell, so true means that it was shown, not that the
  // subscription was cancelled.
  DocManUtil::ShowCancelSubscriptionWindow();
  return true;
}

bool Shell::CmdBackup(const std::vector<std::string>& args) {
  if (args.size() > 2) return Fail("usage: backup [FILE]");
  if (!RequireCompany()) return false;
  std::filesystem::path to;
  if (args.size() == 2) {
    to = args[1];
  } else {
    std::filesystem::path company = sim::CompanyFilePath();
    // The empty path forces the first pass; after that the number rises until a name is free. For
    // "Acme.kxc" the first try is "Acme backup 1.kxc" in the same folder, then "Acme backup
    // 2.kxc". A FILE given by the user is taken as it is, without this search.
    for (int n = 1; to.empty() || std::filesystem::exists(to); ++n) {
      to = company.parent_path() / (company.stem().string() + " backup " + std::to_string(n) + ".kxc");
    }
  }
  std::string error;
  if (!sim::BackupCompanyFile(to, &error)) return Fail("backup: " + error);
  // Messages queued during the backup are handled before the command reports its success.
  sim::PumpMessages();
  m_out << "Backed up the company file to " << to.string() << ".\n";
  return true;
}

}  // namespace kxshell
