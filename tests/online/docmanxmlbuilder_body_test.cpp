// The bytes of memory and file bodies, and what the builder does when used
// out of order.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "attachments/contextfielddescriptor.h"
#include "host/sim.h"
#include "online/docmanxmlbuilder.h"
#include "tests/support/hostfixture.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Opened in binary mode so that the line ends arrive unchanged and bodies can be compared byte for
// byte. A file that cannot be opened reads as an empty string.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The opening written by OpenMemory and OpenFile, and below it the end written by the matching
// close. A complete body is kOpen, the elements with two spaces before each, and kClose.
const char kOpen[] = "<vrxapi>\r\n  <encoding>UTF-8</encoding>\r\n";
const char kClose[] = "</vrxapi>\r\n";

// Runs the builder through its memory mode for most tests, since the finished text can then be
// compared directly. The file tests check that the other mode gives the same bytes.
class DocManXmlBuilderBodyTest : public kxtest::HostTest {
 protected:
  // The memory body that `write` makes between OpenMemory and CloseMemory.
  static std::string MemoryBody(const std::function<void(DocManXmlBuilder&)>& write) {
    // A new builder for each call, so no open list, batch value or field name is carried over from
    // an earlier body.
    DocManXmlBuilder builder(DocManXmlBuilder::kMemoryBody);
    builder.OpenMemory();
    write(builder);
    builder.CloseMemory();
    // The text is copied into the returned string before the builder that holds it is destroyed.
    return builder.GetRequestText().c_str();
  }
};

TEST_F(DocManXmlBuilderBodyTest, RecordQueryOfTheCompanyDocuments) {
  std::string body = MemoryBody([](DocManXmlBuilder& b) {
    // The ticket and the token together hold all five characters that XML escapes: ampersand, both
    // angle brackets, the double quote and the apostrophe.
    b.SetTicket("9_bq&x<y>");
    b.SetAppToken("cq\"7'z");
    b.OpenQuery();
    // A clause is written as field, operator and value in braces, here {'23'.EX.'1'}. The join
    // adds its word with a space on either side.
    b.AddQueryClause("23", "EX", "1");
    b.AddQueryJoin("AND");
    // An empty value keeps its pair of quotes, so the clause still has three parts.
    b.AddQueryClause("26", "XEX", "");
    b.CloseQuery();
    b.OpenColumnList();
    b.AddColumn("3");
    b.CloseColumnList();
    b.SetStructuredFormat();
  });
  EXPECT_EQ(body,
            "<vrxapi>\r\n"
            "  <encoding>UTF-8</encoding>\r\n"
            "  <ticket>9_bq&amp;x&lt;y&gt;</ticket>\r\n"
            "  <apptoken>cq&quot;7&apos;z</apptoken>\r\n"
            "  <query>{'23'.EX.'1'} AND {'26'.XEX.''}</query>\r\n"
            "  <clist>3</clist>\r\n"
            "  <fmt>structured</fmt>\r\n"
            "</vrxapi>\r\n");
}

TEST_F(DocManXmlBuilderBodyTest, EmptyEnvelopeHasThreeLines) {
  // With no elements between opening and closing, only the root's two tags and the encoding line
  // remain.
  EXPECT_EQ(MemoryBody([](DocManXmlBuilder&) {}), std::string(kOpen) + kClose);
}

