// Records of the test service: writes, queries, CSV imports, purges and
// counts, over HTTPS.

#include <gtest/gtest.h>

#include "tests/testserver/serviceclient.h"

namespace vtstest {
namespace {

using vaultrix::FieldMap;
using vaultrix::Table;
using vaultrix::errc::kInvalidInput;
using vaultrix::errc::kNoSuchField;
using vaultrix::errc::kNoSuchRecord;

// Base for the tests that act as the signed-in demo user. Tests write over HTTPS through Write,
// then look at the stored state directly through Server(), so a wrong reply and a wrong store are
// noticed separately. QueryTest and CsvImportTest build on it.
class RecordTest : public ServiceTest {
 protected:
  void SetUp() override {
    // The base set-up comes first: it runs the server fixture's own set-up and creates the client.
    // The ticket is then taken once per test and reused by each Write.
    ServiceTest::SetUp();
    m_ticket = DemoTicket();
  }

  // Sends one action to the documents table. The ticket and application token come first, then the
  // extra elements, then raw. Values in extra are escaped by Envelope, but raw goes in untouched,
  // so it must already be XML; that is what lets the tests send broken markup.
  Reply Write(const char* action, const std::string& raw,
              const std::vector<std::pair<std::string, std::string>>& extra = {}) {
    std::vector<std::pair<std::string, std::string>> all = {{"ticket", m_ticket}, {"apptoken", "token"}};
    all.insert(all.end(), extra.begin(), extra.end());
    return client().Post(TablePath(), action, Envelope(all, raw));
  }

  // Reads the stored fields past the HTTP interface. A missing record gives an empty map, so a
  // test that must tell "no record" from "no fields" asks Server().Record itself. The map is the
  // caller's own, so indexing it with [] may add empty entries without touching the server.
  FieldMap Fields(const std::string& rid) {
    auto record = Server().Record(kDemoDbid, Table::kDocuments, rid);
    return record ? record->fields : FieldMap();
  }

