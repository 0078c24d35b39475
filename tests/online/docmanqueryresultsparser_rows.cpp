// The query-results parser: which column goes where (record, client's map,
// nowhere), the document column, the invitations table, and how rows and
// the client's answers drive the parse.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "online/docmanqueryresultsparser.h"
#include "tests/online/docmanparser_fixture.h"

namespace {

// Keeps every row it is given; answers `stopAt`'s row with -1.
class RecordingClient : public IDocManQueryResultsParserClient {
 public:
  HRESULT RowCallback(DocManFieldMap& row) override {
    rows.emplace_back();
    for (const auto& [id, value] : row) rows.back()[id] = value.c_str();
    return static_cast<int>(rows.size()) == stopAt ? -1 : 0;
  }
  std::vector<std::map<int, std::string>> rows;
  int stopAt = 0;
};

std::string Column(int id, const std::string& value) {
  return "<f id=\"" + std::to_string(id) + "\">" + value + "</f>";
}

std::string Records(const std::string& rows) {
  return kxtest::ReplyTest::Envelope("<errcode>0</errcode>\n<errtext>No error</errtext>\n<records>" + rows +
                                     "</records>");
}

class QueryResultsParser : public kxtest::ReplyTest {
 protected:
  void TearDown() override {
    for (AttachmentRecord* r : m_records) delete r;
    ReplyTest::TearDown();
  }
  std::vector<AttachmentRecord*> m_records;
  RecordingClient m_client;
};

// Every field of the documents table in one row: what reaches the record
// and what reaches the client's map.
TEST_F(QueryResultsParser, DocumentsTableRouting) {
  std::string row = "<record>";
  row += Column(1, "1700000000123") + Column(2, "1700086400999") + Column(3, "42") + Column(8, "Title") +
         Column(9, "D1") + Column(10, "D2") + Column(11, "D3") + Column(12, "kx user") + Column(13, "70000") +
         Column(38, "Bill 17") + Column(39, "jane@example.com") + Column(99, "ignored") + Column(5, "");
  std::map<int, std::string> mapOnly;
  for (int id : {14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 33, 34, 40, 43}) {
    mapOnly[id] = std::string("v").append(std::to_string(id));
    row += Column(id, mapOnly[id]);
  }
  row += Column(26, "") + "<update_id>5</update_id><unexpected>x</unexpected></record>";

  DocManQueryResultsParser parser(Reply(Records(row)), &m_records, &m_client);
  EXPECT_EQ(parser.Parse(), 0);

  ASSERT_EQ(m_records.size(), 1u);
  const AttachmentRecord& r = *m_records[0];
  EXPECT_STREQ(r.GetRecordID().c_str(), "42");
  EXPECT_STREQ(r.GetUpdateID().c_str(), "5");
  EXPECT_STREQ(r.GetTitle().c_str(), "Title");
  EXPECT_STREQ(r.GetDescription1().c_str(), "D1");
  EXPECT_STREQ(r.GetDescription2().c_str(), "D2");
  EXPECT_STREQ(r.GetDescription3().c_str(), "D3");
  EXPECT_STREQ(r.GetKXUserName().c_str(), "kx user");
  EXPECT_EQ(r.GetKXUserID(), static_cast<unsigned short>(70000));  // a 16-bit number
  EXPECT_STREQ(r.GetAttachedTo().c_str(), "Bill 17");
  EXPECT_STREQ(r.GetUserName().c_str(), "jane@example.com");
  EXPECT_EQ(r.GetDateTimeAdded(), 1700000000u);
  EXPECT_EQ(r.GetDateAdded(), DateType32::FromYMD(2023, 11, 14));
  EXPECT_EQ(r.GetDateTimeModified(), 1700086400u);
  EXPECT_TRUE(r.GetName().IsEmpty());  // field 8 is the title, never the name

  // The map: record id, display user name and the context fields; an empty
  // value (the second 26) never replaces or adds anything.
  ASSERT_EQ(m_client.rows.size(), 1u);
  std::map<int, std::string> expected = mapOnly;
  expected[3] = "42";
  expected[39] = "jane@example.com";
  EXPECT_EQ(m_client.rows[0], expected);

  EXPECT_NE(Log().find("Unknown column id found in documents table."), std::string::npos);
  EXPECT_NE(Log().find("Column node with unexpected tag: unexpected."), std::string::npos);
}

// A document column as an indented reply carries it: the file name as
// text, then the download address and the size.
TEST_F(QueryResultsParser, DocumentColumn) {
  std::string reply = Records(
      "\n  <record>\n    <f id=\"3\">7</f>\n    <f id=\"6\">\n      Scan 0001.pdf\n"
      "      <url>https://files.example/dl/7?x=1&amp;y=2</url>\n      <size>\n        1234\n      </size>\n"
      "    </f>\n  </record>\n  <record>\n    <f id=\"3\">8</f>\n    <f id=\"6\">plain.txt</f>\n  </record>\n");
  DocManQueryResultsParser parser(Reply(reply), &m_records);
  EXPECT_EQ(parser.Parse(), 0);
  ASSERT_EQ(m_records.size(), 2u);
  const LinkMsgTag& link = m_records[0]->GetLink();
  EXPECT_STREQ(link.fileName.c_str(), "Scan 0001.pdf");
  EXPECT_STREQ(link.path.c_str(), "https://files.example/dl/7?x=1&y=2");
  EXPECT_STREQ(link.linkKind.c_str(), "WEBFILE");
  EXPECT_EQ(m_records[0]->GetFileSizeNumeric(), 1234);
  EXPECT_STREQ(m_records[0]->GetFileSize().c_str(), "1.20 KB");

  // Without an address the link keeps its kind; without a size, no size.
  const LinkMsgTag& bare = m_records[1]->GetLink();
  EXPECT_STREQ(bare.fileName.c_str(), "plain.txt");
  EXPECT_TRUE(bare.path.IsEmpty());
  EXPECT_TRUE(bare.linkKind.IsEmpty());
  EXPECT_EQ(m_records[1]->GetFileSizeNumeric(), 0);
}

TEST_F(QueryResultsParser, InvitationsTable) {
  std::string row = "<record>" + Column(1, "1") + Column(2, "2") + Column(3, "3") + Column(12, "12") +
                    Column(13, "SAR PAP") + Column(8, "8") + "</record>";
  DocManQueryResultsParser parser(Reply(Records(row)), &m_records, &m_client);
  parser.SetInvitationTable(true);
  EXPECT_EQ(parser.Parse(), 0);
  ASSERT_EQ(m_client.rows.size(), 1u);
  EXPECT_EQ(m_client.rows[0], (std::map<int, std::string>{{1, "1"}, {2, "2"}, {12, "12"}, {13, "SAR PAP"}}));
  EXPECT_TRUE(m_records.empty());  // no record id reaches a record
  EXPECT_NE(Log().find("Unknown column id found in invitation table."), std::string::npos);
}

TEST_F(QueryResultsParser, LaterDuplicateColumnWins) {
  std::string row = "<record>" + Column(3, "1") + Column(9, "first") + Column(34, "a") + Column(9, "second") +
                    Column(34, "b") + "</record>";
  DocManQueryResultsParser parser(Reply(Records(row)), &m_records, &m_client);
  EXPECT_EQ(parser.Parse(), 0);
  ASSERT_EQ(m_records.size(), 1u);
  EXPECT_STREQ(m_records[0]->GetDescription1().c_str(), "second");
  ASSERT_EQ(m_client.rows.size(), 1u);
  EXPECT_EQ(m_client.rows[0][34], "b");
}

TEST_F(QueryResultsParser, ClientStopsTheParse) {
  std::string rows;
  for (int i = 1; i <= 5; ++i) rows += "<record>" + Column(3, std::to_string(i)) + "</record>";
  m_client.stopAt = 2;
  DocManQueryResultsParser parser(Reply(Records(rows)), &m_records, &m_client);
  EXPECT_EQ(parser.Parse(), -1);
  EXPECT_EQ(m_client.rows.size(), 2u);
  ASSERT_EQ(m_records.size(), 2u);  // the stopping row's record is kept
  EXPECT_STREQ(m_records[1]->GetRecordID().c_str(), "2");
}

// Rows that yield no record: no record id, no columns, columns without an
// id; each map is fresh for its row.
TEST_F(QueryResultsParser, RowsWithoutRecords) {
  std::string rows = "<record>" + Column(9, "no id") + Column(15, "T-1") + "</record>" + "<record/>" +
                     "<record><f>no id attribute</f><f id=\"3\"></f></record>" + "<record>" + Column(3, "9") +
                     "</record>";
  DocManQueryResultsParser parser(Reply(Records(rows)), &m_records, &m_client);
  EXPECT_EQ(parser.Parse(), 0);
  ASSERT_EQ(m_records.size(), 1u);
  EXPECT_STREQ(m_records[0]->GetRecordID().c_str(), "9");
  // The empty record gets no callback; the others do, each with its own
  // fields only.
  ASSERT_EQ(m_client.rows.size(), 3u);
  EXPECT_EQ(m_client.rows[0], (std::map<int, std::string>{{15, "T-1"}}));
  EXPECT_TRUE(m_client.rows[1].empty());
  EXPECT_EQ(m_client.rows[2], (std::map<int, std::string>{{3, "9"}}));
}

TEST_F(QueryResultsParser, EmptyAndBrokenReplies) {
  {
    DocManQueryResultsParser parser(Reply(Records("\n  \n")), &m_records, &m_client);
    EXPECT_EQ(parser.Parse(), 0);
  }
  {
    // Cut off in the middle of the records.
    std::string truncated = Records("<record>" + Column(3, "1") + "</record><record>" + Column(3, "2"));
    truncated.resize(truncated.size() - 40);
    DocManQueryResultsParser parser(Reply(truncated), &m_records, &m_client);
    EXPECT_EQ(static_cast<std::uint32_t>(parser.Parse()), 0x80043803u);
  }
  {
    // A reply without a records block reads no rows.
    DocManQueryResultsParser parser(Reply(Envelope("<errcode>0</errcode>")), &m_records, &m_client);
    EXPECT_GE(parser.Parse(), 0);
  }
  EXPECT_TRUE(m_records.empty());
  EXPECT_TRUE(m_client.rows.empty());

  DocManQueryResultsParser direct(Reply(Records("")), &m_records);
  EXPECT_EQ(direct.ExtractData(nullptr), E_INVALIDARG);
  AttachmentRecord record;
  EXPECT_EQ(direct.ExtractFileAttachmentInfo(nullptr, &record), 0);
}

}  // namespace