TEST_F(DocManXmlBuilderBodyTest, EveryOneLineElement) {
  // Pairs one call with the single line it should add, without the indent and the line end, which
  // the loop supplies.
  struct Case {
    std::function<void(DocManXmlBuilder&)> write;
    const char* line;
  } cases[] = {
      {[](DocManXmlBuilder& b) { b.SetUserName("ann@example.com"); }, "<username>ann@example.com</username>"},
      {[](DocManXmlBuilder& b) { b.SetPassword("p<w>&"); }, "<password>p&lt;w&gt;&amp;</password>"},
      {[](DocManXmlBuilder& b) { b.SetTicket("t"); }, "<ticket>t</ticket>"},
      {[](DocManXmlBuilder& b) { b.SetUserID("u1"); }, "<userid>u1</userid>"},
      {[](DocManXmlBuilder& b) { b.SetAppToken("a"); }, "<apptoken>a</apptoken>"},
      {[](DocManXmlBuilder& b) { b.SetRecordID("17"); }, "<rid>17</rid>"},
      {[](DocManXmlBuilder& b) { b.SetQueryName("Inbox"); }, "<qname>Inbox</qname>"},
      {[](DocManXmlBuilder& b) { b.SetVerbose(); }, "<verbose>1</verbose>"},
      {[](DocManXmlBuilder& b) { b.SetExcludeParents("1"); }, "<Excludeparents>1</Excludeparents>"},
      {[](DocManXmlBuilder& b) { b.SetWithEmbeddedTables("0"); }, "<withembeddedtables>0</withembeddedtables>"},
      {[](DocManXmlBuilder& b) { b.SetNewAppName("Korvex Attached Documents"); },
       "<newappname>Korvex Attached Documents</newappname>"},
      {[](DocManXmlBuilder& b) { b.SetAdminOnly("1"); }, "<adminOnly>1</adminOnly>"},
      {[](DocManXmlBuilder& b) { b.SetVarName("DocManAssociatedGuid"); }, "<varname>DocManAssociatedGuid</varname>"},
      {[](DocManXmlBuilder& b) { b.SetValue("{a-b}"); }, "<value>{a-b}</value>"},
      {[](DocManXmlBuilder& b) { b.SetStructuredFormat(); }, "<fmt>structured</fmt>"},
      {[](DocManXmlBuilder& b) { b.SetField("doc_name", "Q1 \"draft\" <v2> & 'final'"); },
       "<field name=\"doc_name\">Q1 &quot;draft&quot; &lt;v2&gt; &amp; &apos;final&apos;</field>"},
      {[](DocManXmlBuilder& b) { b.SetField("a\"b", ""); }, "<field name=\"a&quot;b\"></field>"},
  };
  for (const Case& c : cases) {
    // Comparing the whole body and not just the line also shows that the call added nothing else.
    EXPECT_EQ(MemoryBody(c.write), std::string(kOpen) + "  " + c.line + "\r\n" + kClose) << c.line;
  }
}

TEST_F(DocManXmlBuilderBodyTest, ListsJoinIdsAndSkipEmptyOnes) {
  std::string body = MemoryBody([](DocManXmlBuilder& b) {
    b.OpenColumnList();
    b.AddColumn("3");
    // An empty ID adds neither text nor a separator, so 3, empty and 6 give 3.6 and not 3..6.
    b.AddColumn("");
    b.AddColumn("6");
    b.CloseColumnList();
    // AddColumn serves the column, sort and options lists alike; the list that is open decides
    // where the ID goes.
    b.OpenSortList();
    b.AddColumn("15");
    b.AddColumn("19");
    b.CloseSortList();
    b.OpenOptions();
    b.AddColumn("sortorder-D");
    b.CloseOptions();
    // A second column list starts afresh, without the 3 and 6 of the first. As its only ID is
    // empty, the element is written with no content.
    b.OpenColumnList();
    b.AddColumn("");
    b.CloseColumnList();
  });
  EXPECT_EQ(body, std::string(kOpen) +
                      "  <clist>3.6</clist>\r\n"
                      "  <slist>15.19</slist>\r\n"
                      "  <options>sortorder-D</options>\r\n"
                      "  <clist></clist>\r\n" +
                      kClose);
}