  std::string m_ticket;
};

TEST_F(RecordTest, AddEditAndDeleteARecord) {
  // Moves the server's clock an hour ahead before reading it. A creation time taken from the
  // machine's clock instead would then be lower than before and fail the check on field 1.
  Server().AdvanceClock(std::chrono::hours(1));
  const std::int64_t before = Server().NowMilliseconds();
  // The add carries a file as base64 text in a field element with a filename attribute, next to
  // ordinary fields. FieldElement escapes the angle brackets and the ampersand, and the check on
  // field 8 shows they come back as plain characters.
  Reply added =
      Write("API_AddRecord", "  <field name=\"document\" filename=\"scan 1.pdf\">JVBERi0xLjQKJeLjz9M=</field>\r\n" +
                                 FieldElement("doc_name", "Receipt <March> & more") +
                                 FieldElement("transaction_date", "05/01/2024") +
                                 FieldElement("transaction_id", "8000002A-1000"));
  ASSERT_EQ(added.errcode, 0) << added.body;
  const std::string rid = added.Text("rid");
  const std::string first_update = added.Text("update_id");
  ASSERT_FALSE(rid.empty());
  FieldMap fields = Fields(rid);
  EXPECT_EQ(fields[8], "Receipt <March> & more");
  // 05/01/2024 is read month first, as midnight UTC on the first of May: 1714521600 seconds, times
  // 1000.
  EXPECT_EQ(fields[17], "1714521600000");  // the date is kept and returned in milliseconds
  EXPECT_EQ(fields[6], "scan 1.pdf");
  // A new record has the same creation time (field 1) and modification time (field 2).
  EXPECT_EQ(fields[1], fields[2]);
  EXPECT_GE(std::stoll(fields[1]), before);
  // The base64 text decodes to these 14 bytes. The last four are above 0x7F, so a file handled as
  // UTF-8 text along the way would not compare equal.
  EXPECT_EQ(Server().FileBytes(kDemoDbid, rid), std::string("%PDF-1.4\n%\xe2\xe3\xcf\xd3"));

  // Without this step the edit could fall in the same millisecond as the add, and the later check
  // that field 2 is greater than field 1 could fail.
  Server().AdvanceClock(std::chrono::seconds(5));
  Reply edited =
      Write("API_EditRecord", FieldElement("doc_name", "Renamed") + FieldElement("transaction_id", "8000002A-1000"),
            {{"rid", rid}});
  ASSERT_EQ(edited.errcode, 0) << edited.body;
  EXPECT_EQ(edited.Text("rid"), rid);
  // Two fields are sent but transaction_id already has that value, so the count is 1: it counts
  // changed values, not elements received.
  EXPECT_EQ(edited.Text("num_fields_changed"), "1");
  const std::string second_update = edited.Text("update_id");
  EXPECT_GT(second_update, first_update);  // later update ids sort after earlier ones as texts
  fields = Fields(rid);
  EXPECT_EQ(fields[8], "Renamed");
  EXPECT_GT(std::stoll(fields[2]), std::stoll(fields[1]));

  // Sending the stored value again changes nothing, and then the update id stays as it was too. A
  // client may therefore take an unchanged update id as an unchanged record.
  Reply unchanged = Write("API_EditRecord", FieldElement("doc_name", "Renamed"), {{"rid", rid}});
  EXPECT_EQ(unchanged.Text("num_fields_changed"), "0");
  EXPECT_EQ(unchanged.Text("update_id"), second_update);

  // An empty field element clears the field.
  Write("API_EditRecord", FieldElement("transaction_id", ""), {{"rid", rid}});
  // The cleared field leaves the map altogether and is not kept as an empty text. The check uses
  // count because [] would give an empty text in both cases.
  EXPECT_EQ(Fields(rid).count(15), 0u);

  Reply deleted = Write("API_DeleteRecord", "", {{"rid", rid}});
  EXPECT_EQ(deleted.errcode, 0);
  EXPECT_EQ(deleted.Text("rid"), rid);
  EXPECT_FALSE(Server().Record(kDemoDbid, Table::kDocuments, rid).has_value());
  // A second delete of the same id is an error, not a silent success.
  EXPECT_EQ(Write("API_DeleteRecord", "", {{"rid", rid}}).errcode, kNoSuchRecord);
}

TEST_F(RecordTest, AFeedbackTableTakesRecordsWithItsTokenAndNoTicket) {
  // A feedback table lives under its own id beside the stores. An id already used by a store is
  // turned down, and so is one with a slash, which would split the request path /db/id.
  ASSERT_TRUE(Server().AddFeedbackTable("fb1table9", "feedback-token"));
  EXPECT_FALSE(Server().AddFeedbackTable(kDemoDbid, "x")) << "a store's id";
  EXPECT_FALSE(Server().AddFeedbackTable("bad/id", "x"));
  const std::string fields = FieldElement("UserName", "Pat <Doe>") + FieldElement("DBID", kDemoDbid);
  // The ticket element is present but empty, so the application token alone decides. The second
  // post differs just in that token.
  Reply taken = client().Post("/db/fb1table9", "API_AddRecord",
                              Envelope({{"ticket", ""}, {"apptoken", "feedback-token"}}, fields));
  EXPECT_EQ(taken.errcode, 0) << taken.body;
  Reply refused = client().Post("/db/fb1table9", "API_AddRecord",
                                Envelope({{"ticket", ""}, {"apptoken", "another"}}, fields));
  EXPECT_EQ(refused.errcode, vaultrix::errc::kInvalidAppToken);
  // One record after two posts shows that the refused one left nothing behind. The fields are kept
  // under the names sent, not under field numbers, and with their escapes resolved.
  EXPECT_EQ(Server().FeedbackRecords("fb1table9"),
            (std::vector<std::map<std::string, std::string>>{{{"UserName", "Pat <Doe>"}, {"DBID", kDemoDbid}}}));
  EXPECT_TRUE(Server().FeedbackRecords("nothere").empty());
}

TEST_F(RecordTest, BadWritesChangeNothing) {
  // The record is put in directly, so the one stored record and its name do not depend on the
  // write actions under test.
  const std::string rid = Server().AddRecord(kDemoDbid, Table::kDocuments, {{8, "Original"}});
  struct Case {
    const char* what;
    const char* action;
    std::string raw;
    std::string rid;
    int errcode;
  };
  // Several edits pair a good doc_name with a bad field, so a service that applied fields one by
  // one would leave "X" behind. Fields the service sets itself, such as record_id_ and
  // date_created, are refused like unknown names. In the byte cases, C3 opens a two-byte sequence
  // that "(" cannot continue, and ED A0 80 would encode the surrogate U+D800.
  const std::vector<Case> cases = {
      {"unknown field name", "API_EditRecord", FieldElement("doc_name", "X") + FieldElement("no_such_field", "1"), rid,
       kNoSuchField},
      {"record id written", "API_EditRecord", FieldElement("record_id_", "9"), rid, kNoSuchField},
      {"creation time written", "API_AddRecord", FieldElement("date_created", "1"), "", kNoSuchField},
      {"bad base64", "API_AddRecord", "  <field name=\"document\" filename=\"a\">@@@</field>\r\n", "", kInvalidInput},
      {"bad date", "API_EditRecord", FieldElement("doc_name", "X") + FieldElement("transaction_date", "13/45/2024"),
       rid, kInvalidInput},
      {"unknown record", "API_EditRecord", FieldElement("doc_name", "X"), "999", kNoSuchRecord},
      {"no record id", "API_EditRecord", FieldElement("doc_name", "X"), "", kInvalidInput},
      // Bodies that are not well-formed XML 1.0 are refused whole.
      {"control character", "API_AddRecord", "  <field name=\"doc_name\">a\x01</field>\r\n", "", kInvalidInput},
      {"bare ampersand", "API_AddRecord", "  <field name=\"doc_name\">a & b</field>\r\n", "", kInvalidInput},
      {"undefined entity", "API_AddRecord", "  <field name=\"doc_name\">&nbsp;</field>\r\n", "", kInvalidInput},
      {"duplicate attribute", "API_AddRecord", "  <field name=\"doc_name\" name=\"x\">a</field>\r\n", "",
       kInvalidInput},
      {"invalid UTF-8", "API_AddRecord", "  <field name=\"doc_name\">\xC3(</field>\r\n", "", kInvalidInput},
      {"encoded surrogate", "API_AddRecord", "  <field name=\"doc_name\">\xED\xA0\x80</field>\r\n", "", kInvalidInput},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<std::string, std::string>> extra;
    // An empty rid in the table means the element is left out altogether, which is how the "no
    // record id" case is made.
    if (!c.rid.empty()) extra.emplace_back("rid", c.rid);
    Reply reply = Write(c.action, c.raw, extra);
    EXPECT_EQ(reply.errcode, c.errcode) << c.what << "\n" << reply.body;
    EXPECT_FALSE(reply.Text("errdetail").empty()) << c.what;
  }
  // One record means no refused add was stored, and the original name means no refused edit was
  // applied in part.
  EXPECT_EQ(Server().Records(kDemoDbid, Table::kDocuments).size(), 1u);
  EXPECT_EQ(Fields(rid)[8], "Original");
  // This body bypasses Envelope because it has to end with its elements still open.
  EXPECT_EQ(client().Post(TablePath(), "API_AddRecord", "<vrxapi><ticket>").errcode, kInvalidInput);
}

// Five records, one of each kind of attached-to object, modified at known times.
class QueryTest : public RecordTest {
 protected:
  // The expected results below name records by id, and the ids follow the order of these calls, 1
  // to 5, so a new record belongs at the end. The times in field 2 deliberately run in another
  // order: as offsets from 1000000000000 they are 0, 500000, 1000000, 200000 and 2000000, which
  // gives 1, 4, 2, 3, 5.
  void SetUp() override {
    RecordTest::SetUp();
    Add({{15, "8000002A-1000"}, {16, "1001"}, {20, "Acme"}, {14, "7"}, {2, "1000000000000"}});  // 1 transaction
    Add({{19, "80000005-2000"}, {20, "O'Brien & Co"}, {18, "0"}, {2, "1000000500000"}});        // 2 name
    Add({{23, "1"}, {26, "1"}, {27, "Company File"}, {2, "1000001000000"}});                    // 3 company
    Add({{23, "2"}, {26, "80000009-3"}, {27, "Widget"}, {24, "1"}, {2, "1000000200000"}});      // 4 item
    Add({{8, "Scan"}, {2, "1000002000000"}});                                                   // 5 Inbox
  }
  // The return type has to be void because ASSERT_FALSE leaves the function with a plain return.
  void Add(const FieldMap& fields) { ASSERT_FALSE(Server().AddRecord(kDemoDbid, Table::kDocuments, fields).empty()); }
};

TEST_F(QueryTest, ClausesOperatorsAndJoins) {
  struct Case {
    std::string query;
    std::vector<std::string> rids;
  };
  // A field that a record lacks compares as empty, so EX with an empty value finds it and XEX
  // skips it. In the precedence case, record 3 meets the first clause alone, while record 4 has 1
  // and not 9 in field 24; grouping the OR first would select nothing. A quote inside a value does
  // not end it. The date 09/09/2001 is 999993600000, below the five stored times.
  const std::vector<Case> cases = {
      {"{'15'.EX.'8000002A-1000'}", {"1"}},
      {"{'23'.EX.'1'} AND {'26'.XEX.''}", {"3"}},
      {"{'23'.EX.'2'} AND {'26'.EX.'80000009-3'}", {"4"}},
      {"{'15'.XEX.''} OR {'19'.XEX.''} OR {'21'.XEX.''} OR {'26'.XEX.''}", {"1", "2", "3", "4"}},
      {"{'15'.EX.''} AND {'19'.EX.'80000005-2000'}", {"2"}},
      {"{'2'.GT.'1000000400000'}", {"2", "3", "5"}},
      {"{'2'.GT.'09/09/2001'}", {"1", "2", "3", "4", "5"}},         // a date text compares as a date
      {"{'16'.GT.'0'}", {"1"}},                                     // an empty field is never greater
      {"{'23'.EX.'1'} OR {'23'.EX.'2'} AND {'24'.EX.'9'}", {"3"}},  // AND binds closer than OR
      {"{'x_fullname'.EX.'Widget'}", {"4"}},                        // a field by name
      {"{'20'.EX.'O'Brien & Co'}", {"2"}},                          // quotes and & in a value
      {"{'20'.EX.'acme'}", {}},                                     // values compare exactly
      {"", {"1", "2", "3", "4", "5"}},
  };
  for (const Case& c : cases) {
    // Without an slist the rows come back in record id order, which the expected lists rely on.
    // Field 3 must be in the clist because Rids reads it from there.
    Reply reply = Query(m_ticket, {{"query", c.query}, {"clist", "3"}});
    ASSERT_EQ(reply.errcode, 0) << c.query << "\n" << reply.body;
    EXPECT_EQ(reply.Rids(), c.rids) << c.query;
  }
}

TEST_F(QueryTest, BadQueriesAreRefused) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> elements;
    int errcode;
  };
  // An unknown field inside the query text makes the query itself invalid, while the same mistake
  // in clist or slist is reported as a missing field. The last case names a stored query the
  // service does not have.
  const std::vector<Case> cases = {
      {{{"query", "{'99'.EX.'1'}"}}, kInvalidInput},
      {{{"query", "{'8'.ZZ.'1'}"}}, kInvalidInput},
      {{{"query", "{'8'.EX.'1'} XOR {'8'.EX.'2'}"}}, kInvalidInput},
      {{{"query", "{'8'.EX.'1"}}, kInvalidInput},
      {{{"query", "8.EX.1"}}, kInvalidInput},
      {{{"query", "{'2'.GT.'1.7'}"}}, kInvalidInput},  // a date ordered against a text that is no date
      {{{"query", "{'1'.LT.''}"}}, kInvalidInput},
      {{{"clist", "8.99"}}, kNoSuchField},
      {{{"slist", "nosuchname"}}, kNoSuchField},
      {{{"qname", "Outbox"}}, kInvalidInput},
  };
  for (const Case& c : cases) {
    // Every case has exactly one element, so its value is enough to identify the case in a failure
    // message.
    EXPECT_EQ(Query(m_ticket, c.elements).errcode, c.errcode) << c.elements[0].second;
  }
}

