// The shell's commands of the feature's periphery: a scan handed to the scan
// application whose pages come back as documents of an object, the window
// that collects files for the online Inbox, and the two pages of the
// maker's web services, the sign-up landing page and the satisfaction
// survey.
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "host/sim.h"
#include "online/docmanutil.h"
#include "paperdeck/attachmentcontext.h"
#include "paperdeck/docmancontroller.h"
#include "paperdeck/docmanscanner.h"
#include "shell/shell.h"

namespace kxshell {
namespace {

constexpr const char* kScanAppKey = "Software\\Scanwise\\Korvex Scan Manager";
constexpr const char* kPagesVariable = "KX_SCANAPP_PAGES";
constexpr int kInboxWindowForm = 1400;

// Whether the host's browser was asked to open a page since the runs were
// last cleared.
bool BrowserOpened() {
  // A run counts when the browser command was found and not refused. The list holds earlier runs
  // as well, so a caller clears it before the step it wants to judge; otherwise a page opened by a
  // previous command would pass for a new one.
  for (const korvex::sim::ExecutedCommand& c : korvex::sim::ExecutedCommands()) {
    if (c.command == "kxw:browser" && c.found && !c.refused) return true;
  }
  return false;
}

// Sets an environment variable for the programs this process starts while
// it lives, and puts the old value back.
class ScopedVariable {
 public:
  // The old value is copied into m_old before setenv, because the pointer from getenv may no
  // longer be valid once the variable changes. A variable set to an empty text differs from one
  // not set, which is why m_had is kept apart: the destructor writes the first back and removes
  // the second.
  ScopedVariable(const char* name, const std::string& value) : m_name(name) {
    const char* old = std::getenv(name);
    m_had = old != nullptr;
    if (m_had) m_old = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedVariable() {
    if (m_had) {
      ::setenv(m_name, m_old.c_str(), 1);
    } else {
      ::unsetenv(m_name);
    }
  }
  // A copy would restore the variable a second time, at the end of its own life, so copying is
  // ruled out.
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  // The pointer is kept, not the text, so the name has to outlive the object; a constant such as
  // kPagesVariable does.
  const char* m_name;
  bool m_had = false;
  std::string m_old;
};

}  // namespace

void Shell::RegisterScannerCommands() {
  // Turns a member function into a callable that takes just the arguments. It captures this as a
  // plain pointer, so a registered command must not run after the Shell is gone.
  auto bind = [this](bool (Shell::*fn)(const std::vector<std::string>&)) {
    return [this, fn](const std::vector<std::string>& a) { return (this->*fn)(a); };
  };
  Register("scan", "scan txn|name|item|account N [--pages P] | scan company [--pages P]",
           "hands a scan to the scan application, shows the wait form until it has ended and attaches the "
           "scanned pages (P, 1 unless given) to the object as local documents",
           bind(&Shell::CmdScan));
  Register("inbox-window", "inbox-window",
           "opens the window \"Add to Online Document Inbox\" (\"kxw:docman_addtoinbox\"), whose form takes the "
           "lines that follow: \"click Local Files\" asks for files (their paths on the next line), \"drop 0 "
           "PATH...\" drops files, \"drag NAME=PATH...\" drags virtual files from another program, \"click "
           "Scanner\" scans a page straight into the online Inbox, \"cell 101 ROW 2 TEXT\" gives a file its title, "
           "\"row 101 ROW\" and \"click Delete\" remove a file (after the confirmation), \"enter\" uploads the "
           "files into the online Inbox and \"escape\" closes the window without uploading",
           bind(&Shell::CmdInboxWindow), true);
  Register("landing", "landing",
           "runs \"kxw:docman_activate\": the address of the sign-up landing page that the host's browser would "
           "open, or the message that says why it is not opened",
           bind(&Shell::CmdLanding));
  Register("survey", "survey",
           "asks the survey service whether the company's store may take the satisfaction survey and shows the "
           "address of the survey page the host's browser would open",
           bind(&Shell::CmdSurvey), true);
}

void Shell::InstallScanApp() {
  // The build puts the scan application in a folder of its own beside the
  // folder of the host's programs, as its installer would put it apart.
  std::filesystem::path folder = korvex::sim::ProgramFolder().parent_path() / "scanapp";
  // With the error code, exists reports a failure as false instead of throwing. A folder without
  // the program is passed over quietly, and the registry value is then left as it was.
  std::error_code ec;
  if (!std::filesystem::exists(folder / "ScanApp.exe", ec)) return;
  korvex::sim::SetMachineRegistryValue(kScanAppKey, "InstallPath", folder.string() + "/");
}

bool Shell::CmdScan(const std::vector<std::string>& args) {
  const char* usage = "usage: scan txn|name|item|account N [--pages P] | scan company [--pages P]";
  if (!RequireCompany()) return false;
  std::unique_ptr<AttachmentContext> context;
  std::size_t taken = 0;
  if (!ContextArguments(args, 1, context, taken)) return false;
  // The object's words start at index 1, and taken says how many of them there were. If "txn 12"
  // takes two, rest is 3, and "scan txn 12 --pages 3" has 5 words, which is rest + 2. Without the
  // option the size has to be exactly rest, so stray words end in the usage text.
  std::size_t rest = 1 + taken;
  std::string pages = "1";
  if (args.size() == rest + 2 && args[rest] == "--pages") {
    char* end = nullptr;
    long count = std::strtol(args[rest + 1].c_str(), &end, 10);
    // The empty text needs a test of its own, since strtol leaves end at its terminating zero and
    // *end alone would accept it. "3x" fails on *end, and 0 and 101 fail on the range.
    if (args[rest + 1].empty() || *end != 0 || count < 1 || count > 100) {
      return Fail("scan: --pages takes a number from 1 to 100");
    }
    pages = args[rest + 1];
  } else if (args.size() != rest) {
    return Fail(usage);
  }

  // Display's result is not used here; success is judged by the list of attached documents
  // growing. With 4 rows before and 6 after, rows 4 and 5 are printed as the new ones, which
  // relies on new rows coming at the end of the list.
  const std::size_t rowsBefore = korvex::sim::ListAttachedDocs().size();
  {
    // The block limits the variable to the scan. The context stays owned by the unique_ptr, so the
    // controller is given a plain pointer for the time of Display and null afterwards; without
    // that reset it would keep pointing at an object that is deleted when CmdScan returns.
    ScopedVariable variable(kPagesVariable, pages);
    DocManController::SetCurrentContext(context.get());
    DocManScanner::Display(false, false);
    DocManController::SetCurrentContext(nullptr);
  }
  std::vector<DBAttachedDocStruct> rows = korvex::sim::ListAttachedDocs();
  if (rows.size() <= rowsBefore) return Fail("scan: no scanned page was attached (the messages above say why)");
  m_out << "Attached to " << context->GetSummaryText().c_str() << ":\n";
  for (std::size_t i = rowsBefore; i < rows.size(); ++i) {
    m_out << "  row " << rows[i].attachedDocID << "  " << rows[i].fileName.c_str() << "  \"" << rows[i].title.c_str()
          << "\"\n";
  }
  return true;
}

bool Shell::CmdInboxWindow(const std::vector<std::string>& args) {
  if (args.size() != 1) return Fail("usage: inbox-window");
  if (!RequireCompany()) return false;
  // Counts the open forms that carry the Inbox window's form id; each comparison adds 0 or 1.
  auto windows = [] {
    std::size_t count = 0;
    for (const korvex::sim::FormView& form : korvex::sim::OpenForms()) count += form.FormId() == kInboxWindowForm;
    return count;
  };
  const std::size_t before = windows();
  if (!RunWindowCommand("kxw:docman_addtoinbox")) return false;
  // The host command can run without a failure and still open nothing. The count therefore has to
  // rise, from 0 to 1 for instance, before the command is reported as done.
  if (windows() <= before) return Fail("inbox-window: the window did not open (the message above says why)");
  return true;
}

bool Shell::CmdLanding(const std::vector<std::string>& args) {
  if (args.size() != 1) return Fail("usage: landing");
  // Clearing comes first so that BrowserOpened sees this run alone. RunCommand's own outcome is
  // not consulted: what decides is whether the browser was asked for a page. No company has to be
  // open for this command.
  korvex::sim::ClearExecutedCommands();
  korvex::sim::RunCommand("kxw:docman_activate");
  if (!BrowserOpened()) return Fail("landing: the landing page was not opened (the message above says why)");
  return true;
}

bool Shell::CmdSurvey(const std::vector<std::string>& args) {
  if (args.size() != 1) return Fail("usage: survey");
  if (!RequireCompany()) return false;
  korvex::sim::ClearExecutedCommands();
  DocManUtil::ShowSatisfactionSurvey();
  // Having no survey to show is an ordinary outcome, so it is told as plain output and the command
  // still succeeds, unlike CmdLanding, where an unopened page is a failure.
  if (!BrowserOpened()) {
    m_out << "No survey is offered: the survey service did not say that this company's store is eligible, or the "
             "data INI's DOCMANSURVEYDONTSHOW (section MISC) turns the survey off.\n";
  }
  return true;
}

}  // namespace kxshell