TEST_F(DocManXmlBuilderBodyTest, UniformBatchRepeatsTheValuesOnEveryRow) {
  std::string body = MemoryBody([](DocManXmlBuilder& b) {
    b.SetTicket("t");
    b.SetAppToken("a");
    // From here each AddBatchValue does two things: it adds its field ID to the column list and
    // keeps its value for the rows that follow.
    b.BeginBatchColumnList();
    b.AddBatchValue("34", "SAR PAP");
    // Inside a row a quote is doubled, as CSV requires, while the angle brackets and the ampersand
    // stay as they are because the rows stand in a CDATA section.
    b.AddBatchValue("20", "Smith, \"Bob\" <b&c>");
    b.AddBatchValue("19", "80000005-1");
    b.AddBatchValue("18", "0");
    b.EndBatchColumnList("3");
    b.OpenRecordsCsv();
    // Writes the four kept values and then its own, so the rows differ only in 101 and 102.
    b.WriteBatchRow("101");
    b.WriteBatchRow("102");
    b.CloseRecordsCsv();
  });
  EXPECT_EQ(body, std::string(kOpen) +
                      "  <ticket>t</ticket>\r\n"
                      "  <apptoken>a</apptoken>\r\n"
                      "  <clist>34.20.19.18.3</clist>\r\n"
                      "  <records_csv><![CDATA[\r\n"
                      "\"SAR PAP\",\"Smith, \"\"Bob\"\" <b&c>\",\"80000005-1\",\"0\",\"101\"\r\n"
                      "\"SAR PAP\",\"Smith, \"\"Bob\"\" <b&c>\",\"80000005-1\",\"0\",\"102\"\r\n"
                      "]]></records_csv>\r\n" +
                      kClose);
}

TEST_F(DocManXmlBuilderBodyTest, BatchWithoutRowsAndAValueThatWouldEndTheSection) {
  std::string body = MemoryBody([](DocManXmlBuilder& b) {
    b.BeginBatchColumnList();
    // The text ]]> would end the CDATA section too early. It is split after the two brackets: the
    // section is closed there, and a new one opens and begins with the remaining angle bracket.
    b.AddBatchValue("20", "a]]>b");
    b.EndBatchColumnList("3");
    b.OpenRecordsCsv();
    // The row's own value needs the same split as the kept ones.
    b.WriteBatchRow("x]]>");
    b.CloseRecordsCsv();
    // Starting a new batch drops the column and value of the first, so the list holds only 3.
    b.BeginBatchColumnList();
    b.EndBatchColumnList("3");
    // Without rows the section is still written, with nothing between its first and last line.
    b.OpenRecordsCsv();
    b.CloseRecordsCsv();
  });
  EXPECT_EQ(body, std::string(kOpen) +
                      "  <clist>20.3</clist>\r\n"
                      "  <records_csv><![CDATA[\r\n"
                      "\"a]]]]><![CDATA[>b\",\"x]]]]><![CDATA[>\"\r\n"
                      "]]></records_csv>\r\n"
                      "  <clist>3</clist>\r\n"
                      "  <records_csv><![CDATA[\r\n"
                      "]]></records_csv>\r\n" +
                      kClose);
}

TEST_F(DocManXmlBuilderBodyTest, EmptyContextFieldsSkipTheNamesAlreadyWritten) {
  std::string body = MemoryBody([](DocManXmlBuilder& b) {
    b.SetField("name_id", "80000007-3");
    // A repeated name is written both times. The check for names already present applies only to
    // SetEmptyContextFields.
    b.SetField("name_id", "80000007-4");
    b.SetField("doc_name", "scan");
    // Adds an empty element for each context field not yet written, in a fixed order. Since
    // name_id has values, it does not come again between name_viewtype and name_fullname.
    b.SetEmptyContextFields();
  });
  EXPECT_EQ(body, std::string(kOpen) +
                      "  <field name=\"name_id\">80000007-3</field>\r\n"
                      "  <field name=\"name_id\">80000007-4</field>\r\n"
                      "  <field name=\"doc_name\">scan</field>\r\n"
                      "  <field name=\"transaction_viewtype\"></field>\r\n"
                      "  <field name=\"transaction_id\"></field>\r\n"
                      "  <field name=\"transaction_doc_\"></field>\r\n"
                      "  <field name=\"transaction_date\"></field>\r\n"
                      "  <field name=\"transaction_amount\"></field>\r\n"
                      "  <field name=\"name_viewtype\"></field>\r\n"
                      "  <field name=\"name_fullname\"></field>\r\n"
                      "  <field name=\"account_type\"></field>\r\n"
                      "  <field name=\"account_id\"></field>\r\n"
                      "  <field name=\"account_fullname\"></field>\r\n"
                      "  <field name=\"x_kind\"></field>\r\n"
                      "  <field name=\"x_type\"></field>\r\n"
                      "  <field name=\"x_viewtype\"></field>\r\n"
                      "  <field name=\"x_id\"></field>\r\n"
                      "  <field name=\"x_fullname\"></field>\r\n"
                      "  <field name=\"reconcile_orphan\"></field>\r\n" +
                      kClose);
}