TEST_F(QueryTest, SortListOptionsAndColumnList) {
  struct Case {
    const char* slist;
    const char* options;
    std::vector<std::string> rids;
  };
  // In the two-field case, records 3, 4 and 5 have no field 20 and sort first as empty; D on field
  // 3 turns them into 5, 4, 3, and then 1 and 2 follow by their names. In the last case skp-1
  // drops record 1 and num-2 keeps the next two.
  const std::vector<Case> cases = {
      {"2", "sortorder-D", {"5", "3", "2", "4", "1"}},
      {"2", "", {"1", "4", "2", "3", "5"}},
      {"record_id_", "sortorder-D", {"5", "4", "3", "2", "1"}},  // the migration sorts by the field's name
      {"20.3", "sortorder-AD", {"5", "4", "3", "1", "2"}},       // one letter per sort field
      {"3", "num-2.skp-1", {"2", "3"}},
  };
  for (const Case& c : cases) {
    Reply reply = Query(m_ticket, {{"clist", "3"}, {"slist", c.slist}, {"options", c.options}});
    ASSERT_EQ(reply.errcode, 0) << reply.body;
    EXPECT_EQ(reply.Rids(), c.rids) << c.slist << " " << c.options;
  }

  // Columns come in the order asked, the update id last.
  Reply reply = Query(m_ticket, {{"query", "{'3'.EX.'4'}"}, {"clist", "27.3.2.6"}});
  // The order is read from the XML itself, since Rows returns maps sorted by field id and would
  // hide it.
  pugi::xml_node record = reply.doc->find_node([](pugi::xml_node n) { return std::string(n.name()) == "record"; });
  std::vector<std::string> order;
  for (pugi::xml_node column : record.children()) {
    // Field columns carry an id attribute; the update id has none and is listed by its element
    // name. Column 6 is still expected although record 4 has no such value.
    order.push_back(column.attribute("id") ? column.attribute("id").value() : column.name());
  }
  EXPECT_EQ(order, (std::vector<std::string>{"27", "3", "2", "6", "update_id"}));
  EXPECT_EQ(reply.Rows().at(0).at(27), "Widget");
  EXPECT_EQ(reply.Rows().at(0).at(2), "1000000200000");
  // Rows puts the update id under 0, so this compares the one sent with the one stored.
  EXPECT_EQ(reply.Rows().at(0).at(0), Server().Record(kDemoDbid, Table::kDocuments, "4")->update_id);
}

