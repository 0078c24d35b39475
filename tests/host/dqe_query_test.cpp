// The host's query engine: the module's queries over the attached-document
// table, the transactions and the merge history give the rows a user would
// expect, and a malformed query fails instead of reading the wrong rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <vector>

#include "host/attacheddoclib.h"
#include "host/docquerylib.h"
#include "host/hosttoolslib.h"
#include "host/sim.h"
#include "tests/support/companyfixture.h"

namespace {

namespace F = AttachedDocField;
using Util::Status;

// The tests build queries with DQEWrapper or a DQE::DQEObject, run them against a company file and
// compare the rows with what was added or with what the simulator lists. The order of the
// SetSelect calls fixes the column index that the getters take. SetStatement returns a pointer
// that a further call can join to another with an operator. Nothing is read until DoQuery or
// Execute runs the query; First and Next then walk the rows until null. A mistake made while
// building is reported by DoQuery, so the setters' results can be ignored until then.
constexpr std::int32_t kTxnViewType = 132735, kTxnId = 67186, kTxnDocNum = 65925, kTxnDate = 67184,
                       kTxnCustomer = 65855, kTxnVendor = 67260, kTxnOther = 66541, kTxnEmployee = 65980,
                       kTxnHasAttachments = 66121, kTxnTimeStamp = 67163, kTxnIsSource = 131844;

// Adds a row writer and an id reader to the company fixture, so a test can state its data in one
// line and compare plain id lists.
class DqeQueryTest : public kxtest::CompanyFileTest {
 protected:
  // Adds a row; returns its id.
  std::int32_t Add(std::int16_t kind, std::int16_t type, std::int32_t ident, bool local, std::int32_t size = 0,
                   std::int64_t modified = 1700000000) {
    DBAttachedDocStruct row;
    row.kind = kind;
    row.type = type;
    row.ident = ident;
    row.locallyAttached = local;
    row.size = size;
    // Local rows carry record id 0, while online rows get a distinct non-zero one: an online row
    // added second gets 501.
    row.recordID = local ? 0 : 500 + static_cast<std::int32_t>(m_ids.size());
    row.timeModified = modified;
    row.fileName = ("f" + std::to_string(m_ids.size())).c_str();
    EXPECT_TRUE(DBAttachedDoc::SetAttachedDocRecord(row).Succeeded());
    // The id is known only after the save, which fills it into `row`. The push must also come
    // last, since the record id and file name above are built from the count before this row.
    m_ids.push_back(row.attachedDocID);
    return row.attachedDocID;
  }

  // Runs the query and returns column 0 of every row.
  static std::vector<std::int32_t> Ids(DQEWrapper& query) {
    std::vector<std::int32_t> ids;
    // EXPECT is used because an ASSERT cannot return from a function that gives back a value;
    // after a failed query First is null and the list stays empty.
    EXPECT_TRUE(query.DoQuery().Succeeded());
    for (DQE::IDBResultSetRow* row = query.First(); row != nullptr; row = query.Next())
      ids.push_back(query.GetInt(row, 0));
    return ids;
  }