TEST(ContextFieldTableTest, IdsInTableOrderAndTheirTextsAgree) {
  std::vector<int> ids;
  for (const ContextFieldDescriptor& field : GetContextFieldTable()) {
    // The table holds each ID as a number and as text, and the two must agree. Text that is no
    // number gives 0 here and so fails against any other ID.
    EXPECT_EQ(std::atoi(field.fieldIdText->c_str()), *field.fieldId) << field.fieldName->c_str();
    ids.push_back(*field.fieldId);
  }
  // The table's order is not numeric: 33 stands before 18, and 28 between 20 and 21. Sorting the
  // table would fail here.
  EXPECT_EQ(ids, (std::vector<int>{14, 15, 16, 17, 33, 18, 19, 20, 28, 21, 22, 23, 24, 25, 26, 27, 40}));
}

TEST_F(DocManXmlBuilderBodyTest, FileBodyHoldsTheBytesOfTheMemoryBody) {
  // The same calls are run on a file builder and on a memory builder, so any difference comes from
  // the mode alone.
  auto write = [](DocManXmlBuilder& b) {
    b.SetTicket("t&1");
    // This value has a carriage return with its line feed, and the batch value below a line feed
    // alone. A file opened in text mode on Windows would change such bytes.
    b.SetField("doc_description1", "line one\r\nline two");
    b.OpenQuery();
    b.AddQueryClause("3", "EX", "42");
    b.CloseQuery();
    b.BeginBatchColumnList();
    b.AddBatchValue("8", "x\ny");
    b.EndBatchColumnList("3");
    b.OpenRecordsCsv();
    b.WriteBatchRow("1");
    b.CloseRecordsCsv();
  };
  std::filesystem::path path = m_dataDir.path() / "body.xml";
  {
    // The block destroys the builder before the file is read, so nothing can still be waiting in a
    // buffer.
    DocManXmlBuilder builder(DocManXmlBuilder::kFileBody);
    ASSERT_TRUE(builder.OpenFile(path.c_str()));
    write(builder);
    builder.CloseFile();
  }
  EXPECT_EQ(ReadFile(path), MemoryBody(write));
}

TEST_F(DocManXmlBuilderBodyTest, OpenFileEmptiesTheFileAndADroppedBuilderLeavesTheRootOpen) {
  std::filesystem::path path = m_dataDir.path() / "body.xml";
  // Longer than the new body, so that a file merely written over from its start would show a tail
  // of old text.
  std::ofstream(path, std::ios::binary) << "old contents that are longer than the new body, by far";
  {
    DocManXmlBuilder builder(DocManXmlBuilder::kFileBody);
    ASSERT_TRUE(builder.OpenFile(path.c_str()));
    // CloseFile is left out on purpose. Destroying the builder gets the written lines into the
    // file but does not add the closing root tag.
    builder.SetRecordID("5");
  }
  EXPECT_EQ(ReadFile(path), std::string(kOpen) + "  <rid>5</rid>\r\n");
}

TEST_F(DocManXmlBuilderBodyTest, OpenFileThatCannotBeOpenedKeepsTheBuilderNew) {
  // The folder does not exist, and OpenFile is expected to fail and not to create it.
  std::filesystem::path missing = m_dataDir.path() / "no-such-folder" / "body.xml";
  std::filesystem::path path = m_dataDir.path() / "body.xml";
  DocManXmlBuilder builder(DocManXmlBuilder::kFileBody);
  EXPECT_FALSE(builder.OpenFile(missing.c_str()));
  EXPECT_THAT(Log(), HasSubstr("Could not open file for writing, " + missing.string()));
  // The same builder is used again: a failed opening leaves it in its first state, so a second try
  // is allowed.
  EXPECT_TRUE(builder.OpenFile(path.c_str()));
  builder.CloseFile();
  // The body has one opening only, so the failed try left nothing behind.
  EXPECT_EQ(ReadFile(path), std::string(kOpen) + kClose);
}

