/*
 * Drives the migration from a test and reads back what it left behind. SetUp puts a ticket and
 * user id straight into DocManUtil, AddDocument fills the online store, and Migrate issues the
 * command and turns the host's message loop until the stored state and the message queue show that
 * the run has ended or paused. The run's progress is read from the company preferences, so waiting
 * depends on the same state that the tests check. A form the run will show has to be announced
 * with ExpectCancelForm before the loop turns. Results come from the host's rows and the files on
 * disk, and ExpectEveryDocumentLocalOnce compares both with the online records.
 */
#include "tests/maintenance/migrationfixture.h"

#include <chrono>
#include <fstream>
#include <sstream>

#include "host/docprefslib.h"
#include "host/sim.h"
#include "online/docmanutil.h"
#include "paperdeck/docmanbulkdownload.h"

namespace kxtest {

namespace sim = korvex::sim;

void MigrationTest::SetUp() {
  OnlineTest::SetUp();
  // A fatal failure in the base SetUp returns from that function alone, so it has to be checked
  // here before the server is used.
  if (HasFatalFailure()) return;
  sim::UseRealClock(true);
  DocManUtil::s_ticket = Server().IssueTicket(kDemoUser).c_str();
  DocManUtil::s_userId = Server().UserId(kDemoUser).c_str();
}

void MigrationTest::TearDown() {
  // The observer and faults belong to the test body and go first, so that an armed fault cannot
  // hit the base class's teardown.
  sim::SetSeamObserver(nullptr);
  sim::ClearFaults();
  OnlineTest::TearDown();
}

vaultrix::FieldMap MigrationTest::ContextFields(Target target, int which) {
  vaultrix::FieldMap fields;
  // Picks the which-th entry that is not deleted. With a deleted entry first and two live ones
  // after it, 0 gives the second entry of the list. An index past the live entries throws from
  // at() and fails the test.
  auto entry = [which](const std::vector<sim::ListEntry>& list) {
    std::vector<sim::ListEntry> live;
    for (const sim::ListEntry& e : list) {
      if (!e.deleted) live.push_back(e);
    }
    return live.at(static_cast<std::size_t>(which));
  };
  switch (target) {
    case Target::kInbox:
      break;
    case Target::kTransaction: {
      // Transactions are indexed directly in the host's list, without the filter for deleted
      // entries used for the other kinds.
      sim::TransactionEntry t = sim::ListTransactions().at(static_cast<std::size_t>(which));
      fields[14] = std::to_string(t.viewType);
      fields[15] = t.txnID;
      break;
    }
    case Target::kName: {
      sim::ListEntry e = entry(sim::ListNames());
      // The online value for a name is one above the host's list type, so type 0 is stored as "1".
      // Accounts and items store their type unchanged.
      fields[18] = std::to_string(e.type + 1);
      fields[19] = e.listIdent;
      fields[20] = e.qualifiedName;
      break;
    }
    case Target::kAccount: {
      sim::ListEntry e = entry(sim::ListAccounts());
      fields[28] = std::to_string(e.type);
      fields[21] = e.listIdent;
      fields[22] = e.qualifiedName;
      break;
    }
    case Target::kItem: {
      sim::ListEntry e = entry(sim::ListItems());
      fields[23] = "2";
      fields[24] = std::to_string(e.type);
      fields[26] = e.listIdent;
      fields[27] = e.qualifiedName;
      break;
    }
  }
  return fields;
}

std::string MigrationTest::AddDocument(const std::string& fileName, const std::string& bytes, Target target,
                                       int which) {
  vaultrix::FieldMap fields = ContextFields(target, which);
  fields[8] = "Title of " + fileName;
  std::string rid =
      Server().AddRecord(kDemoDbid, vaultrix::Table::kDocuments, fields, vaultrix::StoredFile{fileName, bytes});
  // An EXPECT is used because ASSERT macros cannot return from a function that has a result.
  EXPECT_FALSE(rid.empty());
  return rid;
}

void MigrationTest::ReopenAndSignIn() {
  Reopen();
  DocManUtil::s_ticket = Server().IssueTicket(kDemoUser).c_str();
  DocManUtil::s_userId = Server().UserId(kDemoUser).c_str();
  AssociateDemoStore();
}

bool MigrationTest::PumpUntil(const std::function<bool()>& done, int seconds) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  // The condition is tested before the first turn, so one that already holds returns true without
  // handling a message.
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    sim::RunMessageLoopFor(5);
  }
  return true;
}

