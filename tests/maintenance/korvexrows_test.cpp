// The company file's objects as rows of the reconciliation: each row reads
// its object's key and has-attachments flag, writes the flag back to the
// company file only when it changes, and makes its object's context.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/docprefslib.h"
#include "host/sim.h"
#include "maintenance/attachmentreconcilekorvexaccountrow.h"
#include "maintenance/attachmentreconcilekorvexcompanyrow.h"
#include "maintenance/attachmentreconcilekorvexitemrow.h"
#include "maintenance/attachmentreconcilekorvexnamerow.h"
#include "maintenance/attachmentreconcilekorvextransactionrow.h"
#include "maintenance/docmanreconcilekxrecordset.h"
#include "paperdeck/attachmentcontext.h"
#include "paperdeck/txnattachmentcontext.h"
#include "tests/support/companyfixture.h"
#include "tests/support/localfiles.h"

namespace {

namespace sim = korvex::sim;

// Checks the rows against a company file that is opened and given a started module before each
// test. A company row is ready once constructed, a list row is loaded by record number, and a
// transaction row comes from stepping through the record set. Each test then compares what the row
// says with what the simulated host holds, so a flag kept only in the row would not pass.
class KorvexRowsTest : public kxtest::CompanyFileTest {
 protected:
  void SetUp() override {
    CompanyFileTest::SetUp();
    StartModule();
  }
  // Reads the preference past the row. The result is copied into a std::string before the local
  // TString goes out of scope.
  static std::string Preference() {
    Util::TString value;
    DBPreferences::GetCompanyDBPreference("DocManCompanyAttachmentsExist", value);
    return value.c_str();
  }
};

TEST_F(KorvexRowsTest, TheCompanyRowKeepsTheCompanyPreference) {
  AttachmentReconcileKorvexCompanyRow row;
  EXPECT_STREQ(row.GetKey().c_str(), "1");
  EXPECT_FALSE(row.GetHasAttachments());
  EXPECT_EQ(Preference(), "false");  // never stored before: stored now

  EXPECT_EQ(row.SetHasAttachments(true), S_OK);
  EXPECT_TRUE(row.GetHasAttachments());
  EXPECT_EQ(Preference(), "true");
  // A second, fresh row has no memory of the first one, so its flag must come from the company
  // file.
  EXPECT_TRUE(AttachmentReconcileKorvexCompanyRow().GetHasAttachments());

  // An unchanged flag writes nothing; a write that fails keeps what the
  // company file holds.
  sim::FailNthCall(sim::Fault::kPreferenceWrite, 1, true);
  // The fault armed above fails the first preference write. S_OK for true over true thus shows
  // that no write was tried, and the fault is still waiting for the change to false on the next
  // line.
  EXPECT_EQ(row.SetHasAttachments(true), S_OK);
  EXPECT_EQ(row.SetHasAttachments(false), E_FAIL);
  sim::ClearFaults();
  EXPECT_TRUE(row.GetHasAttachments());
  EXPECT_EQ(Preference(), "true");

  // CreateContext hands over a raw pointer that the caller owns, and it can be null, so it is
  // wrapped first and checked before use.
  std::unique_ptr<AttachmentContext> context(row.CreateContext());
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(std::string(context->GetSummaryText()), "Company: " + sim::CompanyName());
}

TEST_F(KorvexRowsTest, ListRowsReadAndWriteTheirElements) {
  const struct {
    const char* what;
    std::unique_ptr<AttachmentReconcileKorvexListRow> row;
    // A function rather than a stored list, so that the element can be read again after the row
    // has written to it.
    std::vector<sim::ListEntry> (*list)();
    std::int32_t listType;
  } kCases[] = {
      {"item", std::make_unique<AttachmentReconcileKorvexItemRow>(), &sim::ListItems, KxEnumerations::kEdListItem},
      {"account", std::make_unique<AttachmentReconcileKorvexAccountRow>(), &sim::ListAccounts,
       KxEnumerations::kEdListAccount},
      {"name", std::make_unique<AttachmentReconcileKorvexNameRow>(), &sim::ListNames, KxEnumerations::kEdListName},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    AttachmentReconcileKorvexListRow& row = *c.row;
    // A copy from before any change: its record number and ident stay usable after the element is
    // deleted below, but its flag goes stale.
    const sim::ListEntry e = c.list()[4];
    EXPECT_FALSE(row.LoadFromRecnum(e.recnum));
    EXPECT_STREQ(row.GetKey().c_str(), e.listIdent.c_str());
    std::unique_ptr<AttachmentContext> context(row.CreateContext());
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(std::string(context->GetSummaryText()), e.qualifiedName);
    EXPECT_EQ(context->GetContextInfoForDB().ident, e.recnum);

    // Its local storage folder decides whether it has local attachments.
    EXPECT_FALSE(row.HasLocalAttachments());
    kxtest::WriteFile(kxtest::FolderOf(*context) / "scan.pdf", "scan");
    EXPECT_TRUE(row.HasLocalAttachments());

    EXPECT_EQ(row.SetHasAttachments(true), S_OK);
    EXPECT_TRUE(row.GetHasAttachments());
    EXPECT_TRUE(c.list()[4].hasAttachments);

    // Loaded as the record set reads a list: the key as given.
    row.LoadFromRecnumAndKey({e.recnum, "given"});
    // No element has this ident, so the match shows that the key was taken over and not looked up.
    // The flag is still the stored one.
    EXPECT_STREQ(row.GetKey().c_str(), "given");
    EXPECT_TRUE(row.GetHasAttachments());

    // A deleted element has no context; one that is not there takes no flag.
    ASSERT_TRUE(sim::DeleteListElement(c.listType, e.recnum));
    row.LoadFromRecnum(e.recnum);
    EXPECT_EQ(row.CreateContext(), nullptr);
    // The test has not removed scan.pdf, yet a row whose element is deleted reports no local
    // attachments.
    EXPECT_FALSE(row.HasLocalAttachments());
    row.LoadFromRecnum(99999);
    // A failed load must also clear what the row held before: the earlier load left a key and a
    // true flag, and neither may survive.
    EXPECT_TRUE(row.GetKey().IsEmpty());
    EXPECT_EQ(row.SetHasAttachments(true), E_FAIL);
    EXPECT_FALSE(row.GetHasAttachments());
  }
}

TEST_F(KorvexRowsTest, ATransactionRowIsOneRowOfTheTransactionQuery) {
  // The first transaction without a name (a general journal) and the first
  // with one, as the record set hands them out.
  DocManReconcileKXRecordSet set(false);
  AttachmentReconcileKorvexRow* row = set.GetNext();
  while (row != nullptr && row->GetType() != AttachmentReconcileRow::kTypeTransaction) row = set.GetNext();
  ASSERT_NE(row, nullptr);
  // Cast once, ahead of the loop, which works only because GetNext refills this same object for
  // each transaction. Whatever is needed from a row must be read before the next call.
  auto* txn = static_cast<AttachmentReconcileKorvexTransactionRow*>(row);
  const std::vector<sim::TransactionEntry> txns = sim::ListTransactions();
  bool sawNamed = false, sawUnnamed = false;
  // The index and the row advance together, even on continue, so the record set must give
  // transactions in the order of ListTransactions.
  for (std::size_t i = 0; row != nullptr && !(sawNamed && sawUnnamed); ++i, row = set.GetNext()) {
    const sim::TransactionEntry& t = txns[i];
    ASSERT_EQ(txn->GetRecnum(), t.recnum);
    EXPECT_STREQ(txn->GetKey().c_str(), t.txnID.c_str());
    EXPECT_EQ(txn->GetViewType(), t.viewType);
    // A second unnamed transaction, with nameRecnum 0 and sawUnnamed already true, has its number,
    // key and view type checked but skips the context and the write.
    if (t.nameRecnum == 0 ? sawUnnamed : sawNamed) continue;
    (t.nameRecnum == 0 ? sawUnnamed : sawNamed) = true;
    std::unique_ptr<AttachmentContext> context(txn->CreateContext());
    ASSERT_NE(context, nullptr);
    // Casting to a reference throws if the context is of another type, so the test fails here
    // instead of using a null pointer.
    auto& c = dynamic_cast<TxnAttachmentContext&>(*context);
    EXPECT_STREQ(c.GetTxnInfo().GetID().c_str(), t.txnID.c_str());
    EXPECT_STREQ(c.GetTxnInfo().GetDocNumber().c_str(), t.docNumber.c_str());
    EXPECT_EQ(c.GetTxnInfo().GetDate().DayNumber(), t.date);
    EXPECT_EQ(c.GetNameInfo().GetNameType(), t.nameType);
    EXPECT_STREQ(c.GetNameInfo().GetQualifiedName().c_str(), t.nameText.c_str());
    EXPECT_EQ(c.GetNameInfo().GetID().IsEmpty(), t.nameRecnum == 0);

    EXPECT_EQ(txn->SetHasAttachments(true), S_OK);
    EXPECT_TRUE(txn->GetHasAttachments());
    EXPECT_TRUE(sim::ListTransactions()[i].hasAttachments);
  }
  // Without this, data holding only one of the two sorts would pass with half of the checks never
  // run.
  EXPECT_TRUE(sawNamed && sawUnnamed);
}

}  // namespace

TEST_F(KorvexRowsTest, ATransactionRowHasLocalAttachmentsOnlyWithFilesInItsFolder) {
  DocManReconcileKXRecordSet set(false);
  AttachmentReconcileKorvexRow* row = set.GetNext();
  while (row != nullptr && row->GetType() != AttachmentReconcileRow::kTypeTransaction) row = set.GetNext();
  ASSERT_NE(row, nullptr);
  std::unique_ptr<AttachmentContext> context(row->CreateContext());
  ASSERT_NE(context, nullptr);
  // Asked before the folder is created below, since a missing folder and an empty one are separate
  // cases.
  EXPECT_FALSE(row->HasLocalAttachments()) << "no folder";
  const std::filesystem::path folder = kxtest::FolderOf(*context);
  std::filesystem::create_directories(folder);
  EXPECT_FALSE(row->HasLocalAttachments()) << "an empty folder";
  kxtest::TempDir source;
  kxtest::WriteFile(source.path() / "scan.pdf", "scan");
  // The source lies in a folder of its own, so only the attached copy can turn the answer to true.
  ASSERT_FALSE(kxtest::AttachLocally(*context, source.path() / "scan.pdf").empty());
  EXPECT_TRUE(row->HasLocalAttachments());
}