  // Ids of the added rows in insertion order; the size also numbers the next row.
  std::vector<std::int32_t> m_ids;
};

TEST_F(DqeQueryTest, EqualityAndLogicalAndSelectTheMatchingRows) {
  // The near misses each break one condition of the three-part query below: name5Online the local
  // flag, name6Local the ident and txn5Local the kind. Dropping any condition would let an extra
  // row through.
  const std::int32_t name5Local = Add(1, 0, 5, true), name5Online = Add(1, 0, 5, false);
  const std::int32_t name6Local = Add(1, 0, 6, true), txn5Local = Add(5, 1, 5, true);
  const std::int32_t inbox = Add(6, 1, 0, true);

  DQEWrapper all;
  all.SetSelect(F::kAttachedDocID);
  // With no statement and no sort, the query gives every row in the order it was added.
  EXPECT_EQ(Ids(all), m_ids);

  // The local rows of name 5, as the local storage tree asks for them.
  DQEWrapper query;
  query.SetSelect(F::kAttachedDocID);
  query.SetSelect(F::kFileName);
  DQE::Statement* local = query.SetStatement(F::kIsLocal, DQE::kOpEqual, 1u);
  DQE::Statement* kind = query.SetStatement(F::kEntityKind, DQE::kOpEqual, 1);
  DQE::Statement* ident = query.SetStatement(F::kEntityIdent, DQE::kOpEqual, 5);
  // The inner call returns the joined statement, which the outer call joins again, giving (local
  // AND kind) AND ident.
  query.SetStatement(query.SetStatement(local, DQE::kOpAnd, kind), DQE::kOpAnd, ident);
  EXPECT_EQ(Ids(query), std::vector<std::int32_t>{name5Local});

  DQEWrapper inboxOnly;
  inboxOnly.SetSelect(F::kAttachedDocID);
  inboxOnly.SetStatement(F::kEntityKind, DQE::kOpEqual, 6);
  EXPECT_EQ(Ids(inboxOnly), std::vector<std::int32_t>{inbox});

  // Every way the module writes "true" and "false" for a flag column.
  struct Flag {
    const char* how;
    std::function<void(DQEWrapper&)> set;
    bool local;
  };
  const Flag flags[] = {
      {"bool true", [](DQEWrapper& q) { q.SetStatement(F::kIsLocal, DQE::kOpEqual, true); }, true},
      {"unsigned 1", [](DQEWrapper& q) { q.SetStatement(F::kIsLocal, DQE::kOpEqual, 1u); }, true},
      {"text \"1\"", [](DQEWrapper& q) { q.SetStatement(F::kIsLocal, DQE::kOpEqual, "1"); }, true},
      {"text \"true\"", [](DQEWrapper& q) { q.SetStatement(F::kIsLocal, DQE::kOpEqual, "true"); }, true},
      {"bool false", [](DQEWrapper& q) { q.SetStatement(F::kIsLocal, DQE::kOpEqual, false); }, false},
      {"text \"0\"", [](DQEWrapper& q) { q.SetStatement(F::kIsLocal, DQE::kOpEqual, Util::TString("0")); }, false},
  };
  for (const Flag& f : flags) {
    // A new wrapper for each case keeps one case's statement from narrowing the next.
    DQEWrapper q;
    q.SetSelect(F::kAttachedDocID);
    f.set(q);
    EXPECT_EQ(Ids(q), f.local ? (std::vector<std::int32_t>{name5Local, name6Local, txn5Local, inbox})
                              : std::vector<std::int32_t>{name5Online})
        << f.how;
  }
}

TEST_F(DqeQueryTest, SortsByAColumnInEitherDirection) {
  // Rows a and c share size 300 so that the sort has a tie to settle.
  const std::int32_t a = Add(1, 0, 1, true, 300), b = Add(1, 0, 2, true, 100), c = Add(1, 0, 3, true, 300),
                     d = Add(1, 0, 4, true, 200);
  DQEWrapper up;
  up.SetSelect(F::kAttachedDocID);
  up.SetSort(F::kAttachmentSize, DQE::kSortAscending);
  EXPECT_EQ(Ids(up), (std::vector<std::int32_t>{b, d, a, c}));  // equal sizes keep their order
  DQEWrapper down;
  down.SetSelect(F::kAttachedDocID);
  down.SetSort(F::kAttachmentSize, DQE::kSortDescending);
  // Descending is not the ascending list reversed, which would put c before a: ties keep insertion
  // order in both directions.
  EXPECT_EQ(Ids(down), (std::vector<std::int32_t>{a, c, d, b}));
}

// The eighteen columns of the Doc Center lists, read with the getters the
// module uses.
TEST_F(DqeQueryTest, TypedGettersReadEveryColumnOfARow) {
  // The numbers and texts differ from field to field, so a getter that reads the wrong column
  // shows up as a mismatch.
  DBAttachedDocStruct row;
  row.kind = 5;
  // A negative type checks that the sign survives storage and GetShort.
  row.type = -3;
  row.ident = 123456;
  row.size = 2048;
  row.locallyAttached = false;
  row.recordID = 77;
  row.timeAdded = 1000000;
  row.fileName = "a.pdf";
  row.name = "Name";
  row.title = "Title";
  row.description1 = "d1";
  row.description2 = "d2";
  row.description3 = "d3";
  row.attachedTo = "Invoice 1001";
  row.kxUserName = "Admin";
  row.userName = "dana@example.com";
  row.updateID = "9";
  ASSERT_TRUE(DBAttachedDoc::SetAttachedDocRecord(row).Succeeded());

  // The position in this array is the column index used below: kAttachedDocID is 0, kFileName 8
  // and kNppUpdateID 17. Reordering it means renumbering the checks.
  const std::int32_t codes[] = {F::kAttachedDocID,  F::kEntityKind,      F::kEntityType,     F::kEntityIdent,
                                F::kAttachmentSize, F::kIsLocal,         F::kNppRecordIdent, F::kDocCreationDate,
                                F::kFileName,       F::kDisplayFileName, F::kTitle,          F::kDescription,
                                F::kKeywords,       F::kComments,        F::kAttachedTo,     F::kKxUserName,
                                F::kNppUserIdent,   F::kNppUpdateID};
  DQEWrapper q;
  for (std::int32_t code : codes) ASSERT_TRUE(q.SetSelect(code));
  ASSERT_TRUE(q.DoQuery().Succeeded());
  DQE::IDBResultSetRow* r = q.First();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(q.GetInt(r, 0), row.attachedDocID);
  // GetString also works on a number column and gives its decimal text.
  EXPECT_STREQ(q.GetString(r, 0).c_str(), std::to_string(row.attachedDocID).c_str());
  EXPECT_EQ(q.GetShort(r, 1), 5);
  EXPECT_EQ(q.GetShort(r, 2), -3);
  EXPECT_EQ(q.GetInt(r, 3), 123456);
  EXPECT_EQ(q.GetUnsigned(r, 4), 2048u);
  EXPECT_FALSE(q.GetBoolean(r, 5));
  EXPECT_STREQ(q.GetString(r, 6).c_str(), "77");
  // The date column is read as database text and converted back to the seconds that were stored.
  EXPECT_STREQ(DBAttachedDoc::ConvertDBDateTimeStringToSeconds(q.GetString(r, 7)).c_str(), "1000000");
  const char* texts[] = {"a.pdf", "Name", "Title", "d1", "d2", "d3", "Invoice 1001", "Admin", "dana@example.com", "9"};
  // The ten text columns are 8 to 17, so `texts` must follow the order of `codes` from kFileName
  // on.
  for (int i = 0; i < 10; ++i) EXPECT_STREQ(q.GetString(r, 8 + i).c_str(), texts[i]) << "column " << 8 + i;
  EXPECT_EQ(q.Next(), nullptr);

  // Outside the row: the zero values, never a crash.
  EXPECT_EQ(q.GetInt(r, 18), 0);
  // The last valid index is 17. A null row, which First gives when there is no result, is accepted
  // by the getters too.
  EXPECT_EQ(q.GetInt(nullptr, 0), 0);
  EXPECT_TRUE(q.GetString(nullptr, 0).IsEmpty());
  EXPECT_TRUE(q.GetDateType(r, -1).IsZero());
}

// The transaction query of the reconciliation and the context factory, over
// the demo company.
TEST_F(DqeQueryTest, TransactionQueryReadsTheSourceLinesInRecordOrder) {
  const std::vector<korvex::sim::TransactionEntry> txns = korvex::sim::ListTransactions();
  ASSERT_GE(txns.size(), 200u);

  DQEWrapper q;
  for (std::int32_t code : {kTxnViewType, kTxnId, kTxnDocNum, kTxnDate, kTxnCustomer, kTxnVendor, kTxnOther,
                            kTxnEmployee, kTxnHasAttachments, kTxnTimeStamp})
    ASSERT_TRUE(q.SetSelect(code));
  // With this filter there is exactly one row for each listed transaction, as the count after the
  // loop confirms.
  q.SetStatement(kTxnIsSource, DQE::kOpEqual, true);
  // Rows are matched to `txns` by position, so they must come in record number order like that
  // list.
  q.SetSort(kTxnId, DQE::kSortAscending);
  ASSERT_TRUE(q.DoQuery().Succeeded());
  std::size_t i = 0;
  for (DQE::IDBResultSetRow* r = q.First(); r != nullptr; r = q.Next(), ++i) {
    // Stops before `txns` is read past its end if the query gives too many rows; the check after
    // the loop catches too few.
    ASSERT_LT(i, txns.size());
    const korvex::sim::TransactionEntry& t = txns[i];
    EXPECT_EQ(q.GetTViewType(r, 0), t.viewType);
    EXPECT_EQ(q.GetTransPtrType(r, 1), t.recnum);
    EXPECT_STREQ(q.GetString(r, 2).c_str(), t.docNumber.c_str());
    EXPECT_EQ(q.GetDateType(r, 3).DayNumber(), t.date);
    EXPECT_EQ(q.GetListElementIDType(r, 4), t.customerId);
    EXPECT_EQ(q.GetListElementIDType(r, 5), t.vendorId);
    EXPECT_EQ(q.GetListElementIDType(r, 6), t.otherId);
    EXPECT_EQ(q.GetListElementIDType(r, 7), t.employeeId);
    EXPECT_FALSE(q.GetBoolean(r, 8));
    // The transaction's text id is formed from its record number and time stamp, columns 1 and 9.
    EXPECT_STREQ(HostLists::FormatListIdent(q.GetInt(r, 1), q.GetInt(r, 9)).c_str(), t.txnID.c_str());
  }
  EXPECT_EQ(i, txns.size());

  // One transaction by record number, as a context is made from its row key.
  DQEWrapper one;
  one.SetSelect(kTxnId);
  one.SetSelect(kTxnDocNum);
  DQE::Statement* source = one.SetStatement(kTxnIsSource, DQE::kOpEqual, true);
  one.SetStatement(source, DQE::kOpAnd, one.SetStatement(kTxnId, DQE::kOpEqual, txns[41].recnum));
  ASSERT_TRUE(one.DoQuery().Succeeded());
  DQE::IDBResultSetRow* r = one.First();
  ASSERT_NE(r, nullptr);
  EXPECT_STREQ(one.GetString(r, 1).c_str(), txns[41].docNumber.c_str());
  EXPECT_EQ(one.Next(), nullptr);

  // Which of a group of transactions exist: one of them is deleted.
  ASSERT_TRUE(korvex::sim::DeleteTransaction(5));
  DQEWrapper group;
  group.SetSelect(kTxnId);
  DQE::Statement* src = group.SetStatement(kTxnIsSource, DQE::kOpEqual, true);
  // Record 5 was just deleted and 100000 does not exist. Neither is an error; they are simply left
  // out, giving 3 and 7.
  group.SetStatement(src, DQE::kOpAnd, group.SetStatement(kTxnId, DQE::kOpIn, "(3,5,7,100000)"));
  EXPECT_EQ(Ids(group), (std::vector<std::int32_t>{3, 7}));
}

TEST_F(DqeQueryTest, MergeHistoryIsReadByItsFieldCodes) {
  const std::vector<korvex::sim::ListEntry> names = korvex::sim::ListNames();
  std::map<std::int32_t, std::vector<std::int32_t>> byType;
  // Names are grouped by type, top-level ones only, so that the vendors merged below are of one
  // type and none is a child of another.
  for (const auto& n : names)
    if (n.parentRecnum == 0) byType[n.type].push_back(n.recnum);
  const std::vector<std::int32_t>& vendors = byType[KxEnumerations::kNameVendor];
  ASSERT_GE(vendors.size(), 3u);
  // The absorbed element comes first and the survivor second. These two merges form a chain,
  // vendors[0] into vendors[1] and then vendors[1] into vendors[2], and the third merges items.
  ASSERT_TRUE(korvex::sim::MergeListElements(KxEnumerations::kEdListName, vendors[0], vendors[1]));
  ASSERT_TRUE(korvex::sim::MergeListElements(KxEnumerations::kEdListName, vendors[1], vendors[2]));
  ASSERT_TRUE(korvex::sim::MergeListElements(KxEnumerations::kEdListItem, 2, 1));

  DQEWrapper q;
  q.SetSelect(0x43001F);
  q.SetSelect(0x430398);
  q.SetSelect(0x43037D);
  ASSERT_TRUE(q.DoQuery().Succeeded());
  std::vector<std::vector<std::int32_t>> rows;
  for (DQE::IDBResultSetRow* r = q.First(); r != nullptr; r = q.Next())
    rows.push_back({q.GetListElementIDType(r, 0), q.GetListElementIDType(r, 1), q.GetShort(r, 2)});
  // Rows come in merge order as absorbed id, surviving id and list, which is 2 for the names and 3
  // for the item. The chain is not collapsed: the first row still names vendors[1], although that
  // was absorbed later, so a reader must follow the rows to find the final survivor.
  EXPECT_EQ(rows, (std::vector<std::vector<std::int32_t>>{
                      {vendors[0], vendors[1], 2}, {vendors[1], vendors[2], 2}, {2, 1, 3}}));
  // The absorbed vendors' transactions now name the survivor.
  for (const auto& t : korvex::sim::ListTransactions()) {
    // Transactions of vendors[0] must have moved twice, so neither absorbed id may remain.
    EXPECT_NE(t.vendorId, vendors[0]);
    EXPECT_NE(t.vendorId, vendors[1]);
  }
}

TEST_F(DqeQueryTest, MalformedQueriesFailWithoutReadingRows) {
  // This row has kind 1 and is local, so a query that wrongly ran would have something to return
  // and the null First below means something.
  Add(1, 0, 5, true);
  struct Case {
    const char* what;
    std::function<void(DQEWrapper&)> build;
  };
  const Case cases[] = {
      {"no column", [](DQEWrapper&) {}},
      {"unknown column", [](DQEWrapper& q) { q.SetSelect(12345); }},
      {"unknown statement field",
       [](DQEWrapper& q) {
         q.SetSelect(F::kAttachedDocID);
         q.SetStatement(12345, DQE::kOpEqual, 1);
       }},
      {"unknown operator",
       [](DQEWrapper& q) {
         q.SetSelect(F::kAttachedDocID);
         q.SetStatement(F::kEntityKind, 3, 1);
       }},
      {"a text for a number",
       [](DQEWrapper& q) {
         q.SetSelect(F::kAttachedDocID);
         // A parser that stopped at the first non-digit would take this as 1 and match the row
         // added above; the whole text has to be a number.
         q.SetStatement(F::kEntityKind, DQE::kOpEqual, "1 OR 1=1");
       }},
      {"joining a failed statement",
       [](DQEWrapper& q) {
         q.SetSelect(F::kAttachedDocID);
         // The flag statement is valid alone, but the query must not fall back to it when the
         // other side fails, as that would return more rows than were asked for.
         q.SetStatement(q.SetStatement(F::kIsLocal, DQE::kOpEqual, true), DQE::kOpAnd,
                        q.SetStatement(F::kEntityKind, DQE::kOpEqual, "x"));
       }},
      {"columns of two tables",
       [](DQEWrapper& q) {
         // One query reads one table, and the first column's table is not silently kept when a
         // second one appears.
         q.SetSelect(F::kAttachedDocID);
         q.SetSelect(kTxnId);
       }},
      {"a statement on another table",
       [](DQEWrapper& q) {
         q.SetSelect(F::kAttachedDocID);
         q.SetStatement(kTxnIsSource, DQE::kOpEqual, true);
       }},
      {"unknown sort direction",
       [](DQEWrapper& q) {
         q.SetSelect(F::kAttachedDocID);
         q.SetSort(F::kAttachmentSize, 0);
       }},
  };
  for (const Case& c : cases) {
    DQEWrapper q;
    c.build(q);
    // Each builder ignores what the setters return, so this shows that the error is remembered
    // until the query runs.
    EXPECT_EQ(q.DoQuery().GetCode(), Status::kBadArgument) << c.what;
    EXPECT_EQ(q.First(), nullptr) << c.what;
  }

  korvex::sim::CloseCompanyFile();
  DQEWrapper closed;
  closed.SetSelect(F::kAttachedDocID);
  // The query itself is well formed, so the code tells a closed file apart from a bad argument.
  // The factory signals the same state by returning null, which its callers have to check.
  EXPECT_EQ(closed.DoQuery().GetCode(), Status::kNoCompanyFile);
  EXPECT_EQ(DQE::DQEFactory::GetDQEObject(), nullptr);
}

// The newest modified time of the online rows, from which the Doc Center
// sync asks for changed records.
TEST_F(DqeQueryTest, AggregateMaxGivesTheNewestOnlineRow) {
  auto newest = []() {
    std::unique_ptr<DQE::DQEObject> q = DQE::DQEFactory::GetDQEObject();
    EXPECT_NE(q, nullptr);
    q->SetSelect(F::kDocLastAccessDate, DQE::kAggregateMax);
    q->SetStatement(F::kIsLocal, DQE::kOpEqual, "0");
    EXPECT_TRUE(q->Execute().Succeeded());
    DQE::IDBResultSetRow* row = q->First();
    // Having no online rows gives an empty text, whether the aggregate yields no row or one
    // without a value.
    return row ? DBAttachedDoc::ConvertDBDateTimeStringToSeconds(q->GetString(row, 0)) : Util::TString();
  };
  EXPECT_STREQ(newest().c_str(), "");  // no online row
  Add(1, 0, 1, false, 0, 1000000);
  // The newest online row is added between two older ones, so taking the first or last row would
  // give a wrong answer.
  Add(1, 0, 2, false, 0, 1700000000);
  Add(1, 0, 3, false, 0, 1600000000);
  Add(1, 0, 4, true, 0, 1800000000);  // local rows do not count
  EXPECT_STREQ(newest().c_str(), "1700000000");

  std::unique_ptr<DQE::DQEObject> count = DQE::DQEFactory::GetDQEObject();
  count->SetSelect(F::kAttachedDocID, DQE::kAggregateCount);
  ASSERT_TRUE(count->Execute().Succeeded());
  // Without a statement the count covers local and online rows alike: three online and one local
  // make 4.
  EXPECT_EQ(count->GetInt(count->First(), 0), 4);
}

}  // namespace