TEST_F(QueryTest, InboxQuerySelectsRecordsAttachedToNothing) {
  Reply inbox = Query(m_ticket, {{"qname", "Inbox"}, {"clist", "3.8"}});
  ASSERT_EQ(inbox.errcode, 0) << inbox.body;
  EXPECT_EQ(inbox.Rids(), (std::vector<std::string>{"5"}));
  // A query given along with qname narrows the named selection and does not replace it: record 5
  // is in the Inbox, but its name is "Scan".
  EXPECT_EQ(Query(m_ticket, {{"qname", "Inbox"}, {"query", "{'8'.EX.'Other'}"}}).Rids(), std::vector<std::string>{});
}

TEST_F(QueryTest, ServiceComputedFields) {
  // Sorting by field 3 makes row index n record n + 1.
  Reply reply = Query(m_ticket, {{"clist", "3.38.39"}, {"slist", "3"}});
  std::vector<std::map<int, std::string>> rows = reply.Rows();
  ASSERT_EQ(rows.size(), 5u);
  // Field 38 is composed from the other fields: number and name for record 1, the name alone for
  // record 2, field 27 for record 3, and an empty text for the record attached to nothing.
  EXPECT_EQ(rows[0][38], "#1001 for Acme");
  EXPECT_EQ(rows[1][38], "O'Brien & Co");
  EXPECT_EQ(rows[2][38], "Company File");
  EXPECT_EQ(rows[4][38], "");

  // The display name is that of the user who added the record.
  Reply added = Write("API_AddRecord", FieldElement("doc_name", "Mine"));
  Reply mine = Query(m_ticket, {{"query", "{'3'.EX.'" + added.Text("rid") + "'}"}, {"clist", "39"}});
  EXPECT_EQ(mine.Rows().at(0).at(39), kDemoUser);
}

