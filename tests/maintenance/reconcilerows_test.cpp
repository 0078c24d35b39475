// The rows of the reconciliation's merge join: how two rows compare, and
// which type and key an online record's fields give.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "maintenance/attachmentreconcilekorvexrow.h"
#include "maintenance/attachmentreconcilenpprow.h"
#include "tests/support/hostfixture.h"

namespace {

using Row = AttachmentReconcileRow;

// A row of a given type and key, as either side would make it.
class PlainRow : public AttachmentReconcileRow {
 public:
  PlainRow(int type, const char* key) : AttachmentReconcileRow(type, key) {}
  AttachmentContext* CreateContext() const override { return nullptr; }
  void AfterLoad() override {}
};

int Sign(int value) {
  return value < 0 ? -1 : value > 0 ? 1 : 0;
}

using ReconcileRowsTest = kxtest::HostTest;

TEST_F(ReconcileRowsTest, RowsCompareByTypeThenByKey) {
  struct Case {
    int typeA;
    const char* keyA;
    int typeB;
    const char* keyB;
    int sign;
  };
  const Case cases[] = {
      // Company and None rows pair with any row of their type.
      {Row::kTypeCompany, "1", Row::kTypeCompany, "2", 0},
      {Row::kTypeNone, "", Row::kTypeNone, "x", 0},
      // The type decides first, whatever the keys.
      {Row::kTypeItem, "FFFFFFFF-9", Row::kTypeAccount, "80000001-0", -1},
      {Row::kTypeNone, "z", Row::kTypeCompany, "", -1},
      {Row::kTypeTransaction, "80000001-1", Row::kTypeName, "FFFFFFFF-1", 1},
      // Within items, accounts, names and transactions the key decides, in
      // the order of the record numbers in the ids.
      {Row::kTypeItem, "80000009-5", Row::kTypeItem, "8000000A-1", -1},
      {Row::kTypeName, "8000000F-7", Row::kTypeName, "80000010-7", -1},
      {Row::kTypeTransaction, "80000100-3", Row::kTypeTransaction, "800000FF-3", 1},
      {Row::kTypeAccount, "8000002A-1000", Row::kTypeAccount, "8000002A-1000", 0},
      // A time stamp that differs is another object; so is another case.
      {Row::kTypeTransaction, "8000002A-1000", Row::kTypeTransaction, "8000002A-1001", -1},
      {Row::kTypeTransaction, "8000002A-1000", Row::kTypeTransaction, "8000002a-1000", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.keyA) + " vs " + c.keyB);
    PlainRow a(c.typeA, c.keyA), b(c.typeB, c.keyB);
    EXPECT_EQ(Sign(a.Compare(b)), c.sign);
    EXPECT_EQ(Sign(b.Compare(a)), -c.sign);
    EXPECT_EQ(a == b, c.sign == 0);
    EXPECT_EQ(a != b, c.sign != 0);
    EXPECT_EQ(a < b, c.sign < 0);
    EXPECT_EQ(a > b, c.sign > 0);
    // Sorting and pairing use the one order of keys.
    if (c.typeA == c.typeB && c.typeA >= Row::kTypeItem) {
      EXPECT_EQ(Sign(Row::CompareKeys(c.keyA, c.keyB)), c.sign);
    }
  }
}

TEST_F(ReconcileRowsTest, AnOnlineRecordIsTheObjectOfItsFirstContextFieldSet) {
  struct Case {
    const char* what;
    DocManFieldMap fields;
    int type;
    const char* key;
  };
  const std::vector<Case> cases = {
      {"a transaction's document, its name fields too",
       {{15, "8000002A-1000"}, {19, "80000005-2"}, {23, "2"}, {26, "80000003-1"}},
       Row::kTypeTransaction,
       "8000002A-1000"},
      {"a name", {{15, ""}, {19, "80000005-2"}, {21, "80000007-1"}}, Row::kTypeName, "80000005-2"},
      {"an account", {{21, "80000007-1"}, {26, "80000003-1"}}, Row::kTypeAccount, "80000007-1"},
      {"an item", {{23, "2"}, {26, "80000003-1"}}, Row::kTypeItem, "80000003-1"},
      {"the company", {{23, "1"}, {26, "1"}}, Row::kTypeCompany, "1"},
      {"another x_kind", {{23, "3"}, {26, "80000003-1"}}, Row::kTypeNone, "80000003-1"},
      {"no x_kind", {{26, "80000003-1"}}, Row::kTypeNone, "80000003-1"},
      {"an x_kind without x_id", {{23, "2"}, {27, "Widget"}}, Row::kTypeNone, ""},
      {"the Inbox", {{8, "Scan"}}, Row::kTypeNone, ""},
  };
  AttachmentReconcileNPPRow row;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    row.SetFromFieldMap(&c.fields);
    EXPECT_EQ(row.GetType(), c.type);
    EXPECT_STREQ(row.GetKey().c_str(), c.key);
    EXPECT_EQ(row.GetFieldMap(), &c.fields);
  }
}

TEST_F(ReconcileRowsTest, RowsNameThemselvesForTheLog) {
  const char* const names[] = {"       None", "    Company", "       Item",
                               "    Account", "       Name", "Transaction"};
  for (int type = Row::kTypeNone; type <= Row::kTypeTransaction; ++type)
    EXPECT_STREQ(PlainRow(type, "k").GetTypeName().c_str(), names[type]);
  EXPECT_STREQ(PlainRow(Row::kTypeItem, "80000003-1").ToString().c_str(), "       Item#80000003-1");

  AttachmentReconcileNPPRow online;
  DocManFieldMap fields = {{3, "17"}, {15, "8000002A-1000"}};
  online.SetFromFieldMap(&fields);
  EXPECT_STREQ(online.ToString().c_str(), "Transaction#8000002A-1000(17)");
  online.SetFromFieldMap(nullptr);
  EXPECT_STREQ(online.ToString().c_str(), "       None#");
  EXPECT_NE(Log().find("Cannot Continue--check for m_pFieldMap failed."), std::string::npos);
  EXPECT_EQ(online.CreateContext(), nullptr);

  // The record set's starting row stands for no object.
  AttachmentReconcileKorvexRow start;
  EXPECT_EQ(start.GetType(), Row::kTypeNone);
  EXPECT_EQ(start.CreateContext(), nullptr);
  EXPECT_FALSE(start.HasLocalAttachments());
  EXPECT_EQ(start.SetHasAttachments(true), S_OK);
  EXPECT_FALSE(start.GetHasAttachments());
}

}  // namespace
