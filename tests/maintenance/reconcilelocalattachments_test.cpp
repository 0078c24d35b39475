// The local sweep: documents of objects the company file no longer holds
// move with their rows into the local Inbox, on their own and at the end of
// a migration; those of existing objects stay.
#include "maintenance/reconcilelocalattachments.h"

#include <gtest/gtest.h>

#include "host/docprefslib.h"
#include "host/hostlistslib.h"
#include "host/sim.h"
#include "tests/maintenance/migrationfixture.h"

namespace kxtest {
namespace {

namespace sim = korvex::sim;

using LocalSweep = MigrationTest;

TEST_F(LocalSweep, TheDocumentsOfVanishedObjectsMoveIntoTheInboxAndTheOthersStay) {
  AddDocument("of the name.txt", "name", Target::kName, 0);
  AddDocument("of the invoice.pdf", "invoice", Target::kTransaction, 0);
  AddDocument("of the item.png", "item", Target::kItem, 0);
  ExpectCancelForm();
  ASSERT_EQ(Migrate(), 0);
  ASSERT_EQ(LocalRows().size(), 3u);

  ASSERT_TRUE(sim::DeleteListElement(KxEnumerations::kEdListName, sim::ListNames().at(0).recnum));
  ASSERT_TRUE(sim::DeleteTransaction(sim::ListTransactions().at(0).recnum));
  EXPECT_EQ(ReconcileLocalAttachments(), 2);

  std::map<std::string, std::string> files = LocalFiles();
  EXPECT_EQ(files["Inbox/of the name.txt"], "name");
  EXPECT_EQ(files["Inbox/of the invoice.pdf"], "invoice");
  EXPECT_EQ(files.size(), 3u);
  int inInbox = 0;
  for (const DBAttachedDocStruct& row : LocalRows()) {
    if (row.ident == 0) ++inInbox;
  }
  EXPECT_EQ(inInbox, 2);
  // Nothing vanished since: nothing more to do.
  EXPECT_EQ(ReconcileLocalAttachments(), 0);
}

TEST_F(LocalSweep, TransactionsAreAskedForInGroupsOf75AndOnlyTheDeletedOneVanishes) {
  std::vector<sim::TransactionEntry> transactions = sim::ListTransactions();
  ASSERT_GE(transactions.size(), 80u);
  for (std::size_t i = 0; i < 80; ++i) {
    DBAttachedDocStruct row;
    row.kind = 5;
    row.type = static_cast<std::int16_t>(transactions[i].viewType);
    row.ident = transactions[i].recnum;
    row.fileName = "doc.pdf";
    ASSERT_TRUE(DBAttachedDoc::SetAttachedDocRecord(row).Succeeded());
  }
  ASSERT_TRUE(sim::DeleteTransaction(transactions[76].recnum));
  std::vector<std::int32_t> idents;
  for (std::size_t i = 0; i < 80; ++i) idents.push_back(transactions[i].recnum);
  EXPECT_EQ(FindExistingTransactions(idents).size(), 79u);
  // Its folder does not exist: it still counts as one vanished object.
  EXPECT_EQ(ReconcileLocalAttachments(), 1);
}

TEST_F(LocalSweep, AMigrationThatFinishesSweepsTheDocumentsOfVanishedObjects) {
  AddDocument("orphan.txt", "orphan", Target::kName, 0);
  ExpectCancelForm();
  ASSERT_EQ(Migrate(), 0);
  ASSERT_TRUE(sim::DeleteListElement(KxEnumerations::kEdListName, sim::ListNames().at(0).recnum));
  ASSERT_TRUE(DBPreferences::SetCompanyDBPreference("KADMigrationState", "").Succeeded());
  AddDocument("new.pdf", "new");
  ExpectCancelForm();
  ASSERT_EQ(Migrate(), 0);
  std::map<std::string, std::string> files = LocalFiles();
  EXPECT_EQ(files["Inbox/orphan.txt"], "orphan");
  EXPECT_EQ(files["Inbox/new.pdf"], "new");
  EXPECT_EQ(files.size(), 2u);
}

}  // namespace
}  // namespace kxtest
