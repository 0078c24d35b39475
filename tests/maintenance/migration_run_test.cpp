// The migration's runs against the test server: documents of every kind of
// object move into local storage with their rows; a failed file makes the
// run end "Error" and the next run retry it; pauses, a run already going
// on, a finished migration and an empty store.
#include <gtest/gtest.h>

#include "host/sim.h"
#include "paperdeck/docmanbulkdownload.h"
#include "tests/maintenance/migrationfixture.h"

namespace kxtest {
namespace {

namespace sim = korvex::sim;

using MigrationRun = MigrationTest;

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
  bool transactionFolder = false;
  for (const auto& [path, bytes] : files) transactionFolder |= path.rfind("Txn/", 0) == 0 && bytes == "invoice bytes";
  EXPECT_TRUE(transactionFolder);
  // Started (1/1) and then the cancel form kept the store (5/1).
  EXPECT_EQ(m_states.changes, (std::vector<std::pair<int, int>>{{1, 1}, {5, 1}}));
  ASSERT_FALSE(m_progress.progress.empty());
  EXPECT_EQ(m_progress.progress.back().totalFiles, 5);
  EXPECT_EQ(m_progress.progress.back().filesDownloaded, 5);
  EXPECT_EQ(m_progress.progress.back().filesFailed, 0);
  EXPECT_EQ(sim::Handles().internetSessions, 0u);
}

}  // namespace
}  // namespace kxtest
