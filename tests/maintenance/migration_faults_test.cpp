// The migration under faults: a disk that fills up at the copy or at any
// preference write, a rename that fails, fetches that fail in every way the
// server can fail them, and a slow reply.  Nothing is lost and nothing is
// filed twice: the run pauses or ends with its message, and the next runs
// finish with every document local once.
#include <gtest/gtest.h>

#include <chrono>

#include "host/sim.h"
#include "host/winbase.h"
#include "online/docmanutil.h"
#include "paperdeck/docmanbulkdownload.h"
#include "tests/maintenance/migrationfixture.h"

namespace kxtest {
namespace {

namespace sim = korvex::sim;

class MigrationFaults : public MigrationTest {
 protected:
  // Opens a new company file of its own (so local storage starts empty)
  // bound to the demo store, with the user signed in.
  void StartCase(const std::string& name) {
    std::filesystem::path path = MakeCompanyFile(name + ".kxc", true);
    std::string error;
    ASSERT_TRUE(sim::OpenCompanyFile(path, &error)) << error;
    DocManUtil::s_ticket = Server().IssueTicket(kDemoUser).c_str();
    AssociateDemoStore();
    m_states.changes.clear();
  }
  // Runs the migration until it has finished (at most `runs` times); each
  // run that finishes offers the cancel form.  Returns the runs it took.
  int MigrateToTheEnd(int runs = 4) {
    bool formExpected = false;
    for (int run = 1; run <= runs; ++run) {
      if (!formExpected) ExpectCancelForm();
      formExpected = true;
      std::size_t shown = Driver().Forms().size();
      Migrate();
      for (std::size_t i = shown; i < Driver().Forms().size(); ++i) {
        if (Driver().Forms()[i].formId == 1900) formExpected = false;
      }
      if (State() == "Finished") return run;
    }
    ADD_FAILURE() << "not finished after " << runs << " runs: " << State();
    Driver().VerifyAllUsed();
    return runs;
  }
};

TEST_F(MigrationFaults, ADiskThatFillsUpAtAnyPreferenceWriteLosesNothing) {
  AddDocument("inbox.pdf", "inbox bytes");
  AddDocument("invoice.pdf", "invoice bytes", Target::kTransaction, 0);
  // The writes of an undisturbed run.
  auto writes = std::make_shared<int>(0);
  sim::SetSeamObserver([writes](sim::Seam seam) {
    if (seam == sim::Seam::kPreferenceWrite) ++*writes;
  });
  StartCase("clean");
  MigrateToTheEnd(1);
  sim::SetSeamObserver(nullptr);
  ASSERT_GT(*writes, 5);

  for (int nth = 1; nth <= *writes; ++nth) {
    SCOPED_TRACE("the disk is full at preference write " + std::to_string(nth));
    StartCase("full at " + std::to_string(nth));
    sim::FailNthCall(sim::Fault::kPreferenceWrite, nth);
    MigrateToTheEnd();
    ExpectEveryDocumentLocalOnce();
    if (HasFailure()) break;
  }
}

TEST_F(MigrationFaults, ADiskFullAtTheCopyOrAFailedRenameLeavesTheFileForTheNextRun) {
  // The service names the file a_b.txt in its reply: the fetch is renamed to
  // the name of its address.
  std::string renamed = AddDocument("a\"b.txt", "quoted");
  std::string inbox = AddDocument("inbox.pdf", "inbox bytes");
  std::string invoice = AddDocument("invoice.pdf", "invoice bytes", Target::kTransaction, 0);
  struct Case {
    const char* name;
    sim::Fault fault;
    int nth;
    DWORD error;
  };
  // The newest document comes first: the invoice is copied into its
  // transaction's folder, the Inbox document moved into the Inbox, then the
  // quoted one renamed and moved.
  for (const Case& c : {Case{"copy", sim::Fault::kFileCopy, 1, ERROR_DISK_FULL},
                        Case{"inbox move", sim::Fault::kFileMove, 1, ERROR_DISK_FULL},
                        Case{"rename", sim::Fault::kFileMove, 2, ERROR_ACCESS_DENIED}}) {
    SCOPED_TRACE(c.name);
    StartCase(c.name);
    sim::SetFileFaultError(c.error);
    if (c.fault == sim::Fault::kFileCopy) {
      Driver().ExpectMessageText("Failed to save \"invoice.pdf\" locally: There is not enough space on the disk.");
    }
    sim::FailNthCall(c.fault, c.nth);
    int runs = MigrateToTheEnd();
    EXPECT_EQ(runs, 2);
    ExpectEveryDocumentLocalOnce();
    EXPECT_EQ(LocalFiles().count("Inbox/a\"b.txt"), 1u);
  }
  EXPECT_GT(Fetches(renamed), 3);
  EXPECT_GT(Fetches(inbox), 3);
}

// A row that cannot be written fails the file locally: its filed copy is
// taken back, and the next run files it once with its row.
TEST_F(MigrationFaults, ARowThatCannotBeWrittenTakesItsCopyBackAndTheNextRunFilesIt) {
  AddDocument("inbox.pdf", "inbox bytes");
  AddDocument("invoice.pdf", "invoice bytes", Target::kTransaction, 0);
  StartCase("row");
  sim::FailNthCall(sim::Fault::kAttachedDocWrite, 1);
  Migrate();
  EXPECT_EQ(State(), "Error");
  EXPECT_EQ(LocalRows().size(), 1u);
  EXPECT_EQ(LocalFiles().size(), 1u) << "the copy without a row is gone";
  MigrateToTheEnd();
  ExpectEveryDocumentLocalOnce();
}

TEST_F(MigrationFaults, AFetchThatFailsInAnyWayIsNotFiledAndIsFetchedAgain) {
  std::string bad = AddDocument("bad.pdf", std::string(4000, 'b'));
  AddDocument("good.pdf", "good bytes");
  struct Case {
    const char* name;
    vaultrix::Fault fault;
  };
  auto onBad = [&](vaultrix::Fault fault) {
    fault.path_prefix = DownloadPath(bad);
    return fault;
  };
  std::vector<Case> cases = {
      {"HTTP 500", onBad(vaultrix::Fault::HttpStatus("", 500))},
      {"service error", onBad(vaultrix::Fault::ServiceError("", vaultrix::errc::kAccessDenied))},
      {"truncated body", onBad(vaultrix::Fault::Shape("", vaultrix::ReplyShape::kTruncated))},
      {"cut connection", onBad(vaultrix::Fault::Shape("", vaultrix::ReplyShape::kCutConnection))},
      {"empty body", onBad(vaultrix::Fault::Shape("", vaultrix::ReplyShape::kEmpty))},
      {"dropped connection", onBad(vaultrix::Fault::Drop(""))},
  };
  // The HTTP library sends a request again once when a connection it used
  // before closes without a reply: the drop must come twice to fail it.
  cases.back().fault.times = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartCase(c.name);
    Server().AddFault(c.fault);
    Migrate();
    EXPECT_EQ(State(), "Error");
    EXPECT_EQ(LocalRows().size(), 1u);
    EXPECT_EQ(LocalFiles().size(), 1u);
    EXPECT_EQ(m_states.changes, (std::vector<std::pair<int, int>>{{1, 1}, {6, 6}}));
    EXPECT_EQ(MigrateToTheEnd(), 1);
    ExpectEveryDocumentLocalOnce();
    Server().ClearFaults();
  }
}

TEST_F(MigrationFaults, ASlowReplyIsWaitedForAndABackupMeanwhilePausesTheRun) {
  std::string slow = AddDocument("slow.pdf", "slow bytes");
  vaultrix::Fault delay = vaultrix::Fault::Delay("", std::chrono::milliseconds(1500));
  delay.path_prefix = DownloadPath(slow);
  delay.times = 2;
  Server().AddFault(delay);

  // A fetch has no time limit: the slow reply is filed.
  StartCase("slow");
  EXPECT_EQ(MigrateToTheEnd(1), 1);
  ExpectEveryDocumentLocalOnce();

  // A backup while the reply is slow pauses the run; the reply that comes
  // later is not filed.
  StartCase("backup");
  ASSERT_EQ(sim::RunCommand("kxw:docman_downloadall"), 0);
  ASSERT_TRUE(PumpUntil([&] { return Fetches(slow) == 2; }));
  std::string error;
  TempDir backups;
  ASSERT_TRUE(sim::BackupCompanyFile(backups.path() / "backup.kxc", &error)) << error;
  WaitWhileRunning();
  EXPECT_EQ(State(), "Paused");
  EXPECT_EQ(m_states.changes, (std::vector<std::pair<int, int>>{{1, 1}, {4, 4}}));
  EXPECT_TRUE(LocalRows().empty());
  EXPECT_TRUE(std::filesystem::exists(backups.path() / "backup.kxc"));
  EXPECT_EQ(MigrateToTheEnd(1), 1);
  ExpectEveryDocumentLocalOnce();
}

}  // namespace
}  // namespace kxtest
