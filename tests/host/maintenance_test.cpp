// The host's company-file maintenance in the sim: condensing removes the old
// transactions and tells the modules of each; an accountant's changes land
// all at once or not at all, and are told afterwards in their order.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/appcorelib.h"
#include "host/elementcorelib.h"
#include "host/hostlistslib.h"
#include "host/prefslib.h"
#include "host/sim.h"
#include "host/txncorelib.h"
#include "tests/support/companyfixture.h"

namespace {

namespace sim = korvex::sim;
using Kind = sim::AccountantChange::Kind;

// What the modules are told, in order: "txn N" for a deleted transaction,
// "merged L:A>B" and "deleted L:A" for list elements (with the elements'
// qualified names as they were).
class HostChangeListener : public CNotify<CNotifyDataTransaction>, public CNotify<CNotifyDataEdListElement> {
 public:
  // The record number is turned into text during the call, so nothing in told refers to the
  // notification or its transaction afterwards.
  void OnNotify(const CNotifyDataTransaction* n) override {
    told.push_back("txn " + std::to_string(n->GetTransaction()->GetM().GetRecNum()));
  }
  void OnNotify(const CNotifyDataEdListElement* n) override {
    // One buffer serves both names. The element's name is appended to the text before the second
    // call writes the survivor's name over it, so keep the two calls in separate statements.
    char name[CAbstractEdListElement::kQualifiedNameSize];
    // An event code other than kMerged is written as "deleted ", so another kind of event would
    // show up in told under that word.
    std::string text = n->GetEventCode() == CNotifyDataEdListElement::kMerged ? "merged " : "deleted ";
    text += std::to_string(n->GetListType()) + ":" + n->GetElement()->GetQualifiedName(name);
    if (n->GetSurvivingElement()) text += std::string(">") + n->GetSurvivingElement()->GetQualifiedName(name);
    told.push_back(text);
  }
  std::vector<std::string> told;
};

using MaintenanceTest = kxtest::CompanyFileTest;

// The expectations are worked out from the list as it stands before the condense, because the
// removed transactions can't be listed afterwards.
TEST_F(MaintenanceTest, CondensingRemovesTheTransactionsBeforeTheDateAndTellsOfEach) {
  const std::vector<sim::TransactionEntry> before = sim::ListTransactions();
  // The date itself is kept: a transaction of 31 March 2023 goes, one of 1 April 2023 stays. The
  // comparison is strict here, and the check on the remaining transactions uses "not before" to
  // match.
  const DateType32 cut = DateType32::FromYMD(2023, 4, 1);
  std::vector<std::int32_t> expectRemoved;
  std::vector<std::string> expectTold;
  for (const sim::TransactionEntry& t : before) {
    if (t.date < cut.DayNumber()) {
      // Both expectations are filled in the order of the listing, and vectors compare element by
      // element, so the condense must remove and tell in that same order.
      expectRemoved.push_back(t.recnum);
      expectTold.push_back("txn " + std::to_string(t.recnum));
    }
  }
  // These two guards keep the test meaningful: there must be something to remove and something to
  // keep, or the comparisons below would pass without proving much.
  ASSERT_GT(expectRemoved.size(), 10u);
  ASSERT_LT(expectRemoved.size(), before.size());
  const std::size_t names = sim::ListNames().size();

  HostChangeListener listener;
  std::vector<std::int32_t> removed;
  // The listener has to exist before this call, since it hears only what is sent during its
  // lifetime.
  ASSERT_TRUE(sim::CondenseCompanyFile(cut, &removed));
  EXPECT_EQ(removed, expectRemoved);
  EXPECT_EQ(listener.told, expectTold);
  const std::vector<sim::TransactionEntry> after = sim::ListTransactions();
  EXPECT_EQ(after.size(), before.size() - removed.size());
  for (const sim::TransactionEntry& t : after) EXPECT_GE(t.date, cut.DayNumber());
  // The total held in the preferences must follow the removal and agree with a fresh listing.
  EXPECT_EQ(CDynamicPrefs::GetTotTrans(), static_cast<std::int32_t>(after.size()));
  // Names stay, even those whose transactions have been condensed away.
  EXPECT_EQ(sim::ListNames().size(), names);

  // A second condense on the same date finds nothing; no date is refused.
  listener.told.clear();
  // The vector still holds the first run's record numbers, so finding it empty also shows that the
  // call replaces its contents and doesn't append to them.
  ASSERT_TRUE(sim::CondenseCompanyFile(cut, &removed));
  EXPECT_TRUE(removed.empty());
  std::string error;
  // A default DateType32 carries no date. The call must fail and say so, where taking it as some
  // very early or late day would go unnoticed.
  EXPECT_FALSE(sim::CondenseCompanyFile(DateType32(), &removed, &error));
  EXPECT_NE(error.find("no date"), std::string::npos);
  // Covers both calls since the clear: the one that found nothing and the one that was refused.
  EXPECT_TRUE(listener.told.empty());
  sim::CloseCompanyFile();
  EXPECT_FALSE(sim::CondenseCompanyFile(cut, &removed, &error));
}

TEST_F(MaintenanceTest, AnAccountantsChangesLandTogetherAndAreToldInOrder) {
  // By position the scenario renames an account (0), merges one vendor into another (1), corrects
  // an invoice (2), deletes a transaction (3) and adds a journal entry (4). The indexes below rely
  // on that order.
  const std::vector<sim::AccountantChange> changes = sim::AccountantCopyScenario();
  ASSERT_EQ(changes.size(), 5u);
  // A copy taken before the import, so that the corrected invoice can be compared with its earlier
  // number, date and id.
  const sim::TransactionEntry invoice = [&] {
    for (const sim::TransactionEntry& t : sim::ListTransactions())
      if (t.recnum == changes[2].recnum) return t;
    return sim::TransactionEntry();
  }();
  // This listing must outlive the iterators found in it. It also keeps the qualified names from
  // before the merge, which are the ones the listener is told.
  const std::vector<sim::ListEntry> names = sim::ListNames();
  auto name = [&](std::int32_t recnum) {
    return std::find_if(names.begin(), names.end(), [&](const sim::ListEntry& e) { return e.recnum == recnum; });
  };
  const auto vendor = name(changes[1].recnum);
  const auto survivor = name(changes[1].intoRecnum);
  const std::size_t txnsBefore = sim::ListTransactions().size();

  HostChangeListener listener;
  sim::AccountantImportResult result;
  std::string error;
  ASSERT_TRUE(sim::ImportAccountantChanges(changes, &result, &error)) << error;

  // Five changes give two notices here: the rename, the correction and the addition send nothing
  // that this listener hears. The merge comes before the deletion, as in the list of changes.
  EXPECT_EQ(listener.told,
            (std::vector<std::string>{"merged 2:" + vendor->qualifiedName + ">" + survivor->qualifiedName,
                                      "txn " + std::to_string(changes[3].recnum)}));
  // Record numbers count from 1 and follow the listing, so record 1 is at index 0.
  EXPECT_EQ(sim::ListAccounts()[changes[0].recnum - 1].name, changes[0].name);
  // A merged name isn't taken out of the listing but marked deleted in its old place, which is why
  // its earlier index still finds it.
  EXPECT_TRUE(sim::ListNames()[vendor - names.begin()].deleted);
  ASSERT_EQ(sim::ListMergeHistory().size(), 1u);
  EXPECT_EQ(sim::ListMergeHistory()[0].absorbedRecnum, changes[1].recnum);
  ASSERT_EQ(result.addedTransactions.size(), 1u);
  const std::vector<sim::TransactionEntry> txns = sim::ListTransactions();
  EXPECT_EQ(txns.size(), txnsBefore);  // one deleted, one added
  for (const sim::TransactionEntry& t : txns) {
    EXPECT_NE(t.recnum, changes[3].recnum);
    EXPECT_NE(t.vendorId, changes[1].recnum);  // the merged vendor's transactions moved
    if (t.recnum == invoice.recnum) {
      // Corrected, its transaction id kept.
      EXPECT_EQ(t.docNumber, invoice.docNumber + "-A");
      EXPECT_EQ(t.date, invoice.date + 1);
      EXPECT_EQ(t.txnID, invoice.txnID);
    }
    if (t.recnum == result.addedTransactions[0]) {
      EXPECT_EQ(t.viewType, kTViewJournal);
      // The change gives its name as a record number with a name type; on the stored transaction
      // it appears as the customer.
      EXPECT_EQ(t.customerId, changes[4].nameRecnum);
      EXPECT_EQ(t.docNumber, "GJ-ADJ");
    }
  }
}

TEST_F(MaintenanceTest, AChangeThatCannotBeMadeRefusesTheWholeImport) {
  const std::vector<sim::ListEntry> namesBefore = sim::ListNames();
  const std::vector<sim::ListEntry> itemsBefore = sim::ListItems();
  const std::vector<sim::TransactionEntry> txnsBefore = sim::ListTransactions();
  const std::int32_t vendorA = [&] {
    for (const sim::ListEntry& n : namesBefore)
      if (n.type == KxEnumerations::kNameVendor) return n.recnum;
    return 0;
  }();
  // Sets the kind alone and leaves the other fields at their defaults, so each change below states
  // just what it needs.
  auto change = [](Kind kind) {
    sim::AccountantChange c;
    c.kind = kind;
    return c;
  };
  // This change and the next two can be made. They come first in each import so that a refusal of
  // the fourth has real work to take back: an item, a name and a deletion.
  sim::AccountantChange add = change(Kind::kAddElement);
  add.list = KxEnumerations::kEdListItem;
  add.name = "Consulting";
  sim::AccountantChange rename = change(Kind::kRenameElement);
  rename.list = KxEnumerations::kEdListName;
  rename.recnum = vendorA;
  rename.name = "Renamed";
  sim::AccountantChange removeTxn = change(Kind::kDeleteTransaction);
  removeTxn.recnum = txnsBefore[3].recnum;

  struct Case {
    const char* what;
    sim::AccountantChange bad;
  };
  // Valid by itself, and wrong only because the third change deletes the same transaction. It is
  // refused only if a change is judged by the state its predecessors leave.
  sim::AccountantChange again = removeTxn;  // already deleted by the change before it
  sim::AccountantChange mixedMerge = change(Kind::kMergeElements);
  mixedMerge.list = KxEnumerations::kEdListName;
  mixedMerge.recnum = vendorA;
  // The first customer, to set against the first vendor: both are in the name list, but of
  // different types.
  mixedMerge.intoRecnum = [&] {
    for (const sim::ListEntry& n : namesBefore)
      if (n.type == KxEnumerations::kNameCustomer) return n.recnum;
    return 0;
  }();
  sim::AccountantChange noName = change(Kind::kAddTransaction);
  noName.viewType = kTViewCheck;
  noName.date = txnsBefore[0].date;
  noName.nameType = KxEnumerations::kNameVendor;
  noName.nameRecnum = 99999;
  sim::AccountantChange emptyRename = rename;
  emptyRename.name.clear();
  const Case cases[] = {{"a transaction deleted twice", again},
                        {"names of two name types merged", mixedMerge},
                        {"a transaction for a name that does not exist", noName},
                        {"an element renamed to nothing", emptyRename}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HostChangeListener listener;
    std::string error;
    // The result may be null when the caller doesn't want it.
    EXPECT_FALSE(sim::ImportAccountantChanges({add, rename, removeTxn, c.bad}, nullptr, &error));
    // Changes are counted from 1 in the message, so the one at index 3 is "change 4".
    EXPECT_NE(error.find("change 4"), std::string::npos) << error;
    EXPECT_TRUE(listener.told.empty());
    EXPECT_EQ(sim::ListNames().size(), namesBefore.size());
    // A count can't show a rename, so the name itself is compared. The counts below catch the
    // added item and the deleted transaction.
    EXPECT_EQ(sim::ListNames()[vendorA - 1].name, namesBefore[vendorA - 1].name);
    EXPECT_EQ(sim::ListItems().size(), itemsBefore.size());
    EXPECT_EQ(sim::ListTransactions().size(), txnsBefore.size());
    EXPECT_TRUE(sim::ListMergeHistory().empty());
  }
}

}  // namespace
