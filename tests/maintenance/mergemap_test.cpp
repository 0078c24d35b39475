// Where merged-away list elements ended up: chains of merges lead to the
// element that survived, a history that loops still ends, and only rows of
// merged-away items, accounts and names find a survivor.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/sim.h"
#include "maintenance/attachmentreconcilekorvexrow.h"
#include "maintenance/docmanreconcileedlistmergemap.h"
#include "paperdeck/attachmentcontext.h"
#include "tests/support/companyfixture.h"

namespace {

namespace sim = korvex::sim;
using Row = AttachmentReconcileRow;
constexpr std::int32_t kNames = KxEnumerations::kEdListName, kItems = KxEnumerations::kEdListItem,
                       kAccounts = KxEnumerations::kEdListAccount;

class PlainRow : public AttachmentReconcileRow {
 public:
  PlainRow(int type, const std::string& key) : AttachmentReconcileRow(type, key.c_str()) {}
  AttachmentContext* CreateContext() const override { return nullptr; }
  void AfterLoad() override {}
};

class MergeMapTest : public kxtest::CompanyFileTest {
 protected:
  void SetUp() override {
    CompanyFileTest::SetUp();
    StartModule();
  }
  // The record numbers of the first `count` top-level vendors.
  static std::vector<std::int32_t> Vendors(std::size_t count) {
    std::vector<std::int32_t> vendors;
    for (const sim::ListEntry& n : sim::ListNames())
      if (n.type == KxEnumerations::kNameVendor && n.parentRecnum == 0 && vendors.size() < count)
        vendors.push_back(n.recnum);
    return vendors;
  }
  static std::string Ident(std::vector<sim::ListEntry> (*list)(), std::int32_t recnum) {
    return list()[recnum - 1].listIdent;
  }
};

TEST_F(MergeMapTest, AChainOfMergesLeadsToTheSurvivor) {
  const std::vector<std::int32_t> v = Vendors(3);
  ASSERT_EQ(v.size(), 3u);
  ASSERT_TRUE(sim::MergeListElements(kNames, v[0], v[1]));
  ASSERT_TRUE(sim::MergeListElements(kNames, v[1], v[2]));
  ASSERT_TRUE(sim::MergeListElements(kItems, 4, 2));
  ASSERT_TRUE(sim::MergeListElements(kAccounts, 21, 22));

  const DocManReconcileEdListMergeMap map;
  EXPECT_EQ(map.FindMergedName(v[0]), v[2]);
  EXPECT_EQ(map.FindMergedName(v[1]), v[2]);
  EXPECT_EQ(map.FindMergedName(v[2]), 0);
  EXPECT_EQ(map.FindMergedItem(4), 2);
  EXPECT_EQ(map.FindMergedAccount(21), 22);
  EXPECT_EQ(map.FindMergedItem(v[0]), 0);  // the lists are apart

  // A row keyed by the merged-away element's ident gives the survivor's row.
  const PlainRow away(Row::kTypeName, Ident(&sim::ListNames, v[0]));
  std::unique_ptr<AttachmentReconcileKorvexRow> survivor(map.GetMergedToReconcileRow(&away));
  ASSERT_NE(survivor, nullptr);
  EXPECT_EQ(survivor->GetType(), Row::kTypeName);
  EXPECT_EQ(std::string(survivor->GetKey()), Ident(&sim::ListNames, v[2]));
  std::unique_ptr<AttachmentContext> context(survivor->CreateContext());
  EXPECT_NE(context, nullptr);
  const PlainRow awayItem(Row::kTypeItem, Ident(&sim::ListItems, 4));
  std::unique_ptr<AttachmentReconcileKorvexRow> item(map.GetMergedToReconcileRow(&awayItem));
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(std::string(item->GetKey()), Ident(&sim::ListItems, 2));

  // Only merged-away items, accounts and names find a survivor.
  struct Case {
    const char* what;
    int type;
    std::string key;
  };
  const Case cases[] = {
      {"the company", Row::kTypeCompany, "1"},
      {"a transaction", Row::kTypeTransaction, sim::ListTransactions()[0].txnID},
      {"no object", Row::kTypeNone, Ident(&sim::ListNames, v[0])},
      {"a name never merged", Row::kTypeName, Ident(&sim::ListNames, v[2])},
      {"a key without a hexadecimal number", Row::kTypeItem, "-80000004-1"},
      {"an empty key", Row::kTypeName, ""},
      {"an exportable id without bit 31", Row::kTypeItem, "4-1"},
      {"more than 32 bits", Row::kTypeItem, "180000004-1"},
      {"a record number the list lacks", Row::kTypeName, "8000FFFF-1"},
  };
  for (const Case& c : cases) {
    PlainRow row(c.type, c.key);
    EXPECT_EQ(std::unique_ptr<AttachmentReconcileKorvexRow>(map.GetMergedToReconcileRow(&row)), nullptr) << c.what;
  }
  EXPECT_EQ(map.GetMergedToReconcileRow(nullptr), nullptr);
  EXPECT_NE(Log().find("Cannot Continue--check for NULL != pRow failed."), std::string::npos);
}

TEST_F(MergeMapTest, AHistoryThatLoopsStillEnds) {
  // A damaged history: P into Q and Q into P, R into that loop, S into
  // itself, and T twice (its first merge counts).
  const std::int32_t p = 1, q = 2, r = 3, s = 4, t = 5, u = 6, w = 7;
  const std::int32_t rows[][2] = {{p, q}, {q, p}, {r, p}, {s, s}, {t, u}, {t, w}};
  for (const auto& m : rows) ASSERT_TRUE(sim::RecordMergeHistory(kItems, m[0], m[1]));
  ASSERT_TRUE(sim::RecordMergeHistory(9, 1, 2));  // a list the map does not know

  const DocManReconcileEdListMergeMap map;
  EXPECT_EQ(map.FindMergedItem(p), q);
  EXPECT_EQ(map.FindMergedItem(q), p);
  EXPECT_EQ(map.FindMergedItem(r), q);
  EXPECT_EQ(map.FindMergedItem(s), s);
  EXPECT_EQ(map.FindMergedItem(t), u);
  EXPECT_EQ(map.FindMergedItem(u), 0);
  EXPECT_EQ(map.FindMergedItem(w), 0);
  EXPECT_EQ(map.FindMergedName(1), 0);
}

TEST_F(MergeMapTest, WithoutMergeDataNothingIsFound) {
  const DocManReconcileEdListMergeMap empty;
  PlainRow row(Row::kTypeItem, Ident(&sim::ListItems, 4));
  EXPECT_EQ(empty.FindMergedItem(4), 0);
  EXPECT_EQ(empty.GetMergedToReconcileRow(&row), nullptr);

  // History that cannot be read gives empty maps.
  ASSERT_TRUE(sim::MergeListElements(kItems, 4, 2));
  sim::CloseCompanyFile();
  const DocManReconcileEdListMergeMap unread;
  EXPECT_EQ(unread.FindMergedItem(4), 0);
}

}  // namespace
