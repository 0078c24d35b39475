// The parsers of the small replies: sign-in, record writes, store
// variables, counts, storage usage, roles and granted applications.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "online/docmanauthenticationparser.h"
#include "online/docmanfileattachmentusageparser.h"
#include "online/docmangetdbvarparser.h"
#include "online/docmangranteddbparser.h"
#include "online/docmannumberofrecordsparser.h"
#include "online/docmanrecordresultparser.h"
#include "online/docmanuserrolesparser.h"
#include "tests/online/docmanparser_fixture.h"

namespace {

// Every reply in this file passes through here, so each one carries a zero errcode ahead of the
// elements under test.
std::string Ok(const std::string& body) {
  return kxtest::ReplyTest::Envelope("<errcode>0</errcode>\n" + body);
}

class SmallReplies : public kxtest::ReplyTest {};

TEST_F(SmallReplies, SingleValues) {
  // The ticket sits on its own indented line, and the expected value has neither the line breaks
  // nor the spaces, so the parser has to trim it. This reply gets its own file name because the
  // later ones all share the default.
  DocManAuthenticationParser auth(
      Reply(Ok("<ticket>\n  9_bq7x_secret\n</ticket>\n<userid>56789.abcd</userid>"), "auth.xml"));
  EXPECT_EQ(auth.Parse(), 0);
  EXPECT_STREQ(auth.GetTicket().c_str(), "9_bq7x_secret");
  EXPECT_STREQ(auth.GetUserID().c_str(), "56789.abcd");
  // The ticket is a credential: parsing it must leave no trace of its text anywhere in the log.
  EXPECT_EQ(Log().find("9_bq7x_secret"), std::string::npos);

  // From here on each Reply() call overwrites the same reply.xml, so a parser has to run Parse()
  // before the next one is set up.
  DocManRecordResultParser written(
      Reply(Ok("<rid>17</rid><update_id>1700000000123</update_id><num_fields_changed>4</num_fields_changed>")));
  EXPECT_EQ(written.Parse(), 0);
  EXPECT_STREQ(written.GetRecordID().c_str(), "17");
  // Ids stay text, which also spares this 13-digit value from a 32-bit number; only the count of
  // changed fields is converted.
  EXPECT_STREQ(written.GetUpdateID().c_str(), "1700000000123");
  EXPECT_EQ(written.GetNumFieldsChanged(), 4);

  DocManGetDBvarParser variable(Reply(Ok("<value>{0F1E2D3C-AAAA}</value>")));
  EXPECT_EQ(variable.Parse(), 0);
  EXPECT_STREQ(variable.GetValue().c_str(), "{0F1E2D3C-AAAA}");

  DocManNumberOfRecordsParser count(Reply(Ok("<num_records>1234</num_records>")));
  EXPECT_EQ(count.Parse(), 0);
  EXPECT_STREQ(count.GetNumberOfRecords().c_str(), "1234");

  // Missing elements leave empty fields and are no failure.
  DocManAuthenticationParser noTicket(Reply(Ok("")));
  EXPECT_EQ(noTicket.Parse(), 0);
  EXPECT_TRUE(noTicket.GetTicket().IsEmpty());
  DocManRecordResultParser nothingWritten(Reply(Ok("<num_fields_changed></num_fields_changed>")));
  EXPECT_EQ(nothingWritten.Parse(), 0);
  EXPECT_TRUE(nothingWritten.GetRecordID().IsEmpty());
  // The element is present but empty, and that reads as 0 just as a blank record id reads as an
  // empty text.
  EXPECT_EQ(nothingWritten.GetNumFieldsChanged(), 0);

  // A null document, given directly.
  EXPECT_EQ(written.ExtractData(nullptr), E_INVALIDARG);
  EXPECT_EQ(auth.ExtractData(nullptr), E_INVALIDARG);
  EXPECT_EQ(variable.ExtractData(nullptr), E_INVALIDARG);
  EXPECT_EQ(count.ExtractData(nullptr), E_INVALIDARG);
}

// The three filled values are 100, 5 and 10 GiB, all beyond 32 bits. Cut to 32 bits, the 5 GiB
// usage would read 1073741824 and the 100 GiB limit would read 0, so a narrowing anywhere on the
// way shows up here.
TEST_F(SmallReplies, StorageUsageIs64Bit) {
  DocManFileAttachmentUsageParser usage(
      Reply(Ok("<accountLimit>107374182400</accountLimit><accountUsage>5368709120</accountUsage>"
               "<applicationLimit>10737418240</applicationLimit><applicationUsage></applicationUsage>")));
  EXPECT_EQ(usage.Parse(), 0);
  EXPECT_EQ(usage.GetAccountLimit(), 107374182400LL);
  EXPECT_EQ(usage.GetAccountUsage(), 5368709120LL);
  EXPECT_EQ(usage.GetApplicationLimit(), 10737418240LL);
  // An empty element reads as zero and does not fail the parse.
  EXPECT_EQ(usage.GetApplicationUsage(), 0);
}

TEST_F(SmallReplies, RoleNames) {
  // Role 12 mixes a name with an access element whose text must not be taken, role 13 has two
  // names that both count, and role 14 has no name and so adds nothing.
  DocManUserRolesParser roles(Reply(
      Ok("<roles>\n  <role id=\"12\">\n    <name>Administrator</name>\n    <access id=\"1\">Basic</access>\n  </role>\n"
         "  <role id=\"13\"><name>Inventory - View</name><name>.Add</name></role>\n"
         "  <role id=\"14\"><access>none</access></role>\n</roles>")));
  EXPECT_EQ(roles.Parse(), 0);
  std::vector<std::string> names;
  for (const Util::TString& n : roles.GetRoles()) names.push_back(n.c_str());
  EXPECT_EQ(names, (std::vector<std::string>{"Administrator", "Inventory - View", ".Add"}));

  // A roles element without children is a valid answer: success and an empty list.
  DocManUserRolesParser none(Reply(Ok("<roles/>")));
  EXPECT_EQ(none.Parse(), 0);
  EXPECT_TRUE(none.GetRoles().empty());
}

TEST_F(SmallReplies, GrantedDatabases) {
  // The list belongs to the caller and starts with a leftover entry. The size of 3 checked below
  // holds only if the parser drops that entry instead of appending to it.
  DocManGrantedDBParser::DatabaseList list = {{Util::TString("stale"), Util::TString("x")}};
  // Three shapes of entry: name before id, id before an empty name with an XML comment between
  // them, and no children at all.
  DocManGrantedDBParser parser(
      Reply(Ok("<databases>\n  <dbinfo>\n    <dbname>Korvex Attached Documents: Acme</dbname>\n"
               "    <dbid>bq7abcdxy</dbid>\n  </dbinfo>\n  <dbinfo><dbid>bq8</dbid><!-- note --><dbname></dbname>"
               "</dbinfo>\n  <dbinfo/>\n</databases>")),
      &list);
  EXPECT_EQ(parser.Parse(), 0);
  // Stops the test here on a wrong size, since the lines below index the list.
  ASSERT_EQ(list.size(), 3u);
  EXPECT_STREQ(list[0].first.c_str(), "Korvex Attached Documents: Acme");
  EXPECT_STREQ(list[0].second.c_str(), "bq7abcdxy");
  EXPECT_TRUE(list[1].first.IsEmpty());  // an empty dbname is not stored
  EXPECT_STREQ(list[1].second.c_str(), "bq8");
  // An entry without children still takes its place in the list, as a pair of empty texts.
  EXPECT_TRUE(list[2].first.IsEmpty() && list[2].second.IsEmpty());
  EXPECT_NE(Log().find("Server returned an empty dbname."), std::string::npos);
}

}  // namespace