TEST_F(DocManXmlBuilderBodyTest, MisuseIsLoggedAndWritesNothing) {
  // Each case gives a builder mode, a wrong use, the body that should remain and the message that
  // should be logged. Mode 0 is the memory builder here and mode 1 the file builder.
  struct Case {
    const char* what;
    int mode;
    std::function<void(DocManXmlBuilder&)> use;
    // What valid calls wrote before the mistake stays. Memory opened twice has one opening and not
    // two, and a memory body given to CloseFile stays without its closing tag.
    const char* body;
    const char* logged;
  } cases[] = {
      {"element before opening", 0, [](DocManXmlBuilder& b) { b.SetTicket("t"); }, "",
       "AppendToXml called from an invalid state."},
      {"element after closing", 0,
       [](DocManXmlBuilder& b) {
         b.OpenMemory();
         b.CloseMemory();
         b.SetTicket("t");
       },
       "<vrxapi>\r\n  <encoding>UTF-8</encoding>\r\n</vrxapi>\r\n", "AppendToXml called from an invalid state."},
      {"memory opened twice", 0,
       [](DocManXmlBuilder& b) {
         b.OpenMemory();
         b.OpenMemory();
       },
       "<vrxapi>\r\n  <encoding>UTF-8</encoding>\r\n", "OpenMemory method called from an invalid state."},
      {"memory opened on a file builder", 1, [](DocManXmlBuilder& b) { b.OpenMemory(); }, "",
       "OpenMemory method called from an invalid state."},
      {"file opened on a memory builder", 0,
       [this](DocManXmlBuilder& b) { EXPECT_FALSE(b.OpenFile((m_dataDir.path() / "never.xml").c_str())); }, "",
       "OpenFile method called from an invalid state."},
      {"memory closed before opening", 0, [](DocManXmlBuilder& b) { b.CloseMemory(); }, "",
       "CloseMemory method called from an invalid state."},
      {"memory closed twice", 0,
       [](DocManXmlBuilder& b) {
         b.OpenMemory();
         b.CloseMemory();
         b.CloseMemory();
       },
       "<vrxapi>\r\n  <encoding>UTF-8</encoding>\r\n</vrxapi>\r\n", "CloseMemory method called from an invalid state."},
      {"file closed on a memory body", 0,
       [](DocManXmlBuilder& b) {
         b.OpenMemory();
         b.CloseFile();
       },
       "<vrxapi>\r\n  <encoding>UTF-8</encoding>\r\n", "CloseFile method called from an invalid state."},
  };
  for (const Case& c : cases) {
    // Removing the log before each case keeps an equal message from an earlier case from
    // satisfying the check.
    std::filesystem::remove(korvex::sim::LogPath());
    DocManXmlBuilder builder(c.mode);
    c.use(builder);
    EXPECT_STREQ(builder.GetRequestText().c_str(), c.body) << c.what;
    EXPECT_THAT(Log(), HasSubstr(c.logged)) << c.what;
  }
  // The refused OpenFile must not have created the file either.
  EXPECT_FALSE(std::filesystem::exists(m_dataDir.path() / "never.xml"));
}

TEST_F(DocManXmlBuilderBodyTest, AWellUsedBuilderLogsNothing) {
  // The body itself is not needed; the call runs one complete and correct sequence of opening,
  // writing and closing.
  MemoryBody([](DocManXmlBuilder& b) { b.SetTicket("t"); });
  // The misuse messages above all end in this phrase, so its absence covers each of them.
  EXPECT_THAT(Log(), Not(HasSubstr("invalid state")));
}

}  // namespace