int MigrationTest::Fetches(const std::string& rid) {
  int count = 0;
  for (const vaultrix::ReceivedRequest& request : Server().Requests()) {
    // The match is by prefix, as the address goes on after the record id. The slash that ends
    // DownloadPath keeps record 1 from also counting record 12. Failed attempts count too.
    if (request.path.rfind(DownloadPath(rid), 0) == 0) ++count;
  }
  return count;
}

void MigrationTest::WaitWhileRunning(int seconds) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  DocManBulkDownload* migration = DocManBulkDownload::GetInstance();
  while (std::chrono::steady_clock::now() < until) {
    sim::RunMessageLoopFor(10);
    std::string state = State();
    // A paused run can still have "Start" stored, so the migration object is asked as well.
    bool running = state == "Start" && !migration->IsMigrationPaused();
    // An ended run may still have messages queued. Returning before they are handled would let a
    // test read rows, files or notifications too early.
    if (!running && sim::PendingAppMessages() == 0) {
      sim::PumpMessages();
      return;
    }
  }
  ADD_FAILURE() << "the migration did not end within " << seconds << " s";
}

std::int32_t MigrationTest::Migrate() {
  // The result tells how the command went, not the run: it is 0 even for runs that end in "Error"
  // or "Paused".
  std::int32_t result = sim::RunCommand("kxw:docman_downloadall");
  WaitWhileRunning();
  return result;
}

void MigrationTest::ExpectCancelForm(bool cancel) {
  // The handler runs later, when the form opens, so it captures the flag by value.
  Driver().ExpectForm(1900, [cancel](sim::FormView& form) {
    if (cancel) {
      EXPECT_TRUE(form.PressEscape()) << form.LastError();
      return;
    }
    EXPECT_TRUE(form.Type(101, "Pat Doe")) << form.LastError();
    EXPECT_TRUE(form.Type(103, "pat@example.com")) << form.LastError();
    EXPECT_TRUE(form.Type(105, "555-0100")) << form.LastError();
    EXPECT_TRUE(form.Click(51)) << form.LastError();
  });
}

std::string MigrationTest::Preference(const std::string& name) {
  Util::TString value;
  // A failed read gives "(none)", which keeps it apart from a preference stored as an empty
  // string.
  if (DBPreferences::GetCompanyDBPreference(name.c_str(), value).Failed()) return "(none)";
  return value.c_str();
}

std::string MigrationTest::State() {
  return Preference("KADMigrationState");
}

std::vector<DBAttachedDocStruct> MigrationTest::LocalRows() {
  std::vector<DBAttachedDocStruct> rows;
  for (const DBAttachedDocStruct& row : sim::ListAttachedDocs()) {
    if (row.locallyAttached) rows.push_back(row);
  }
  return rows;
}

std::filesystem::path MigrationTest::StorageRoot() {
  return std::filesystem::path(DocManUtil::GetLocalStorageRoot().c_str());
}

std::map<std::string, std::string> MigrationTest::LocalFiles() {
  std::map<std::string, std::string> files;
  std::filesystem::path root = StorageRoot();
  std::error_code ec;
  // The root may not exist before a first document is filed; that counts as no files and not as an
  // error.
  if (!std::filesystem::exists(root, ec)) return files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root, ec)) {
    // Directories are skipped, so folders created without a file in them do not show up in the
    // result.
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    files[std::filesystem::relative(entry.path(), root).string()] = bytes.str();
  }
  return files;
}

void MigrationTest::ExpectEveryDocumentLocalOnce() {
  std::vector<vaultrix::StoredRecord> online = Server().Records(kDemoDbid, vaultrix::Table::kDocuments);
  std::vector<DBAttachedDocStruct> rows = LocalRows();
  std::map<std::string, std::string> files = LocalFiles();
  // Equal totals here, together with exactly one row per record below, rule out extra rows and
  // leftover files.
  EXPECT_EQ(rows.size(), online.size());
  EXPECT_EQ(files.size(), online.size());
  for (const vaultrix::StoredRecord& record : online) {
    int count = 0;
    for (const DBAttachedDocStruct& row : rows) {
      if (std::to_string(row.recordID) != record.rid) continue;
      ++count;
      bool found = false;
      for (const auto& [path, bytes] : files) {
        // The comparison uses the last part of the path, so files with the same name in different
        // folders are all candidates, and one with the right bytes is enough.
        if (std::filesystem::path(path).filename() == row.fileName.c_str()) {
          found = found || bytes == *Server().FileBytes(kDemoDbid, record.rid);
        }
      }
      EXPECT_TRUE(found) << "record " << record.rid << ": no file " << row.fileName.c_str() << " with its bytes";
    }
    EXPECT_EQ(count, 1) << "record " << record.rid;
  }
}

}  // namespace kxtest
