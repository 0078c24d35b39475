// A migration killed at any step resumes to the same end.  A child process
// (this test program, running the test MigrationChild.Run) runs the
// migration of five documents and is killed with SIGKILL right after the
// n-th step of one kind (a fetch written, a file changed, a row written, a
// preference written); a new child process resumes the migration; then every
// online document must be local exactly once, with exactly one row, and the
// migration "Finished".  n runs from 1 until a run ends before its n-th step.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "host/docprefslib.h"
#include "host/sim.h"
#include "online/docmanutil.h"
#include "paperdeck/docmanbulkdownload.h"
#include "tests/maintenance/migrationfixture.h"

extern char** environ;

namespace kxtest {
namespace {

namespace sim = korvex::sim;

const char kChildCompany[] = "KX_MIGRATION_CHILD_COMPANY";
const char kChildData[] = "KX_MIGRATION_CHILD_DATA";
const char kChildCa[] = "KX_MIGRATION_CHILD_CA";
const char kChildTicket[] = "KX_MIGRATION_CHILD_TICKET";
const char kChildSeam[] = "KX_MIGRATION_CHILD_SEAM";
const char kChildKillAt[] = "KX_MIGRATION_CHILD_KILL_AT";

// Answers as a user who only wants the migration to go on: the company
// file's store is the one it used before (question 19204), forms are left
// by Escape (the cancel form keeps the online store), other messages get
// their default answer.
class PatientUser : public sim::UiDriver {
 public:
  int AnswerMessage(const sim::ShownMessage& message) override { return message.templateId == 19204 ? 35 : 0; }
  void RunModalForm(sim::FormView& form) override { form.PressEscape(); }
};

// The child's part: runs (or resumes) the migration of the company file it
// is given and turns the host's loop until the run has ended; with a seam
// and a count, kills itself right after that many steps of that kind.
TEST(MigrationChild, Run) {
  const char* company = std::getenv(kChildCompany);
  if (company == nullptr) GTEST_SKIP() << "runs only as the child of a migration kill test";
  sim::SetDataFolder(std::getenv(kChildData));
  sim::SetExtraCaFile(std::getenv(kChildCa));
  std::string error;
  ASSERT_TRUE(sim::OpenCompanyFile(company, &error)) << error;
  ASSERT_NE(sim::LoadModule("libpaperdeck.so", &error), nullptr) << error;
  PatientUser user;
  sim::SetUiDriver(&user);
  sim::UseRealClock(true);
  DocManUtil::s_ticket = std::getenv(kChildTicket);

  const int seam = std::atoi(std::getenv(kChildSeam));
  const int killAt = std::atoi(std::getenv(kChildKillAt));
  if (killAt > 0) {
    auto count = std::make_shared<std::atomic<int>>(0);
    sim::SetSeamObserver([count, seam, killAt](sim::Seam passed) {
      if (static_cast<int>(passed) == seam && ++*count == killAt) ::kill(::getpid(), SIGKILL);
    });
  }
  ASSERT_EQ(sim::RunCommand("kxw:docman_downloadall"), 0);
  DocManBulkDownload* migration = DocManBulkDownload::GetInstance();
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (;;) {
    ASSERT_LT(std::chrono::steady_clock::now(), until) << "the migration did not end";
    sim::RunMessageLoopFor(10);
    Util::TString state;
    DBPreferences::GetCompanyDBPreference("KADMigrationState", state);
    bool running = state == "Start" && !migration->IsMigrationPaused();
    if (!running && sim::PendingAppMessages() == 0) break;
  }
  sim::SetSeamObserver(nullptr);
  sim::CloseCompanyFile();
  sim::SetUiDriver(nullptr);
}

class MigrationKill : public MigrationTest, public ::testing::WithParamInterface<sim::Seam> {
 protected:
  void SetUp() override {
    MigrationTest::SetUp();
    if (HasFatalFailure()) return;
    AddDocument("inbox.pdf", "inbox bytes");
    AddDocument("invoice.pdf", "invoice bytes", Target::kTransaction, 0);
    AddDocument("second.pdf", "second bytes", Target::kTransaction, 0);
    AddDocument("customer.txt", "name bytes", Target::kName, 0);
    AddDocument("item.png", "item bytes", Target::kItem, 0);
    // The children open the company file; here it is the pristine copy.
    sim::CloseCompanyFile();
  }

  // Runs a child on `company`; returns its wait status.
  int RunChild(const std::filesystem::path& company, int killAt) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    env.push_back(std::string(kChildCompany) + "=" + company.string());
    env.push_back(std::string(kChildData) + "=" + sim::DataFolder().string());
    env.push_back(std::string(kChildCa) + "=" + CaFile().string());
    env.push_back(std::string(kChildTicket) + "=" + Server().IssueTicket(kDemoUser));
    env.push_back(std::string(kChildSeam) + "=" + std::to_string(static_cast<int>(GetParam())));
    env.push_back(std::string(kChildKillAt) + "=" + std::to_string(killAt));
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=MigrationChild.Run";
    char* argv[] = {program.data(), filter.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0) {
      ADD_FAILURE() << "the child cannot be started";
      return -1;
    }
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > until) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        ADD_FAILURE() << "the child did not end";
        return -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return status;
  }
};

TEST_P(MigrationKill, AtEveryStepResumesInANewProcessToEachDocumentOnce) {
  int kills = 0;
  for (int killAt = 1; killAt < 200; ++killAt) {
    SCOPED_TRACE("killed after step " + std::to_string(killAt));
    TempDir folder;
    std::filesystem::path company = folder.path() / "Demo Company.kxc";
    std::filesystem::copy_file(m_companyPath, company);
    int status = RunChild(company, killAt);
    ASSERT_NE(status, -1);
    bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    if (!killed) {
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the run failed, status " << status;
    } else {
      ++kills;
      status = RunChild(company, 0);
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the resumed run failed, status " << status;
    }
    std::string error;
    ASSERT_TRUE(sim::OpenCompanyFile(company, &error)) << error;
    EXPECT_EQ(State(), "Finished");
    ExpectEveryDocumentLocalOnce();
    sim::CloseCompanyFile();
    if (!killed || HasFailure()) break;
  }
  EXPECT_GT(kills, 1);
  // The fixture's company file is open again for its tear-down.
  std::string error;
  ASSERT_TRUE(sim::OpenCompanyFile(m_companyPath, &error)) << error;
}

INSTANTIATE_TEST_SUITE_P(Steps, MigrationKill,
                         ::testing::Values(sim::Seam::kDownloadCompleted, sim::Seam::kFileOperation,
                                           sim::Seam::kAttachedDocWrite, sim::Seam::kPreferenceWrite),
                         [](const ::testing::TestParamInfo<sim::Seam>& info) {
                           switch (info.param) {
                             case sim::Seam::kDownloadCompleted:
                               return std::string("AfterEachFetch");
                             case sim::Seam::kFileOperation:
                               return std::string("AfterEachFileOperation");
                             case sim::Seam::kAttachedDocWrite:
                               return std::string("AfterEachRowWrite");
                             case sim::Seam::kPreferenceWrite:
                               return std::string("AfterEachPreferenceWrite");
                           }
                           return std::string("Unknown");
                         });

}  // namespace
}  // namespace kxtest