TEST_F(QueryTest, PurgeAndCount) {
  Reply count = Write("API_GetNumRecords", "");
  ASSERT_EQ(count.errcode, 0) << count.body;
  EXPECT_EQ(count.Text("num_records"), "5");
  // The first clause matches record 4 and the second record 1, so two go and three of the five
  // stay. Record 3 has 1 in field 23 and no field 15, and must survive.
  Reply purged = Write("API_PurgeRecords", "", {{"query", "{'23'.EX.'2'} OR {'15'.XEX.''}"}});
  ASSERT_EQ(purged.errcode, 0) << purged.body;
  EXPECT_EQ(purged.Text("num_records_deleted"), "2");
  EXPECT_EQ(Write("API_GetNumRecords", "").Text("num_records"), "3");
  EXPECT_FALSE(Server().Record(kDemoDbid, Table::kDocuments, "4").has_value());
  EXPECT_TRUE(Server().Record(kDemoDbid, Table::kDocuments, "3").has_value());
}

TEST_F(RecordTest, InvitationsTableIsQueriedApart) {
  Server().AddRecord(kDemoDbid, Table::kInvitations, {{1, "1700000000000"}, {12, "doc-1"}, {13, "SAR"}});
  Server().AddRecord(kDemoDbid, Table::kInvitations, {{1, "1700000100000"}, {12, "doc-2"}, {13, ""}});
  Server().AddRecord(kDemoDbid, Table::kInvitations, {{1, "1600000000000"}, {12, "doc-old"}, {13, "CD"}});
  // A record in the other table, which must show up neither in the query nor in the count of 3.
  Server().AddRecord(kDemoDbid, Table::kDocuments, {{8, "not an invitation"}});
  // Built by hand because Query posts to the documents table. The time limit drops doc-old. No
  // slist is given, so the D in the options has no sort field to act on: doc-1 stays ahead of
  // doc-2 although its time is the earlier one.
  Reply reply = client().Post(InvitationsPath(), "API_DoQuery",
                              Envelope({{"ticket", m_ticket},
                                        {"apptoken", "token"},
                                        {"query", "{'1'.GT.'1650000000000'}"},
                                        {"clist", "1.2.13.12"},
                                        {"options", "sortorder-D"}},
                                       "  <fmt>structured</fmt>\r\n  <verbose>1</verbose>\r\n"));
  ASSERT_EQ(reply.errcode, 0) << reply.body;
  std::vector<std::map<int, std::string>> rows = reply.Rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][12], "doc-1");
  EXPECT_EQ(rows[0][13], "SAR");
  EXPECT_EQ(rows[1][12], "doc-2");
  EXPECT_EQ(client().Post(InvitationsPath(), "API_GetNumRecords", Envelope({{"ticket", m_ticket}})).Text("num_records"),
            "3");
}

