// The company file's side of the reconciliation: every object that can
// carry documents, once, in the order of the rows (the company, items,
// accounts, names, transactions, each by key), with the working display
// shown only when asked for and never in server mode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/hosttoolslib.h"
#include "host/sim.h"
#include "maintenance/attachmentreconcilekorvexrow.h"
#include "maintenance/docmanreconcilekxrecordset.h"
#include "tests/support/companyfixture.h"

namespace {

namespace sim = korvex::sim;
using Row = AttachmentReconcileRow;

struct Seen {
  int type;
  std::string key;
  bool flag;
  bool operator==(const Seen&) const = default;
};

std::vector<Seen> Walk(DocManReconcileKXRecordSet& set) {
  std::vector<Seen> seen;
  for (AttachmentReconcileKorvexRow* row = set.GetNext(); row != nullptr; row = set.GetNext()) {
    EXPECT_EQ(row, set.GetCurrentRow());
    seen.push_back({row->GetType(), row->GetKey().c_str(), row->GetHasAttachments()});
  }
  EXPECT_EQ(set.GetCurrentRow(), nullptr);
  EXPECT_EQ(set.GetNext(), nullptr);
  return seen;
}

// What the walk must give: the live elements of each list in record order
// (fixed-width idents sort as their record numbers), then the transactions.
std::vector<Seen> Expected(bool companyFlag = false) {
  std::vector<Seen> rows = {{Row::kTypeCompany, "1", companyFlag}};
  const std::pair<int, std::vector<sim::ListEntry>> lists[] = {
      {Row::kTypeItem, sim::ListItems()}, {Row::kTypeAccount, sim::ListAccounts()}, {Row::kTypeName, sim::ListNames()}};
  for (const auto& [type, entries] : lists)
    for (const sim::ListEntry& e : entries)
      if (!e.deleted) rows.push_back({type, e.listIdent, e.hasAttachments});
  for (const sim::TransactionEntry& t : sim::ListTransactions())
    rows.push_back({Row::kTypeTransaction, t.txnID, t.hasAttachments});
  return rows;
}

class RecordSetTest : public kxtest::CompanyFileTest {
 protected:
  void SetUp() override {
    CompanyFileTest::SetUp();
    StartModule();
  }
};

TEST_F(RecordSetTest, AnEmptyCompanyFileYieldsTheCompanyAlone) {
  ASSERT_TRUE(sim::OpenCompanyFile(MakeCompanyFile("Empty.kxc", false)));
  DocManReconcileKXRecordSet set(false);
  EXPECT_EQ(set.GetCurrentRow()->GetType(), Row::kTypeNone);
  EXPECT_EQ(Walk(set), (std::vector<Seen>{{Row::kTypeCompany, "1", false}}));
}

TEST_F(RecordSetTest, EveryLiveObjectComesOnceInTheOrderOfTheRows) {
  // Deleted and merged-away elements are left out; flags come as stored.
  const std::vector<sim::ListEntry> names = sim::ListNames();
  std::int32_t a = 0, b = 0;
  for (const sim::ListEntry& n : names) {
    if (n.type != KxEnumerations::kNameVendor) continue;
    (a == 0 ? a : b) = n.recnum;
    if (b != 0) break;
  }
  ASSERT_TRUE(sim::MergeListElements(KxEnumerations::kEdListName, a, b));
  ASSERT_TRUE(sim::DeleteListElement(KxEnumerations::kEdListItem, 3));
  ASSERT_TRUE(
      sim::DeleteListElement(KxEnumerations::kEdListAccount, static_cast<std::int32_t>(sim::ListAccounts().size())));
  ASSERT_TRUE(sim::DeleteTransaction(10));
  {
    DocManReconcileKXRecordSet set(false);
    set.GetNext()->SetHasAttachments(true);
    set.GetNext()->SetHasAttachments(true);  // the first item
  }

  DocManReconcileKXRecordSet set(false);
  const std::vector<Seen> seen = Walk(set);
  const std::vector<Seen> expected = Expected(true);
  EXPECT_EQ(seen, expected);
  ASSERT_GT(seen.size(), 300u);
  EXPECT_TRUE(seen[1].flag);
  // Each row sorts after the one before it: the merge join can pair them.
  for (std::size_t i = 1; i < seen.size(); ++i) {
    if (seen[i].type != seen[i - 1].type) {
      EXPECT_GT(seen[i].type, seen[i - 1].type);
    } else {
      EXPECT_LT(Row::CompareKeys(seen[i - 1].key.c_str(), seen[i].key.c_str()), 0) << seen[i].key;
    }
  }
  // Record numbers past 15 and 255 take another hexadecimal digit: keys
  // still sort as the record numbers do.
  EXPECT_GT(sim::ListTransactions().size(), 256u);
}

TEST_F(RecordSetTest, FlagWritesOfTheWalkTakePartInTheHostTransaction) {
  ASSERT_EQ(TransactionManager::BeginTransaction(), 0);
  {
    DocManReconcileKXRecordSet set(false);
    for (AttachmentReconcileKorvexRow* row = set.GetNext(); row != nullptr; row = set.GetNext())
      EXPECT_EQ(row->SetHasAttachments(true), S_OK) << row->ToString().c_str();
  }
  EXPECT_TRUE(sim::ListTransactions().back().hasAttachments);
  ASSERT_EQ(TransactionManager::AbortTransaction(), 0);
  DocManReconcileKXRecordSet set(false);
  EXPECT_EQ(Walk(set), Expected());
  for (const Seen& s : Expected()) EXPECT_FALSE(s.flag) << s.key;
}

TEST_F(RecordSetTest, TheWorkingDisplayIsShownOnlyWhenAskedAndNotInServerMode) {
  std::vector<sim::WorkingDisplayState> states;
  sim::SetWorkingObserver([&](const sim::WorkingDisplayState& s) { states.push_back(s); });
  struct Case {
    const char* what;
    bool showProgress;
    bool serverMode;
    bool shown;
  };
  const Case cases[] = {
      {"asked", true, false, true}, {"not asked", false, false, false}, {"asked in server mode", true, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    states.clear();
    sim::SetServerMode(c.serverMode);
    {
      DocManReconcileKXRecordSet set(c.showProgress);
      EXPECT_TRUE(states.empty());  // nothing before the first row
      Walk(set);
      EXPECT_FALSE(sim::CurrentWorkingDisplay().shown);
    }
    sim::SetServerMode(false);
    ASSERT_EQ(!states.empty(), c.shown);
    if (!c.shown) continue;
    EXPECT_TRUE(states.front().shown);
    EXPECT_EQ(states.front().title, "Checking the attached documents against the company file...");
    EXPECT_FALSE(states.back().shown);
    // About fifty steps, reaching the whole.
    int reports = 0;
    for (const sim::WorkingDisplayState& s : states) reports += s.shown ? 1 : 0;
    EXPECT_GE(reports, 45);
    EXPECT_LE(reports, 60);
    EXPECT_GE(states[states.size() - 2].percent, 95);
  }

  // A walk given up midway takes the display down with the record set.
  states.clear();
  {
    DocManReconcileKXRecordSet set(true);
    set.GetNext();
    set.GetNext();
    EXPECT_TRUE(sim::CurrentWorkingDisplay().shown);
  }
  EXPECT_FALSE(sim::CurrentWorkingDisplay().shown);
  sim::SetWorkingObserver(nullptr);
}

}  // namespace
