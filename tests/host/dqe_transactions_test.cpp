// The host's database transactions: what is written inside one lands when
// it ends and vanishes when it is aborted, nested ones included, and the
// attached-document batches take part in them.
#include <gtest/gtest.h>

#include "host/attacheddoclib.h"
#include "host/docprefslib.h"
#include "host/hosttoolslib.h"
#include "host/sim.h"
#include "tests/support/companyfixture.h"

namespace {

using DqeTransactionsTest = kxtest::CompanyFileTest;

// Counts through the simulator's own listing rather than through DBAttachedDoc, so the tests check
// what is stored without relying on the interface that wrote it.
std::size_t RowCount() {
  return korvex::sim::ListAttachedDocs().size();
}

// The ASSERT returns from this helper only, not from the calling test; a row that failed to go in
// also shows up in the row counts that follow.
void AddRow() {
  DBAttachedDocStruct row;
  ASSERT_TRUE(DBAttachedDoc::SetAttachedDocRecord(row).Succeeded());
}

TEST_F(DqeTransactionsTest, EndKeepsAndAbortUndoesTheWrites) {
  ASSERT_EQ(TransactionManager::BeginTransaction(), 0);
  AddRow();
  ASSERT_TRUE(DBPreferences::SetCompanyDBPreference("KADMigrationState", "Start").Succeeded());
  ASSERT_EQ(TransactionManager::AbortTransaction(), 0);
  EXPECT_EQ(RowCount(), 0u);
  Util::TString value;
  // The code must be "not found": an aborted preference is gone, not left behind with an empty
  // value.
  EXPECT_EQ(DBPreferences::GetCompanyDBPreference("KADMigrationState", value).GetCode(), Util::Status::kPrefNotFound);

  ASSERT_EQ(TransactionManager::BeginTransaction(), 0);
  AddRow();
  std::vector<DBAttachedDocStruct> batch(2);
  ASSERT_TRUE(DBAttachedDoc::SetAttachedDocAsBatch(batch).Succeeded());
  ASSERT_EQ(TransactionManager::EndTransaction(), 0);
  // One single row plus a batch of two makes 3; the row aborted above adds nothing.
  EXPECT_EQ(RowCount(), 3u);
  // Reading again after reopening shows that the ended transaction reached the company file and
  // not just the open session.
  Reopen();
  EXPECT_EQ(RowCount(), 3u);
}

TEST_F(DqeTransactionsTest, NestedTransactionsEndOrAbortOnlyTheirOwnWrites) {
  ASSERT_EQ(TransactionManager::BeginTransaction(), 0);
  AddRow();
  ASSERT_EQ(TransactionManager::BeginTransaction(), 0);
  AddRow();
  ASSERT_EQ(TransactionManager::AbortTransaction(), 0);
  // The outer row is still visible inside its own open transaction; only the inner row went with
  // the abort.
  EXPECT_EQ(RowCount(), 1u);
  ASSERT_EQ(TransactionManager::BeginTransaction(), 0);
  AddRow();
  ASSERT_EQ(TransactionManager::EndTransaction(), 0);
  ASSERT_EQ(TransactionManager::EndTransaction(), 0);
  // One outer row, none from the aborted inner transaction and one from the ended one make 2.
  EXPECT_EQ(RowCount(), 2u);

  // Nothing left to end or abort.
  EXPECT_NE(TransactionManager::EndTransaction(), 0);
  EXPECT_NE(TransactionManager::AbortTransaction(), 0);
}

TEST_F(DqeTransactionsTest, ClosingTheCompanyFileRollsBackAnOpenTransaction) {
  ASSERT_EQ(TransactionManager::BeginTransaction(), 0);
  AddRow();
  korvex::sim::CloseCompanyFile();
  EXPECT_NE(TransactionManager::BeginTransaction(), 0);  // no company file
  Reopen();
  EXPECT_EQ(RowCount(), 0u);
  // The rolled-back transaction does not come back with the file, so there is nothing to end.
  EXPECT_NE(TransactionManager::EndTransaction(), 0);
}

}  // namespace
