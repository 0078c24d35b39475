// Which of a list of objects still exist: the existence query's list of
// idents reaches the company file as bound values, so a list that would
// change what pasted SQL does is refused or matched literally, never run.
// Also the host's list objects that walks of whole lists use.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/attacheddoclib.h"
#include "host/docquerylib.h"
#include "host/elementcorelib.h"
#include "host/hostlistslib.h"
#include "host/hosttoolslib.h"
#include "host/sim.h"
#include "tests/support/companyfixture.h"

namespace {

namespace F = AttachedDocField;
namespace sim = korvex::sim;

constexpr std::int32_t kTxnId = 67186, kTxnIsSource = 131844;

class ExistenceQueryTest : public kxtest::CompanyFileTest {
 protected:
  // The transactions of `idents` that exist, as the local sweep asks.
  static std::vector<std::int32_t> Existing(const char* idents, Util::Status* status = nullptr) {
    DQEWrapper q;
    q.SetSelect(kTxnId);
    DQE::Statement* source = q.SetStatement(kTxnIsSource, DQE::kOpEqual, true);
    q.SetStatement(source, DQE::kOpAnd, q.SetStatement(kTxnId, DQE::kOpIn, idents));
    Util::Status s = q.DoQuery();
    if (status) *status = s;
    std::vector<std::int32_t> ids;
    for (DQE::IDBResultSetRow* r = q.First(); r != nullptr; r = q.Next()) ids.push_back(q.GetInt(r, 0));
    return ids;
  }
};

TEST_F(ExistenceQueryTest, IdentsAreBoundValuesNeverQueryText) {
  ASSERT_TRUE(sim::DeleteTransaction(4));
  EXPECT_EQ(Existing("(2,4,6)"), (std::vector<std::int32_t>{2, 6}));
  EXPECT_EQ(Existing("( 9 , 1 )"), (std::vector<std::int32_t>{1, 9}));
  EXPECT_TRUE(Existing("()").empty());

  // Lists that would widen or end the statement if they were pasted in.
  for (const char* hostile :
       {"(1) OR (1=1)", "(1,2) OR 1=1 --", "(1); DELETE FROM Transactions; --", "(1,'2')", "(0x10)", "(1,,2)"}) {
    Util::Status status;
    EXPECT_TRUE(Existing(hostile, &status).empty()) << hostile;
    EXPECT_EQ(status.GetCode(), Util::Status::kBadArgument) << hostile;
  }
  EXPECT_EQ(sim::ListTransactions().size(), 319u);

  // On a text column each entry is one literal value.
  DBAttachedDocStruct row;
  row.fileName = "a'); DROP TABLE AttachedDoc; --.pdf";
  ASSERT_TRUE(DBAttachedDoc::SetAttachedDocRecord(row).Succeeded());
  DQEWrapper q;
  q.SetSelect(F::kAttachedDocID);
  q.SetStatement(F::kFileName, DQE::kOpIn, "(x.pdf,a'); DROP TABLE AttachedDoc; --.pdf)");
  ASSERT_TRUE(q.DoQuery().Succeeded());
  DQE::IDBResultSetRow* r = q.First();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(q.GetInt(r, 0), row.attachedDocID);
  EXPECT_EQ(sim::ListAttachedDocs().size(), 1u);
}

TEST_F(ExistenceQueryTest, ListObjectsAndExportableIds) {
  const std::vector<sim::ListEntry> items = sim::ListItems();
  const sim::ListEntry& gone = items[2];
  ASSERT_TRUE(sim::DeleteListElement(KxEnumerations::kEdListItem, gone.recnum));
  EdListTag* list = EdListTag::ForList(KxEnumerations::kEdListItem);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(EdListTag::ForList(0), nullptr);
  EXPECT_TRUE(EdListRefreshList(list, 1).Succeeded());
  EXPECT_EQ(list->GetFileCount(), static_cast<std::int32_t>(items.size()));
  EXPECT_EQ(list->GetTotUsed(), static_cast<std::int32_t>(items.size()) - 1);
  EXPECT_TRUE(list->GetItemHdr(gone.recnum).GetDeleted());
  EXPECT_FALSE(list->GetItemHdr(gone.recnum + 1).GetDeleted());
  for (std::int32_t outside : {0, -1, list->GetFileCount() + 1}) EXPECT_TRUE(list->GetItemHdr(outside).GetDeleted());

  struct Case {
    const char* what;
    std::uint32_t id;
    bool inUseOnly;
    std::int32_t code;
    std::int32_t recnum;
  };
  const std::uint32_t bit31 = 0x80000000u;
  const Case cases[] = {
      {"a live element", bit31 | 5u, true, 0, 5},
      {"a deleted one, deleted ones counting", bit31 | static_cast<std::uint32_t>(gone.recnum), false, 0, gone.recnum},
      {"a deleted one, in use only", bit31 | static_cast<std::uint32_t>(gone.recnum), true, Util::Status::kNotFound, 0},
      {"beyond the list", bit31 | 9999u, false, Util::Status::kNotFound, 0},
      {"without bit 31", 5u, false, Util::Status::kBadArgument, 0},
  };
  for (const Case& c : cases) {
    ListElementIDType recnum = -7;
    EXPECT_EQ(CAbstractEdListElement::ExportableIDToRecNum(list, c.id, recnum, c.inUseOnly).GetCode(), c.code)
        << c.what;
    EXPECT_EQ(recnum, c.recnum) << c.what;
  }

  sim::CloseCompanyFile();
  EXPECT_EQ(list->GetFileCount(), 0);
  EXPECT_EQ(EdListRefreshList(list, 1).GetCode(), Util::Status::kNoCompanyFile);
}

}  // namespace
