// The migration's runs against the test server: documents of every kind of
// object move into local storage with their rows; a failed file makes the
// run end "Error" and the next run retry it; pauses, a run already going
// on, a finished migration and an empty store.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "host/docprefslib.h"
#include "host/sim.h"
#include "host/winbase.h"
#include "paperdeck/docmanbulkdownload.h"
#include "tests/maintenance/migrationfixture.h"

namespace kxtest {
namespace {

namespace sim = korvex::sim;

using MigrationRun = MigrationTest;

// Adds one document for each target kind, so every branch of ContextFields feeds the same run, and
// then compares local storage with the online store as a whole.
TEST_F(MigrationRun, EveryOnlineDocumentMovesIntoItsObjectsFolderWithItsRow) {
  AddDocument("inbox.pdf", "inbox bytes");
  AddDocument("invoice.pdf", "invoice bytes", Target::kTransaction, 0);
  AddDocument("customer.txt", "name bytes", Target::kName, 0);
  AddDocument("account.txt", "account bytes", Target::kAccount, 1);
  AddDocument("item.png", "item bytes", Target::kItem, 0);
  ExpectCancelForm();

  EXPECT_EQ(Migrate(), 0);

  EXPECT_EQ(State(), "Finished");
  EXPECT_EQ(Preference("KADRecommendationChoice"), "SwitchToLocal");
  ExpectEveryDocumentLocalOnce();
  std::map<std::string, std::string> files = LocalFiles();
  EXPECT_EQ(files.count("Inbox/inbox.pdf"), 1u);
  // The folder name below Txn/ is not fixed by the test, so it searches for the prefix and the
  // content instead of a full path.
  bool transactionFolder = false;
  for (const auto& [path, bytes] : files) transactionFolder |= path.rfind("Txn/", 0) == 0 && bytes == "invoice bytes";
  EXPECT_TRUE(transactionFolder);
  // Started (1/1) and then the cancel form kept the store (5/1).
  EXPECT_EQ(m_states.changes, (std::vector<std::pair<int, int>>{{1, 1}, {5, 1}}));
  // This has to be an ASSERT, because back() on an empty vector is undefined.
  ASSERT_FALSE(m_progress.progress.empty());
  EXPECT_EQ(m_progress.progress.back().totalFiles, 5);
  EXPECT_EQ(m_progress.progress.back().filesDownloaded, 5);
  EXPECT_EQ(m_progress.progress.back().filesFailed, 0);
  EXPECT_EQ(sim::Handles().internetSessions, 0u);
}

// The failing file is the middle one of three, which shows that the run goes on to the file after
// it instead of stopping there.
TEST_F(MigrationRun, AFailedFileEndsTheRunInErrorAndTheNextRunFetchesOnlyIt) {
  // The query returns the newest record first.
  std::string third = AddDocument("a.pdf", "aaa");
  std::string second = AddDocument("b.pdf", "bbb");
  std::string first = AddDocument("c.pdf", "ccc");
  vaultrix::Fault fault = vaultrix::Fault::HttpStatus("", 500);
  // The path prefix narrows the fault to this record's download, so the query and the other two
  // transfers succeed. The second run below fetches the same path and finishes, so the fault does
  // not outlast the first run.
  fault.path_prefix = DownloadPath(second);
  Server().AddFault(fault);

  EXPECT_EQ(Migrate(), 0);
  EXPECT_EQ(State(), "Error");
  EXPECT_EQ(LocalRows().size(), 2u);
  EXPECT_EQ(m_states.changes, (std::vector<std::pair<int, int>>{{1, 1}, {6, 6}}));
  ASSERT_FALSE(m_progress.progress.empty());
  // The downloaded counter includes the failed file: two rows were filed and one transfer failed,
  // which gives 3 and not 2.
  EXPECT_EQ(m_progress.progress.back().filesDownloaded, 3);
  EXPECT_EQ(m_progress.progress.back().filesFailed, 1);

  // The recorders go on appending from run to run. Without clearing them, back() could still show
  // the first run's counters.
  m_states.changes.clear();
  m_progress.progress.clear();
  ExpectCancelForm();
  EXPECT_EQ(Migrate(), 0);
  EXPECT_EQ(State(), "Finished");
  // The server's request log spans both runs, so 1 means the file was not fetched again, and 2 for
  // the failed file means one fetch in each run.
  EXPECT_EQ(Fetches(first), 1);
  EXPECT_EQ(Fetches(second), 2);
  EXPECT_EQ(Fetches(third), 1);
  // The count stays at 3 after the retry, so a file that was tried twice is not counted twice.
  EXPECT_EQ(m_progress.progress.back().filesDownloaded, 3);
  EXPECT_EQ(m_progress.progress.back().filesFailed, 0);
  ExpectEveryDocumentLocalOnce();
}

TEST_F(MigrationRun, AnInboxNameTakenAlreadyGetsANumberAndTheHostUserComesFromTheRecordOrTheHost) {
  std::filesystem::create_directories(StorageRoot() / "Inbox");
  std::ofstream(StorageRoot() / "Inbox" / "scan.pdf") << "mine";
  // This record is added directly because AddDocument sets no field 12, the field whose text is
  // expected as the row's user name below. The document added through AddDocument lacks it and
  // gets the host's current user.
  vaultrix::FieldMap fields;
  fields[12] = "Bookkeeper";
  Server().AddRecord(kDemoDbid, vaultrix::Table::kDocuments, fields, vaultrix::StoredFile{"memo.txt", "memo"});
  std::string scan = AddDocument("scan.pdf", "scanned");
  ExpectCancelForm();

  EXPECT_EQ(Migrate(), 0);
  std::map<std::string, std::string> files = LocalFiles();
  EXPECT_EQ(files["Inbox/scan.pdf"], "mine");
  EXPECT_EQ(files["Inbox/scan-1.pdf"], "scanned");
  for (const DBAttachedDocStruct& row : LocalRows()) {
    EXPECT_EQ(row.kind, 6);
    EXPECT_EQ(row.ident, 0);
    if (std::to_string(row.recordID) == scan) {
      // The row keeps two names: fileName is the name on disk, with the number that avoids the
      // clash, while name stays as it was online.
      EXPECT_STREQ(row.fileName.c_str(), "scan-1.pdf");
      EXPECT_STREQ(row.name.c_str(), "scan.pdf");
      EXPECT_STREQ(row.title.c_str(), "Title of scan.pdf");
      EXPECT_STREQ(row.kxUserName.c_str(), sim::CurrentUserName().c_str());
    } else {
      EXPECT_STREQ(row.kxUserName.c_str(), "Bookkeeper");
    }
  }
}

TEST_F(MigrationRun, ANameFromTheStoreThatWouldLeaveItsFolderIsNotUsed) {
  std::string rid = AddDocument("../../escape.txt", "kept inside");
  ExpectCancelForm();
  EXPECT_EQ(Migrate(), 0);
  std::map<std::string, std::string> files = LocalFiles();
  ASSERT_EQ(files.size(), 1u);
  // The rejected name is replaced by the record id, so the document is still moved and its content
  // is kept.
  EXPECT_EQ(files.begin()->first, "Inbox/" + rid);
  // Seen from the Inbox folder, "../../escape.txt" climbs over Inbox and the storage root, so it
  // would land beside the root. That is the place checked here.
  EXPECT_FALSE(std::filesystem::exists(StorageRoot().parent_path() / "escape.txt"));
}

TEST_F(MigrationRun, ADocumentWithALocalRowAlreadyIsNotFiledAgain) {
  std::string rid = AddDocument("once.pdf", "once");
  // The row is written without a file on disk. If the run filed the document after all, LocalFiles
  // would no longer be empty and a second row would appear.
  DBAttachedDocStruct row;
  row.kind = 6;
  row.type = 1;
  row.recordID = std::stoi(rid);
  row.fileName = "once.pdf";
  row.locallyAttached = true;
  ASSERT_TRUE(DBAttachedDoc::SetAttachedDocRecord(row).Succeeded());
  ExpectCancelForm();
  EXPECT_EQ(Migrate(), 0);
  EXPECT_EQ(State(), "Finished");
  EXPECT_EQ(LocalRows().size(), 1u);
  EXPECT_TRUE(LocalFiles().empty());
}

TEST_F(MigrationRun, AStoreWithoutFilesFinishesAtOnce) {
  ExpectCancelForm();
  EXPECT_EQ(Migrate(), 0);
  EXPECT_EQ(State(), "Finished");
  // The {1, 1} change that opens a run with files is absent here; the single change is the one
  // that follows the cancel form.
  EXPECT_EQ(m_states.changes, (std::vector<std::pair<int, int>>{{5, 1}}));
  ASSERT_EQ(m_progress.progress.size(), 1u);
  EXPECT_EQ(m_progress.progress[0].totalFiles, 0);
  EXPECT_TRUE(Server().RequestsWithAction("API_GetFileAttachmentUsage").empty());
}

TEST_F(MigrationRun, AFinishedMigrationAndARunGoingOnAreLeftAlone) {
  std::string rid = AddDocument("slow.pdf", "slow");
  vaultrix::Fault hang = vaultrix::Fault::Hang("");
  hang.path_prefix = DownloadPath(rid);
  Server().AddFault(hang);
  // The command is run directly because Migrate would wait for the run's end, which cannot come
  // while the request hangs.
  ASSERT_EQ(sim::RunCommand("kxw:docman_downloadall"), 0);
  ASSERT_TRUE(Server().WaitForHungRequests(1, std::chrono::seconds(10)));
  // A second start while the first runs asks nothing of the store.
  EXPECT_EQ(sim::RunCommand("kxw:docman_downloadall"), 0);
  EXPECT_EQ(Server().RequestsWithAction("API_DoQuery").size(), 1u);
  EXPECT_FALSE(DocManBulkDownload::GetInstance()->IsMigrationPaused());
  // The finished transfer is handled on the host's message loop, which turns again in
  // WaitWhileRunning, so the cancel form can still be announced after the release.
  Server().ReleaseHungRequests();
  ExpectCancelForm();
  WaitWhileRunning();
  EXPECT_EQ(State(), "Finished");

  // Emptying the request log first lets the next check prove that starting a finished migration
  // sends nothing to the server. No cancel form is announced either, as none should come a second
  // time.
  Server().ClearRequests();
  EXPECT_EQ(Migrate(), 0);
  EXPECT_TRUE(Server().Requests().empty());
  EXPECT_FALSE(DocManBulkDownload::GetInstance()->IsMigrationPaused());
}

TEST_F(MigrationRun, ClosingTheCompanyFileDuringATransferPausesAndTheNextRunFinishes) {
  std::string rid = AddDocument("slow.pdf", "slow");
  vaultrix::Fault hang = vaultrix::Fault::Hang("");
  hang.path_prefix = DownloadPath(rid);
  Server().AddFault(hang);
  ASSERT_EQ(sim::RunCommand("kxw:docman_downloadall"), 0);
  ASSERT_TRUE(Server().WaitForHungRequests(1, std::chrono::seconds(10)));
  // The company file closes while the transfer still hangs, and the server answers after that. The
  // late answer must not create a row.
  Reopen();
  Server().ReleaseHungRequests();
  WaitWhileRunning();
  EXPECT_EQ(State(), "Paused");
  EXPECT_TRUE(DocManBulkDownload::GetInstance()->IsMigrationPaused());
  EXPECT_EQ(m_states.changes, (std::vector<std::pair<int, int>>{{1, 1}, {4, 4}}));
  EXPECT_TRUE(LocalRows().empty());
  EXPECT_EQ(sim::Handles().internetSessions, 0u);

  ReopenAndSignIn();
  ExpectCancelForm();
  EXPECT_EQ(Migrate(), 0);
  EXPECT_EQ(State(), "Finished");
  ExpectEveryDocumentLocalOnce();
}

// Unlike the test before, the transfer has finished here, but its message is still in the queue
// when the company file closes.
TEST_F(MigrationRun, ACompletionHandledAfterTheCompanyFileClosedIsDroppedAndFetchedAgain) {
  AddDocument("late.pdf", "late");
  ASSERT_EQ(sim::RunCommand("kxw:docman_downloadall"), 0);
  // The run-started and progress messages, then the finished transfer's,
  // wait unhandled.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The loop sleeps instead of turning the host's message loop, because turning it would handle
  // the messages that have to stay queued.
  while (sim::PendingAppMessages() < 3 && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(sim::PendingAppMessages(), 3u);
  Reopen();
  WaitWhileRunning();
  EXPECT_EQ(State(), "Paused");
  EXPECT_TRUE(LocalRows().empty());
  // The bytes had already arrived, yet nothing is filed from them; the next run fetches the
  // document again.
  EXPECT_TRUE(LocalFiles().empty());

  ReopenAndSignIn();
  ExpectCancelForm();
  EXPECT_EQ(Migrate(), 0);
  EXPECT_EQ(State(), "Finished");
  ExpectEveryDocumentLocalOnce();
}

TEST_F(MigrationRun, AFileThatCannotBeFiledInItsObjectsFolderPausesTheRunWhichResumesWithIt) {
  std::string older = AddDocument("second.pdf", "2", Target::kTransaction, 1);
  std::string newest = AddDocument("first.pdf", "1", Target::kTransaction, 0);
  // This error code is where the second half of the expected message comes from: the system's text
  // for a full disk.
  sim::SetFileFaultError(ERROR_DISK_FULL);
  sim::FailNthCall(sim::Fault::kFileCopy, 1);
  Driver().ExpectMessageText("Failed to save \"first.pdf\" locally: There is not enough space on the disk.");
  // A failure to save locally pauses the run with {4, 4}, whereas a failed transfer lets it go on
  // and end in "Error" with {6, 6}. A paused run shows no cancel form, so none is announced.
  EXPECT_EQ(Migrate(), 0);
  EXPECT_EQ(State(), "Paused");
  EXPECT_EQ(m_states.changes, (std::vector<std::pair<int, int>>{{1, 1}, {4, 4}}));
  EXPECT_TRUE(LocalRows().empty());
  EXPECT_TRUE(LocalFiles().empty());
  // The next file may have been fetched meanwhile; it was not filed.
  EXPECT_LE(Fetches(older), 1);

  // The resumed run starts with the file that failed.
  ExpectCancelForm();
  EXPECT_EQ(Migrate(), 0);
  EXPECT_EQ(State(), "Finished");
  // The file was fetched before its copy failed, and the resumed run fetches it again, which makes
  // two.
  EXPECT_EQ(Fetches(newest), 2);
  EXPECT_LE(Fetches(older), 2);
  ExpectEveryDocumentLocalOnce();
}

TEST_F(MigrationRun, EndingTheMigrationWhileFilesAreLeftSaysHowManyStayOnline) {
  std::string rid = AddDocument("slow.pdf", "slow");
  AddDocument("other.pdf", "other");
  vaultrix::Fault hang = vaultrix::Fault::Hang("");
  hang.path_prefix = DownloadPath(rid);
  Server().AddFault(hang);
  // The newest record (other.pdf) comes first and is filed; then slow.pdf hangs.
  ASSERT_EQ(sim::RunCommand("kxw:docman_downloadall"), 0);
  // The host's loop has to turn here, unlike in the tests with a single document: other.pdf must
  // be handled before the run gets to slow.pdf.
  ASSERT_TRUE(PumpUntil([this] { return Server().HungRequests() == 1; }));
  Driver().ExpectMessageText(
      "The move of your documents to local storage was ended before it was done: 1 documents were not moved and stay "
      "in your online store.");
  // Two documents were online and one is filed, which leaves the 1 named in the message.
  DocManBulkDownload::GetInstance()->SkipMigrationWithError();
  Server().ReleaseHungRequests();
  WaitWhileRunning();
  // The state is "Finished" although the change sent is {6, 6}, the same as for a run that ends in
  // "Error". The state preference and the notification therefore have to be checked separately.
  EXPECT_EQ(State(), "Finished");
  EXPECT_EQ(LocalRows().size(), 1u);
  EXPECT_EQ(m_states.changes, (std::vector<std::pair<int, int>>{{1, 1}, {6, 6}}));
  EXPECT_EQ(sim::Handles().internetSessions, 0u);
}

TEST_F(MigrationRun, TheMigrationTimeGrowsInWholeSecondsAndReadsAnEarlierFormToo) {
  AddDocument("timed.pdf", "t");
  // 1.23457e+06 is 1234570 seconds. Reading it as a plain integer would stop at the point and give
  // 1.
  ASSERT_TRUE(DBPreferences::SetCompanyDBPreference("DocMigrationTime", "1.23457e+06").Succeeded());
  ExpectCancelForm();
  EXPECT_EQ(Migrate(), 0);
  std::string time = Preference("DocMigrationTime");
  // The run adds its own duration to the stored time, and a short run may or may not cross a whole
  // second.
  EXPECT_TRUE(time == "1234570" || time == "1234571") << time;
  // One file holding the single byte "t" makes both the size and the count 1.
  EXPECT_EQ(Preference("DocMigrationFileSizeAndCount"), "1:1");
}

}  // namespace
}  // namespace kxtest
