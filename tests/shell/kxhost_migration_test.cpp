// The shell's migration commands as a person uses them on the embedded
// setup: documents attached online move into local storage with progress
// shown; a kxhost killed mid-run ("kill -9") resumes in a new session to
// each document once; removing all attachments and cancelling the store
// with their forms.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/shell/kxhost_run.h"
#include "tests/support/hostfixture.h"

namespace {

namespace fs = std::filesystem;
using kxtest::Has;

// The tests attach documents online, move them into local storage and count the results twice, as
// files on disk and as lines in the output, so that a lost or doubled document shows. SignIn and
// AttachOnline only build script text, which RunScript then runs as one kxhost session; the test
// that kills kxhost also drives it through PtyKxhost, to stop it at a chosen moment. Signing in
// and associating come before the online attachments. Sessions of one test share the data folder,
// which is how a later one finds the unfinished migration.
std::string SignIn(const fs::path& folder) {
  return "signin demo.user --password-file \"" + (folder / "data" / "vaultrix" / "demo-password.txt").string() + "\"\n";
}

// Makes `count` small files in `folder` and the script lines that attach
// them online to transactions and names in turn.
std::string AttachOnline(const fs::path& folder, int count) {
  std::string lines;
  for (int i = 1; i <= count; ++i) {
    fs::path file = folder / ("doc" + std::to_string(i) + ".txt");
    // Each file gets a content and a size of its own: document 1 has 10 characters and 100 dots,
    // 110 bytes in all.
    std::ofstream(file) << "document " << i << std::string(static_cast<std::size_t>(i) * 100, '.');
    // Odd numbers go to names and even ones to transactions, so three documents are attached to
    // name 1, transaction 2 and name 3.
    lines += std::string(i % 2 == 0 ? "attach txn " : "attach name ") + std::to_string(i) + " \"" + file.string() +
             "\" --online\n";
  }
  return lines;
}

// The files of local storage beside the demo company file.
std::vector<fs::path> LocalFiles(const fs::path& folder) {
  std::vector<fs::path> files;
  fs::path root = folder / "data" / "Attach" / "Demo Company";
  std::error_code ec;
  // With the error code, a folder that doesn't exist yet gives an empty list instead of an
  // exception. This matters when nothing has been moved.
  for (const auto& e : fs::recursive_directory_iterator(root, ec)) {
    if (e.is_regular_file()) files.push_back(e.path());
  }
  return files;
}

int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(KxhostMigration, MovesEveryOnlineDocumentWithProgressAndShowsItsStatus) {
  kxtest::TempDir dir;
  std::string script = SignIn(dir.path()) + "associate\n" + AttachOnline(dir.path(), 3) +
                       "migrate\n"
                       "  escape\n"
                       "migrate status\n"
                       "migrate\n"
                       "docs\n";
  kxtest::KxhostRun run = kxtest::RunScript(dir.path(), script, {"--demo"});
  ASSERT_EQ(run.status, 0) << run.all();
  EXPECT_TRUE(Has(run.out, "[migrate] 1 of 3 files")) << run.out;
  EXPECT_TRUE(Has(run.out, "[migrate] 3 of 3 files")) << run.out;
  EXPECT_TRUE(Has(run.out, "Migration finished")) << run.out;
  EXPECT_TRUE(Has(run.out, "State:                Finished")) << run.out;
  EXPECT_TRUE(Has(run.out, "<FileStatus>-16777215</FileStatus>")) << run.out;
  // The two spaces and the line end restrict the count to lines that end in the storage column, so
  // the word "local" elsewhere isn't counted.
  EXPECT_EQ(Count(run.out, "  local\n"), 3) << run.out;
  EXPECT_EQ(LocalFiles(dir.path()).size(), 3u);
}

TEST(KxhostMigration, KilledMidRunResumesInANewSessionToEachDocumentOnce) {
  kxtest::TempDir dir;
  // There have to be enough documents for the kill, sent once the third is reported, to arrive
  // while others are still waiting.
  constexpr int kDocuments = 40;
  {
    std::string prepare = SignIn(dir.path()) + "associate\n" + AttachOnline(dir.path(), kDocuments);
    kxtest::KxhostRun run = kxtest::RunScript(dir.path(), prepare, {"--demo"});
    ASSERT_EQ(run.status, 0) << run.all();
  }
  {
    // The second session works on the data folder the first one filled. It runs in a terminal so
    // that the test can wait for each output before it types on.
    kxtest::PtyKxhost kxhost({"--data-dir", (dir.path() / "data").string(), "--demo"});
    ASSERT_TRUE(kxhost.Expect("kx> "));
    // The answer has to be in place before the sign-in, which is when the question comes up.
    kxhost.Send("answer 19204 35\n");
    kxhost.Send("signin demo.user --password-file " + (dir.path() / "data/vaultrix/demo-password.txt").string() + "\n");
    // The association's information message waits for Enter.
    ASSERT_TRUE(kxhost.Expect("(press Enter)")) << kxhost.Output();
    kxhost.Send("\n");
    ASSERT_TRUE(kxhost.Expect("Signed in")) << kxhost.Output();
    kxhost.Send("migrate\n");
    ASSERT_TRUE(kxhost.Expect("[migrate] 3 of " + std::to_string(kDocuments) + " files")) << kxhost.Output();
    kxhost.Kill();
  }
  std::size_t before = LocalFiles(dir.path()).size();
  // Fewer than 40 local files prove that the kill came before the run was through; otherwise the
  // next session would have nothing to resume.
  EXPECT_LT(before, static_cast<std::size_t>(kDocuments));
  // The status is asked before migrate, so it shows the state the killed session left behind.
  std::string resume = "answer 19204 35\n" + SignIn(dir.path()) +
                       "migrate status\n"
                       "migrate\n"
                       "  escape\n"
                       "docs\n";
  kxtest::KxhostRun run = kxtest::RunScript(dir.path(), resume, {"--demo"});
  ASSERT_EQ(run.status, 0) << run.all();
  EXPECT_TRUE(Has(run.out, "State:                Start")) << run.out;
  EXPECT_TRUE(Has(run.out, "Migration finished")) << run.out;
  EXPECT_EQ(Count(run.out, "  local\n"), kDocuments) << run.out;
  // An exact match is needed: fewer than 40 files would mean a lost document, more would mean that
  // one was moved again after the restart.
  EXPECT_EQ(LocalFiles(dir.path()).size(), static_cast<std::size_t>(kDocuments));
}

TEST(KxhostMigration, ABackupDuringARunPausesItAndTheNextMigrateFinishes) {
  kxtest::TempDir dir;
  // "migrate start" lets the script go on while documents are still moving, so the backup falls
  // into the run. The status then has to say Paused, and the plain migrate takes up the rest.
  std::string script = SignIn(dir.path()) + "associate\n" + AttachOnline(dir.path(), 20) +
                       "migrate start\n"
                       "backup\n"
                       "migrate status\n"
                       "migrate\n"
                       "  escape\n";
  kxtest::KxhostRun run = kxtest::RunScript(dir.path(), script, {"--demo"});
  ASSERT_EQ(run.status, 0) << run.all();
  EXPECT_TRUE(Has(run.out, "Migration running")) << run.out;
  EXPECT_TRUE(Has(run.out, "Backed up the company file")) << run.out;
  EXPECT_TRUE(Has(run.out, "State:                Paused")) << run.out;
  EXPECT_TRUE(Has(run.out, "Migration finished")) << run.out;
  EXPECT_EQ(LocalFiles(dir.path()).size(), 20u);
}

TEST(KxhostMigration, RemovingAllAndCancellingTheStoreAskFirst) {
  kxtest::TempDir dir;
  // remove-all is confirmed by a tick before the click. The store is then associated again, so
  // that there is something to cancel.
  std::string script = SignIn(dir.path()) + "associate\n" + AttachOnline(dir.path(), 1) +
                       "remove-all\n"
                       "  tick 10051\n"
                       "  click 51\n"
                       "status\n"
                       "answer 19204 35\n"
                       "associate\n"
                       "cancel-store\n"
                       "  click 51\n"
                       "  set 101 Pat Doe\n"
                       "  set 103 pat@example.com\n"
                       "  set 105 555-0100\n"
                       "  click 51\n"
                       "status\n";
  kxtest::KxhostRun run = kxtest::RunScript(dir.path(), script, {"--demo"});
  ASSERT_EQ(run.status, 0) << run.all();
  EXPECT_TRUE(Has(run.out, "All attachments removed")) << run.out;
  // The first click on the contact form comes with its fields still empty and is turned down. The
  // form stays open, so the set lines after it can fill it in and the second click goes through.
  EXPECT_TRUE(Has(run.all(), "Name is Empty")) << run.all();
  EXPECT_TRUE(Has(run.out, "Your online subscription to Attached Documents is cancelled.")) << run.out;
}

}  // namespace