class CsvImportTest : public RecordTest {
 protected:
  // The rows travel in a CDATA section, so quotes and ampersands need no escaping, but a value
  // with "]]>" must be split by the caller. The line end after the opening is not counted as a
  // row. An empty clist is still sent, as an empty element.
  Reply Import(const std::string& clist, const std::string& rows_cdata) {
    return Write("API_ImportFromCSV", "  <records_csv><![CDATA[\r\n" + rows_cdata + "]]></records_csv>\r\n",
                 {{"clist", clist}});
  }
};

TEST_F(CsvImportTest, UniformBatchKeepsQuotedValuesExactly) {
  const std::string a = Server().AddRecord(kDemoDbid, Table::kDocuments, {{15, "old"}, {8, "keep"}});
  const std::string b = Server().AddRecord(kDemoDbid, Table::kDocuments, {{15, "old"}});
  // Every row the same values, then its record id, as a batch re-stamp sends them.
  const std::string values =
      "\"SAR PAP\",\"7\",\"8000002A-1000\",\"He said \"\"hi\"\", then, left\",\"line1\r\nline2\",";
  Reply reply = Import("34.14.15.16.20.3", values + "\"" + a + "\"\r\n" + values + "\"" + b + "\"\r\n");
  ASSERT_EQ(reply.errcode, 0) << reply.body;
  EXPECT_EQ(reply.Text("num_recs_input"), "2");
  EXPECT_EQ(reply.Text("num_recs_updated"), "2");
  EXPECT_EQ(reply.Text("num_recs_added"), "0");
  for (const std::string& rid : {a, b}) {
    FieldMap fields = Fields(rid);
    EXPECT_EQ(fields[34], "SAR PAP");
    EXPECT_EQ(fields[14], "7");
    EXPECT_EQ(fields[15], "8000002A-1000");
    EXPECT_EQ(fields[16], "He said \"hi\", then, left");
    EXPECT_EQ(fields[20], "line1\nline2");  // XML reads every line end in its text as a line feed
  }
  // Field 8 is not in the clist, so the import must leave it alone.
  EXPECT_EQ(Fields(a)[8], "keep");
}

