// The attached-document table: rows written through DBAttachedDoc come back
// column for column, batches land whole or not at all, and bad input changes
// nothing.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "host/attacheddoclib.h"
#include "host/hosttoolslib.h"
#include "host/sim.h"
#include "tests/support/companyfixture.h"

namespace {

using Util::Status;

// A row with a distinct value in every column; `n` makes rows differ.
DBAttachedDocStruct FullRow(int n) {
  DBAttachedDocStruct row;
  std::string s = std::to_string(n);
  // The remainder keeps kind within 1 to 6 for the non-negative n used here: FullRow(1) gets 2,
  // FullRow(12) gets 1.
  row.kind = static_cast<std::int16_t>(1 + n % 6);
  // Starts at -2 so that no row shares the default type of -1; a column left unwritten would then
  // show up in a comparison.
  row.type = static_cast<std::int16_t>(-2 - n);
  // Close to the top of a signed 32-bit integer, so a narrower column would lose it. Values of n
  // up to 255 still fit.
  row.ident = 0x7FFFFF00 + n;
  row.size = 104857600 + n;
  // An even n makes a locally attached row and an odd n an online one.
  // DeleteOnlineOrLocalDeletesOnlyThatKind relies on this to know which rows remain.
  row.locallyAttached = n % 2 == 0;
  row.recordID = 1000 + n;
  row.entryTime = -86400 * 365LL + n;  // before 1970
  row.timeAdded = 1700000000LL + n;
  row.timeModified = 4102444800LL + n;  // after 2100
  row.fileName = ("scan " + s + ".pdf").c_str();
  row.name = ("Name " + s).c_str();
  row.title = ("Title " + s).c_str();
  row.description1 = ("First " + s).c_str();
  row.description2 = ("Second " + s).c_str();
  row.description3 = ("Third " + s).c_str();
  row.attachedTo = ("Invoice " + s + " for Baker Street Cafe").c_str();
  row.kxUserName = ("Admin " + s).c_str();
  row.userName = ("user" + s + "@example.com").c_str();
  row.updateID = ("upd-" + s).c_str();
  return row;
}

// Uses EXPECT checks throughout, so one run reports each differing column instead of stopping at
// the first. The id is compared too, which means a caller must pass a struct that already holds
// the id its write returned. A column added to the struct needs a value in FullRow and a line
// here, or the round-trip tests will not notice when it is lost.
void ExpectSameRow(const DBAttachedDocStruct& a, const DBAttachedDocStruct& b) {
  EXPECT_EQ(a.attachedDocID, b.attachedDocID);
  EXPECT_EQ(a.kind, b.kind);
  EXPECT_EQ(a.type, b.type);
  EXPECT_EQ(a.ident, b.ident);
  EXPECT_EQ(a.size, b.size);
  EXPECT_EQ(a.locallyAttached, b.locallyAttached);
  EXPECT_EQ(a.recordID, b.recordID);
  EXPECT_EQ(a.entryTime, b.entryTime);
  EXPECT_EQ(a.timeAdded, b.timeAdded);
  EXPECT_EQ(a.timeModified, b.timeModified);
  EXPECT_STREQ(a.fileName.c_str(), b.fileName.c_str());
  EXPECT_STREQ(a.name.c_str(), b.name.c_str());
  EXPECT_STREQ(a.title.c_str(), b.title.c_str());
  EXPECT_STREQ(a.description1.c_str(), b.description1.c_str());
  EXPECT_STREQ(a.description2.c_str(), b.description2.c_str());
  EXPECT_STREQ(a.description3.c_str(), b.description3.c_str());
  EXPECT_STREQ(a.attachedTo.c_str(), b.attachedTo.c_str());
  EXPECT_STREQ(a.kxUserName.c_str(), b.kxUserName.c_str());
  EXPECT_STREQ(a.userName.c_str(), b.userName.c_str());
  EXPECT_STREQ(a.updateID.c_str(), b.updateID.c_str());
}

// Fills in nothing but the id, so the other columns of the result come from the table or, if the
// read fails, are not the expected ones. It uses EXPECT because an ASSERT cannot be used in a
// function that returns a value.
DBAttachedDocStruct Read(std::int32_t id) {
  DBAttachedDocStruct row;
  row.attachedDocID = id;
  EXPECT_TRUE(DBAttachedDoc::GetAttachedDocRecord(row).Succeeded()) << "row " << id;
  return row;
}

// Keeps the order in which the table is listed. The tests compare the result with ids in the order
// they were added, so they check order as well as membership.
std::vector<std::int32_t> RowIds() {
  std::vector<std::int32_t> ids;
  for (const DBAttachedDocStruct& row : korvex::sim::ListAttachedDocs()) ids.push_back(row.attachedDocID);
  return ids;
}

using AttachedDocTableTest = kxtest::CompanyFileTest;

TEST_F(AttachedDocTableTest, NewRowHoldsTheDefaults) {
  // The three time columns default to the current time, which has no fixed value to compare with.
  // Reading the clock on both sides of the construction gives a range they must fall into, even if
  // a second passes in between.
  std::int64_t before = std::time(nullptr);
  DBAttachedDocStruct row;
  std::int64_t after = std::time(nullptr);
  EXPECT_EQ(row.attachedDocID, 0);
  EXPECT_EQ(row.kind, -1);
  EXPECT_EQ(row.type, -1);
  EXPECT_EQ(row.ident, 0);
  EXPECT_EQ(row.size, 0);
  EXPECT_TRUE(row.locallyAttached);
  EXPECT_EQ(row.recordID, 0);
  for (std::int64_t t : {row.entryTime, row.timeAdded, row.timeModified}) {
    EXPECT_GE(t, before);
    EXPECT_LE(t, after);
  }
  EXPECT_TRUE(row.fileName.IsEmpty() && row.name.IsEmpty() && row.title.IsEmpty() && row.updateID.IsEmpty());
}

TEST_F(AttachedDocTableTest, EveryColumnRoundTripsThroughOneRow) {
  DBAttachedDocStruct row = FullRow(1);
  ASSERT_TRUE(DBAttachedDoc::SetAttachedDocRecord(row).Succeeded());
  ASSERT_GT(row.attachedDocID, 0);
  // This comparison includes the id, which works because the non-const call wrote the new id into
  // row.
  ExpectSameRow(Read(row.attachedDocID), row);

  // Replacing the row by its id rewrites every column and adds nothing.
  DBAttachedDocStruct changed = FullRow(2);
  changed.attachedDocID = row.attachedDocID;
  // The const reference picks the overload that cannot write an id back. Since changed carries the
  // id of a stored row, the call replaces that row.
  const DBAttachedDocStruct& asConst = changed;
  ASSERT_TRUE(DBAttachedDoc::SetAttachedDocRecord(asConst).Succeeded());
  ExpectSameRow(Read(row.attachedDocID), changed);
  EXPECT_EQ(RowIds(), std::vector<std::int32_t>{row.attachedDocID});

  // The const form adds a row too; the caller's struct keeps id 0.
  const DBAttachedDocStruct fresh = FullRow(3);
  ASSERT_TRUE(DBAttachedDoc::SetAttachedDocRecord(fresh).Succeeded());
  EXPECT_EQ(fresh.attachedDocID, 0);
  EXPECT_EQ(RowIds().size(), 2u);

  ASSERT_TRUE(DBAttachedDoc::DeleteAttachedDocRecord(row.attachedDocID).Succeeded());
  EXPECT_EQ(RowIds().size(), 1u);
}

TEST_F(AttachedDocTableTest, EveryColumnRoundTripsThroughABatch) {
  std::vector<DBAttachedDocStruct> rows = {FullRow(10), FullRow(11), FullRow(12)};
  rows[1].attachedDocID = 777;  // an add batch adds, whatever id a row holds
  ASSERT_TRUE(DBAttachedDoc::SetAttachedDocAsBatch(rows).Succeeded());
  // The batch writes the new ids into the caller's vector, in the order of its elements. The 777
  // put into the second element is overwritten like the zeros in the others.
  ASSERT_EQ(RowIds(), (std::vector<std::int32_t>{rows[0].attachedDocID, rows[1].attachedDocID, rows[2].attachedDocID}));
  EXPECT_NE(rows[1].attachedDocID, 777);
  for (const DBAttachedDocStruct& row : rows) ExpectSameRow(Read(row.attachedDocID), row);

  // The middle row is left out on purpose: it must read back as first written, which shows that
  // the batch changes just the rows whose ids it names.
  std::vector<DBAttachedDocStruct> updates = {FullRow(20), FullRow(22)};
  updates[0].attachedDocID = rows[0].attachedDocID;
  updates[1].attachedDocID = rows[2].attachedDocID;
  ASSERT_TRUE(DBAttachedDoc::UpdateAttachedDocAsBatch(updates).Succeeded());
  ExpectSameRow(Read(rows[0].attachedDocID), updates[0]);
  ExpectSameRow(Read(rows[1].attachedDocID), rows[1]);
  ExpectSameRow(Read(rows[2].attachedDocID), updates[1]);

  std::vector<std::int32_t> gone = {rows[0].attachedDocID, rows[2].attachedDocID};
  ASSERT_TRUE(DBAttachedDoc::DeleteAttachedDocAsBatch(gone).Succeeded());
  EXPECT_EQ(RowIds(), std::vector<std::int32_t>{rows[1].attachedDocID});
}

TEST_F(AttachedDocTableTest, TextsHoldingQuotesAndSqlComeBackUnchanged) {
  // These texts hold characters that mean something to SQL, to printf-style formatting or to
  // parameter binding, along with line breaks and UTF-8. They survive only if they are handled as
  // values and not as part of a statement. The e in the UTF-8 entry is written \x65 because a
  // plain e straight after \x9F would be read as a further hex digit of that escape.
  const char* const texts[] = {
      "'); DROP TABLE AttachedDoc; --",
      "\"",
      "O'Brien's \"best\" quote",
      "Robert'); DELETE FROM CompanyPrefs WHERE ('1'='1",
      "back\\slash %s %d %n",
      "line one\nline two\ttabbed",
      "Gr\xC3\xBC\xC3\x9F\x65 \xE2\x82\xAC 100",
      "?1 ?2 :name @x $y",
  };
  std::vector<std::int32_t> ids;
  for (const char* text : texts) {
    DBAttachedDocStruct row = FullRow(5);
    // Puts the same text into all ten text columns, so one pass tests the text against each of
    // them.
    for (Util::TString* field : {&row.fileName, &row.name, &row.title, &row.description1, &row.description2,
                                 &row.description3, &row.attachedTo, &row.kxUserName, &row.userName, &row.updateID})
      *field = text;
    ASSERT_TRUE(DBAttachedDoc::SetAttachedDocRecord(row).Succeeded()) << text;
    ExpectSameRow(Read(row.attachedDocID), row);
    ids.push_back(row.attachedDocID);

    // The text is a value to the query engine as well: it finds its row.
    DQEWrapper query;
    query.SetSelect(AttachedDocField::kAttachedDocID);
    // Rows from earlier passes are still in the table, so the query has to pick one out of
    // several. The texts differ from each other, which is why First must give this row and Next
    // nothing.
    query.SetStatement(AttachedDocField::kFileName, DQE::kOpEqual, Util::TString(text));
    ASSERT_TRUE(query.DoQuery().Succeeded());
    DQE::IDBResultSetRow* found = query.First();
    ASSERT_NE(found, nullptr) << text;
    EXPECT_EQ(query.GetInt(found, 0), row.attachedDocID);
    EXPECT_EQ(query.Next(), nullptr);
  }
  // The full list of ids shows that no text was carried out as a statement that removed rows.
  EXPECT_EQ(RowIds(), ids);
}

// A write that fails in the middle of a batch leaves the table as it was.
TEST_F(AttachedDocTableTest, BatchesAreAllOrNothingUnderAWriteFault) {
  std::vector<DBAttachedDocStruct> existing = {FullRow(1), FullRow(2), FullRow(3)};
  ASSERT_TRUE(DBAttachedDoc::SetAttachedDocAsBatch(existing).Succeeded());
  const std::vector<std::int32_t> idsBefore = RowIds();

  // failingWrite counts from 1 within the operation. The add case at 3 fails after two rows were
  // written, so those two must be undone, while the case at 1 fails before anything was stored.
  // The update at 2 and the delete at 3 likewise have earlier work to take back.
  struct Case {
    const char* what;
    int failingWrite;
  };
  for (Case c : {Case{"add", 1}, Case{"add", 3}, Case{"update", 2}, Case{"delete", 3}, Case{"single", 1}}) {
    SCOPED_TRACE(std::string(c.what) + " failing at write " + std::to_string(c.failingWrite));
    korvex::sim::FailNthCall(korvex::sim::Fault::kAttachedDocWrite, c.failingWrite);
    Status status;
    std::string op = c.what;
    if (op == "add") {
      std::vector<DBAttachedDocStruct> rows = {FullRow(7), FullRow(8), FullRow(9)};
      status = DBAttachedDoc::SetAttachedDocAsBatch(rows);
      // The ids must still be 0 after a failed add. An id left behind would make the caller take
      // the row for a stored one and turn a later single write into a replacement.
      for (const DBAttachedDocStruct& row : rows) EXPECT_EQ(row.attachedDocID, 0);
    } else if (op == "update") {
      std::vector<DBAttachedDocStruct> rows = {FullRow(7), FullRow(8), FullRow(9)};
      // The new contents are FullRow(7) to FullRow(9) under the ids of rows 1 to 3, so an update
      // that was kept halfway would show in the column comparison below.
      for (std::size_t i = 0; i < rows.size(); ++i) rows[i].attachedDocID = existing[i].attachedDocID;
      status = DBAttachedDoc::UpdateAttachedDocAsBatch(rows);
    } else if (op == "delete") {
      std::vector<std::int32_t> ids = idsBefore;
      status = DBAttachedDoc::DeleteAttachedDocAsBatch(ids);
    } else {
      DBAttachedDocStruct row = FullRow(7);
      status = DBAttachedDoc::SetAttachedDocRecord(row);
      EXPECT_EQ(row.attachedDocID, 0);
    }
    // Ends the injected fault before the next case arms its own count.
    korvex::sim::ClearFaults();
    EXPECT_TRUE(status.Failed());
    // Comparing ids catches rows that were added or removed; the loop after it catches rows whose
    // contents changed under the same id.
    EXPECT_EQ(RowIds(), idsBefore);
    for (const DBAttachedDocStruct& row : existing) ExpectSameRow(Read(row.attachedDocID), row);
  }
  EXPECT_NE(Log().find("the write to the attached-document table failed"), std::string::npos);
}

TEST_F(AttachedDocTableTest, MissingRowsAndBadValuesChangeNothing) {
  DBAttachedDocStruct kept = FullRow(1);
  ASSERT_TRUE(DBAttachedDoc::SetAttachedDocRecord(kept).Succeeded());
  // The table holds a single row here, so an id 100 higher belongs to none.
  const std::int32_t missing = kept.attachedDocID + 100;

  DBAttachedDocStruct probe = FullRow(9);
  probe.attachedDocID = missing;
  // A copy taken before the read, because a read that finds no row must leave the caller's struct
  // as it was in each column.
  DBAttachedDocStruct untouched = probe;
  EXPECT_EQ(DBAttachedDoc::GetAttachedDocRecord(probe).GetCode(), Status::kNotFound);
  ExpectSameRow(probe, untouched);
  // A single write adds a row for id 0 and replaces one for a positive id. An unknown positive id
  // is therefore an error, not an add, unlike in SetAttachedDocAsBatch, which ignores the ids it
  // is given.
  EXPECT_EQ(DBAttachedDoc::SetAttachedDocRecord(probe).GetCode(), Status::kNotFound);
  EXPECT_EQ(DBAttachedDoc::DeleteAttachedDocRecord(missing).GetCode(), Status::kNotFound);

  // A batch naming one missing row fails whole.
  DBAttachedDocStruct update = FullRow(2);
  update.attachedDocID = kept.attachedDocID;
  // The valid row comes first, so a batch that stopped at the missing one without undoing its work
  // would leave kept changed. The delete batch below is ordered the same way.
  std::vector<DBAttachedDocStruct> updates = {update, probe};
  EXPECT_TRUE(DBAttachedDoc::UpdateAttachedDocAsBatch(updates).Failed());
  std::vector<std::int32_t> deletes = {kept.attachedDocID, missing};
  EXPECT_TRUE(DBAttachedDoc::DeleteAttachedDocAsBatch(deletes).Failed());

  DBAttachedDocStruct negative = FullRow(3);
  negative.attachedDocID = -4;
  EXPECT_EQ(DBAttachedDoc::SetAttachedDocRecord(negative).GetCode(), Status::kBadArgument);
  DBAttachedDocStruct farFuture = FullRow(4);
  farFuture.timeModified = 253402300800LL;  // the year 10000
  EXPECT_EQ(DBAttachedDoc::SetAttachedDocRecord(farFuture).GetCode(), Status::kBadArgument);
  // A good row ahead of the refused one: neither may be stored, which the id list at the end
  // confirms.
  std::vector<DBAttachedDocStruct> adds = {FullRow(5), farFuture};
  EXPECT_TRUE(DBAttachedDoc::SetAttachedDocAsBatch(adds).Failed());

  EXPECT_EQ(RowIds(), std::vector<std::int32_t>{kept.attachedDocID});
  ExpectSameRow(Read(kept.attachedDocID), kept);
  EXPECT_NE(Log().find("there is no row"), std::string::npos);
}

TEST_F(AttachedDocTableTest, EveryCallFailsWithoutACompanyFile) {
  korvex::sim::CloseCompanyFile();
  DBAttachedDocStruct row = FullRow(1);
  std::vector<DBAttachedDocStruct> rows = {row};
  std::vector<std::int32_t> ids = {1};
  // The braced list makes all seven calls before the loop looks at the first status. The closed
  // company file is reported ahead of other errors: reading with id 0 and deleting row 1 give
  // kNoCompanyFile, not kNotFound.
  for (Status status : {DBAttachedDoc::SetAttachedDocRecord(row), DBAttachedDoc::GetAttachedDocRecord(row),
                        DBAttachedDoc::DeleteAttachedDocRecord(1), DBAttachedDoc::SetAttachedDocAsBatch(rows),
                        DBAttachedDoc::UpdateAttachedDocAsBatch(rows), DBAttachedDoc::DeleteAttachedDocAsBatch(ids),
                        DBAttachedDoc::DeleteOnlineorLocalAttachedDocs(false)})
    EXPECT_EQ(status.GetCode(), Status::kNoCompanyFile);
}

TEST_F(AttachedDocTableTest, DeleteOnlineOrLocalDeletesOnlyThatKind) {
  std::vector<DBAttachedDocStruct> rows = {FullRow(0), FullRow(1), FullRow(2), FullRow(3)};  // local, online, ...
  ASSERT_TRUE(DBAttachedDoc::SetAttachedDocAsBatch(rows).Succeeded());
  // The argument is the value of locallyAttached to delete. With false the rows made from 1 and 3
  // go and those from 0 and 2 stay; the call with true then empties the table.
  ASSERT_TRUE(DBAttachedDoc::DeleteOnlineorLocalAttachedDocs(false).Succeeded());
  EXPECT_EQ(RowIds(), (std::vector<std::int32_t>{rows[0].attachedDocID, rows[2].attachedDocID}));
  ASSERT_TRUE(DBAttachedDoc::DeleteOnlineorLocalAttachedDocs(true).Succeeded());
  EXPECT_TRUE(RowIds().empty());
}

TEST(AttachedDocConversions, ConvertListIdToRecnum) {
  struct Case {
    const char* id;
    bool ok;
    std::uint32_t recnum;
  };
  // A valid id is eight hex digits with bit 31 set, a dash and a signed 32-bit decimal time stamp.
  // The record number is the lower 31 bits: 8000002A without its top bit is 2A, which is 42. The
  // second dash in 80000005--7 is the minus sign of the stamp.
  const Case cases[] = {
      {"8000002A-1000", true, 42},
      {"80000001-0", true, 1},
      {"8000002a-1000", true, 42},
      {"80000005--7", true, 5},  // a negative time stamp
      {"FFFFFFFF-2147483647", true, 0x7FFFFFFF},
      {"FFFFFFFF--2147483648", true, 0x7FFFFFFF},
      {"0000002A-1000", false, 0},  // bit 31 not set
      {"2A-1000", false, 0},
      {"80000000-5", false, 0},   // record number 0
      {"180000001-1", false, 0},  // more than 32 bits
      {"8000002A", false, 0},
      {"8000002A-", false, 0},
      {"8000002A-12x", false, 0},
      {"8000002A-2147483648", false, 0},  // the time stamp is 32-bit
      {"-8000002A-1", false, 0},
      {" 8000002A-1", false, 0},
      {"Inbox", false, 0},
      {"", false, 0},
  };
  for (const Case& c : cases) {
    // Starts at a value that no case expects, so the 0 seen for a refused id must have been
    // written by the call.
    std::uint32_t recnum = 99;
    EXPECT_EQ(DBAttachedDoc::ConvertListIdToRecnum(c.id, recnum), c.ok) << c.id;
    EXPECT_EQ(recnum, c.recnum) << c.id;
  }
}

TEST_F(AttachedDocTableTest, DateTimeTextsConvertToSeconds) {
  DBAttachedDocStruct row = FullRow(1);
  ASSERT_TRUE(DBAttachedDoc::SetAttachedDocRecord(row).Succeeded());
  DQEWrapper query;
  // The order of the SetSelect calls gives the column numbers used below: 0 is the creation date,
  // stored from timeAdded, and 1 the last access date, stored from timeModified.
  query.SetSelect(AttachedDocField::kDocCreationDate);
  query.SetSelect(AttachedDocField::kDocLastAccessDate);
  ASSERT_TRUE(query.DoQuery().Succeeded());
  DQE::IDBResultSetRow* r = query.First();
  ASSERT_NE(r, nullptr);
  // FullRow(1) has timeAdded 1700000001, which is this moment in UTC. Converting the text back
  // must give the same number, so neither direction may apply a local time zone.
  EXPECT_STREQ(query.GetString(r, 0).c_str(), "2023-11-14 22:13:21");
  EXPECT_STREQ(DBAttachedDoc::ConvertDBDateTimeStringToSeconds(query.GetString(r, 0)).c_str(), "1700000001");
  EXPECT_STREQ(DBAttachedDoc::ConvertDBDateTimeStringToSeconds(query.GetString(r, 1)).c_str(), "4102444801");
  // A text that is no date in the stored form gives an empty result. February 30 does not exist,
  // and a T between date and time is not accepted.
  for (const char* none : {"", "yesterday", "2023-02-30 00:00:00", "2023-11-14T22:13:21"})
    EXPECT_STREQ(DBAttachedDoc::ConvertDBDateTimeStringToSeconds(none).c_str(), "") << none;

  // The first and last second a text can hold are stored; one beyond either
  // is refused and writes nothing.
  DBAttachedDocStruct edges = FullRow(2);
  edges.timeAdded = -62167219200LL;
  edges.timeModified = 253402300799LL;
  ASSERT_TRUE(DBAttachedDoc::SetAttachedDocRecord(edges).Succeeded());
  DQEWrapper edgeQuery;
  edgeQuery.SetSelect(AttachedDocField::kDocCreationDate);
  edgeQuery.SetSelect(AttachedDocField::kDocLastAccessDate);
  // The first row is still in the table, so the query has to name the id of the row with the edge
  // values.
  edgeQuery.SetStatement(AttachedDocField::kAttachedDocID, DQE::kOpEqual, edges.attachedDocID);
  ASSERT_TRUE(edgeQuery.DoQuery().Succeeded());
  r = edgeQuery.First();
  ASSERT_NE(r, nullptr);
  EXPECT_STREQ(edgeQuery.GetString(r, 0).c_str(), "0000-01-01 00:00:00");
  EXPECT_STREQ(edgeQuery.GetString(r, 1).c_str(), "9999-12-31 23:59:59");
  for (std::int64_t beyond : {-62167219201LL, 253402300800LL}) {
    DBAttachedDocStruct refused = FullRow(3);
    refused.timeModified = beyond;
    EXPECT_TRUE(DBAttachedDoc::SetAttachedDocRecord(refused).Failed()) << beyond;
  }
  EXPECT_EQ(RowIds().size(), 2u);
}

}  // namespace
