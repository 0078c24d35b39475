// The local sweep of the reconciliation: the local files of names,
// accounts, items and transactions that no longer exist move into the
// Inbox with their rows; transactions are looked up 75 at a time; the sweep
// runs alone when the documents are not kept online, and silently after the
// maintenance update.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/hostlistslib.h"
#include "host/sim.h"
#include "maintenance/docmanreconcilehelper.h"
#include "maintenance/reconcilelocalattachments.h"
#include "online/docmanutil.h"
#include "paperdeck/docmanstatusmgr.h"
#include "tests/maintenance/reconcilefixture.h"

namespace {

namespace fs = std::filesystem;
namespace sim = korvex::sim;
using kxtest::ReconcileTest;

class LocalSweepTest : public ReconcileTest {
 protected:
  // The rows of the attached-document table that are filed in the Inbox.
  static int RowsInInbox() {
    int n = 0;
    for (const DBAttachedDocStruct& row : sim::ListAttachedDocs()) n += row.kind == 6 && row.ident == 0 ? 1 : 0;
    return n;
  }
};

TEST_F(LocalSweepTest, TheFilesOfVanishedObjectsGoToTheInbox) {
  const std::vector<std::int32_t> v = Vendors(3);
  const sim::TransactionEntry txn = sim::ListTransactions()[7];
  const fs::path name = Attach(kName, v[0], "w9.pdf", false);
  Attach(kName, v[0], "w9-old.pdf", false);
  const fs::path account = Attach(kAccount, 6, "statement.pdf", false);
  const fs::path item = Attach(kItem, 4, "spec.pdf", false);
  const fs::path transaction = Attach(kTxn, txn.recnum, "receipt.pdf", false);
  const fs::path staying = Attach(kName, v[1], "contract.pdf", false);
  // A vanished name whose folder is gone already: it counts, nothing moves.
  const fs::path lost = Attach(kName, v[2], "lost.pdf", false);
  fs::remove_all(lost.parent_path());
  ASSERT_TRUE(sim::DeleteListElement(KxEnumerations::kEdListName, v[0]));
  ASSERT_TRUE(sim::DeleteListElement(KxEnumerations::kEdListName, v[2]));
  ASSERT_TRUE(sim::DeleteListElement(KxEnumerations::kEdListAccount, 6));
  ASSERT_TRUE(sim::DeleteListElement(KxEnumerations::kEdListItem, 4));
  ASSERT_TRUE(sim::DeleteTransaction(txn.recnum));

  EXPECT_EQ(ReconcileLocalAttachments(), 5);
  for (const char* file : {"w9.pdf", "w9-old.pdf", "statement.pdf", "spec.pdf", "receipt.pdf"})
    EXPECT_TRUE(fs::exists(Root() / "Inbox" / file)) << file;
  for (const fs::path& gone : {name, account, item, transaction}) EXPECT_FALSE(fs::exists(gone.parent_path()));
  EXPECT_TRUE(fs::exists(staying));
  EXPECT_EQ(RowsInInbox(), 5);
  EXPECT_EQ(sim::ListAttachedDocs().size(), 7u);

  // Done once: nothing is left but the row whose file is lost.
  EXPECT_EQ(ReconcileLocalAttachments(), 1);
  EXPECT_EQ(RowsInInbox(), 5);
}

TEST_F(LocalSweepTest, TransactionsAreLookedUpSeventyFiveAtATime) {
  const std::vector<sim::TransactionEntry> txns = sim::ListTransactions();
  ASSERT_GE(txns.size(), 76u);
  std::vector<std::int32_t> idents;
  for (std::size_t i = 0; i < 76; ++i) {
    idents.push_back(txns[i].recnum);
    Attach(kTxn, txns[i].recnum, "doc.pdf", false);
  }
  // The last of the first group and the only one of the second.
  ASSERT_TRUE(sim::DeleteTransaction(idents[74]));
  ASSERT_TRUE(sim::DeleteTransaction(idents[75]));

  std::vector<std::int32_t> expected(idents.begin(), idents.begin() + 74);
  EXPECT_EQ(FindExistingTransactions(idents), expected);

  // A group that cannot be looked up proves nothing gone.
  sim::FailNthCall(sim::Fault::kQuery, 2);
  EXPECT_EQ(ReconcileLocalAttachments(), 1) << "the second group's one";
  sim::ClearFaults();
  EXPECT_EQ(RowsInInbox(), 1);
  EXPECT_TRUE(fs::exists(Root() / "Inbox" / "doc.pdf"));
  EXPECT_EQ(ReconcileLocalAttachments(), 1) << "the first group's one";
  EXPECT_EQ(RowsInInbox(), 2);
  EXPECT_TRUE(fs::exists(Root() / "Inbox" / "doc-1.pdf"));
  EXPECT_EQ(ReconcileLocalAttachments(), 0);
}

TEST_F(LocalSweepTest, WithoutTheFeatureActivatedOnlyTheSweepRuns) {
  const std::int32_t vendor = Vendors(1)[0];
  Attach(kName, vendor, "w9.pdf", true);
  Attach(kName, vendor, "note.txt", false);
  ASSERT_TRUE(sim::DeleteListElement(KxEnumerations::kEdListName, vendor));
  DocManStatusMgr::SetDocManActivatedState(false);
  Server().ClearRequests();
  EXPECT_EQ(Run<DocManReconcileHelper>(286, CountsText(0, 0, 1, 0, 0)), S_OK);
  EXPECT_TRUE(Server().Requests().empty());
  EXPECT_TRUE(fs::exists(Root() / "Inbox" / "note.txt"));
}

int g_updates = 0;
HRESULT CountingUpdate() {
  ++g_updates;
  return S_OK;
}

TEST_F(LocalSweepTest, TheMaintenanceUpdateReconcilesSilently) {
  const std::int32_t vendor = Vendors(1)[0];
  const std::string online = Attach(kName, vendor, "w9.pdf", true);
  Attach(kName, vendor, "note.txt", false);
  ASSERT_TRUE(sim::DeleteListElement(KxEnumerations::kEdListName, vendor));
  sim::RegisterLibrary("UpdateHelperLib.dll",
                       {{"PerformUpdateForAttachedDocs",
                         reinterpret_cast<sim::LibraryFunction>(reinterpret_cast<void (*)()>(&CountingUpdate))}});
  // Neither the question nor the closing message: only the update's 187.
  Driver().ExpectMessage(187);
  DocManUtil::PerformUpdateForAttachedDocs();
  Driver().VerifyAllUsed();
  EXPECT_EQ(Driver().MessageNumbers(), std::vector<int>{187});
  EXPECT_EQ(g_updates, 1);
  EXPECT_TRUE(fs::exists(Root() / "Inbox" / "note.txt"));
  EXPECT_EQ(Fields(online)[40], "1") << "the online pass ran too";
}

}  // namespace