TEST_F(CsvImportTest, RowsOfTheirOwnAndSplitCdataSections) {
  const std::string a = Server().AddRecord(kDemoDbid, Table::kDocuments, {{15, "8000002A-1000"}, {16, "1"}});
  // The record id first, a value holding "]]>" written across two CDATA
  // sections, an empty value that clears, and a row without id that adds.
  Reply reply = Import("3.40.15.16.8",
                       "\"" + a + "\",\"1\",\"\",\"\",\"a]]]]><![CDATA[>b\"\r\n" + "\"\",\"\",\"\",\"\",\"new\"\r\n");
  ASSERT_EQ(reply.errcode, 0) << reply.body;
  EXPECT_EQ(reply.Text("num_recs_added"), "1");
  EXPECT_EQ(reply.Text("num_recs_updated"), "1");
  FieldMap fields = Fields(a);
  EXPECT_EQ(fields[40], "1");
  EXPECT_EQ(fields.count(15), 0u);
  EXPECT_EQ(fields.count(16), 0u);
  EXPECT_EQ(fields[8], "a]]>b");
  // The size is asserted first because the next line indexes the second record.
  ASSERT_EQ(Server().Records(kDemoDbid, Table::kDocuments).size(), 2u);
  EXPECT_EQ(Server().Records(kDemoDbid, Table::kDocuments)[1].fields.at(8), "new");
}

TEST_F(CsvImportTest, ABadRowRejectsTheWholeImport) {
  const std::string a = Server().AddRecord(kDemoDbid, Table::kDocuments, {{8, "before"}});
  struct Case {
    const char* what;
    std::string clist;
    std::string rows;
    int errcode;
  };
  // In the first two cases a good row for the existing record comes before the bad one, so a
  // service that stored rows as it read them would leave "after" in field 8. The file column 6
  // cannot be set by an import and is refused like an unknown column.
  const std::vector<Case> cases = {
      {"unknown record", "8.3", "\"after\",\"" + a + "\"\r\n\"after\",\"777\"\r\n", kNoSuchRecord},
      {"short row", "8.3", "\"after\",\"" + a + "\"\r\n\"after\"\r\n", kInvalidInput},
      {"unterminated quote", "8.3", "\"after,\"" + a + "\r\n", kInvalidInput},
      {"unknown column", "8.99.3", "\"after\",\"x\",\"" + a + "\"\r\n", kNoSuchField},
      {"file column", "6.3", "\"x\",\"" + a + "\"\r\n", kNoSuchField},
      {"no column list", "", "\"after\"\r\n", kInvalidInput},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Import(c.clist, c.rows).errcode, c.errcode) << c.what;
  }
  EXPECT_EQ(Fields(a)[8], "before");
  EXPECT_EQ(Server().Records(kDemoDbid, Table::kDocuments).size(), 1u);
}

}  // namespace
}  // namespace vtstest
