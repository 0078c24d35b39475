// Every body the builder writes is XML that gives a conforming reader back
// exactly the values it was given; a value XML cannot carry, or a query
// clause part that would end its clause early, is refused before anything
// can be sent.
#include <gtest/gtest.h>

#include <functional>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "online/docmancsvxmlbuilder.h"
#include "online/docmanfieldmap.h"
#include "online/docmanxmlbuilder.h"
#include "tests/support/hostfixture.h"
#include "testserver/csvtext.h"
#include "testserver/query.h"

namespace {

// Texts that a reader would change if they were written as they stand.
const std::vector<std::string> kValues = {
    "plain",
    "a & b < c > d \" e ' f",
    "line\r\nbreak\rcr\nlf",
    "\ttabbed\t",
    "  spaced  ",
    "   ",
    "\r",
    "]]> and ]]",
    "Gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xF0\x9F\x98\x80",
    "\x7F\xC2\x80 allowed",
    "it's {'8'.EX.x} AND '",
    "a}",
    "x'",
};

struct Read {
  std::string element;  // the value element
  std::string fieldName;
  std::string fieldValue;
  std::string query;
  std::string csv;
};

// Reads `body` as a conforming reader does (line ends and attribute white
// space normalised, references resolved, white space kept).
Read ReadBack(const std::string& body) {
  pugi::xml_document doc;
  pugi::xml_parse_result parsed =
      doc.load_buffer(body.data(), body.size(), pugi::parse_default | pugi::parse_ws_pcdata, pugi::encoding_utf8);
  EXPECT_TRUE(parsed) << parsed.description();
  pugi::xml_node root = doc.child("vrxapi");
  auto text = [](pugi::xml_node n) {
    std::string t;
    for (pugi::xml_node c : n.children()) t += c.value();
    return t;
  };
  return Read{text(root.child("value")), root.child("field").attribute("name").value(), text(root.child("field")),
              text(root.child("query")), text(root.child("records_csv"))};
}

class DocManXmlBuilderValuesTest : public kxtest::HostTest {};

TEST_F(DocManXmlBuilderValuesTest, ValuesComeBackExactly) {
  for (const std::string& value : kValues) {
    SCOPED_TRACE(value);
    DocManXmlBuilder builder(DocManXmlBuilder::kMemoryBody);
    builder.OpenMemory();
    builder.SetValue(value.c_str());
    builder.SetField(value.c_str(), value.c_str());
    builder.OpenQuery();
    builder.AddQueryClause("8", "EX", value.c_str());
    builder.CloseQuery();
    builder.BeginBatchColumnList();
    builder.AddBatchValue("8", value.c_str());
    builder.EndBatchColumnList("3");
    builder.OpenRecordsCsv();
    builder.WriteBatchRow("17");
    builder.CloseRecordsCsv();
    builder.CloseMemory();
    ASSERT_FALSE(builder.HasRefusedValue());

    Read read = ReadBack(builder.GetRequestText().c_str());
    EXPECT_EQ(read.element, value);
    EXPECT_EQ(read.fieldName, value);
    EXPECT_EQ(read.fieldValue, value);

    // The service's query reader sees one clause whose value is the value.
    vaultrix::internal::Query query;
    std::string error;
    ASSERT_TRUE(query.Parse(read.query, vaultrix::Table::kDocuments, &error)) << error;
    EXPECT_TRUE(query.Matches([&](int id) { return id == 8 ? value : std::string(); }));
    EXPECT_FALSE(query.Matches([&](int id) { return id == 8 ? value + "." : std::string(); }));

    // The CSV row holds the value and the record id.
    std::vector<std::vector<std::string>> rows;
    ASSERT_TRUE(vaultrix::internal::ParseCsv(read.csv, &rows, &error)) << error;
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{value, "17"}));
  }
}

TEST_F(DocManXmlBuilderValuesTest, ValuesXmlCannotCarryAreRefused) {
  const std::string kRefused[] = {
      "a\x01"
      "b",
      "\x1B[0m",
      "bad\xC3(utf8",
      "\xC0\xAF",
      "\xED\xA0\x80",
      "\xEF\xBF\xBE",
      "\xEF\xBF\xBF",
      "\xF4\x90\x80\x80",
      "\xE2\x82",
  };
  const std::function<void(DocManXmlBuilder&, const Util::TString&)> kWriters[] = {
      [](DocManXmlBuilder& b, const Util::TString& v) { b.SetPassword(v); },
      [](DocManXmlBuilder& b, const Util::TString& v) { b.SetField(v, "x"); },
      [](DocManXmlBuilder& b, const Util::TString& v) { b.SetField("doc_name", v); },
      [](DocManXmlBuilder& b, const Util::TString& v) { b.AddQueryClause("8", "EX", v); },
      [](DocManXmlBuilder& b, const Util::TString& v) { b.AddBatchValue("8", v); },
      [](DocManXmlBuilder& b, const Util::TString& v) { b.AddColumn(v); },
  };
  for (const std::string& value : kRefused) {
    for (const auto& write : kWriters) {
      SCOPED_TRACE(value);
      DocManXmlBuilder builder(DocManXmlBuilder::kMemoryBody);
      builder.OpenMemory();
      builder.SetTicket("T1");
      write(builder, Util::TString(value.data(), static_cast<int>(value.size())));
      builder.SetAppToken("after");
      builder.CloseMemory();
      EXPECT_TRUE(builder.HasRefusedValue());
      EXPECT_STREQ(builder.GetRequestText().c_str(), "");
    }
  }
  EXPECT_NE(Log().find("holds a character that an XML request cannot carry; the request is not sent."),
            std::string::npos);
  EXPECT_EQ(Log().find("utf8"), std::string::npos);  // the value itself is never logged

  // A CSV row of the variant that reads values by column.
  DocManCsvXmlBuilder csv(DocManXmlBuilder::kMemoryBody);
  csv.OpenMemory();
  csv.OpenColumnList();
  csv.AddColumn("8");
  csv.CloseColumnList();
  csv.OpenRecordsCsv();
  DocManFieldMap row;
  csv.SetCsvRow(&row);
  csv.AddBatchValue("8", "bad\x02");
  csv.WriteCsvRow();
  csv.CloseRecordsCsv();
  csv.CloseMemory();
  EXPECT_TRUE(csv.HasRefusedValue());
  EXPECT_STREQ(csv.GetRequestText().c_str(), "");
}

// A clause ends at its first "'}": a part that holds its own end is refused
// whole, so the query never changes.
TEST_F(DocManXmlBuilderValuesTest, ClausePartsThatWouldEndTheClauseAreRefused) {
  const struct {
    const char* field;
    const char* op;
    const char* value;
  } kCases[] = {
      {"8", "EX", "x'} OR {'3'.XEX.'"}, {"8", "EX", "'}"}, {"8", "EX", "}x"}, {"8'.EX.'y", "EX", "x"},
      {"8", "EX.'1'} OR {'3", "x"},     {"8", "E}X", "x"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.value);
    DocManXmlBuilder builder(DocManXmlBuilder::kMemoryBody);
    builder.OpenMemory();
    builder.OpenQuery();
    builder.AddQueryClause(c.field, c.op, c.value);
    builder.CloseQuery();
    builder.CloseMemory();
    EXPECT_TRUE(builder.HasRefusedValue());
    EXPECT_STREQ(builder.GetRequestText().c_str(), "");
  }
  EXPECT_NE(Log().find("A query clause value holds \"'}\", which would end its clause early"), std::string::npos);
}

// A file body that refuses a value is closed empty.
TEST_F(DocManXmlBuilderValuesTest, RefusedFileBodyIsLeftEmpty) {
  std::string path = (m_dataDir.path() / "body.xml").string();
  DocManXmlBuilder builder(DocManXmlBuilder::kFileBody);
  ASSERT_TRUE(builder.OpenFile(path.c_str()));
  builder.SetTicket("T1");
  builder.SetField("doc_name", "bad\x03");
  builder.CloseFile();
  EXPECT_TRUE(builder.HasRefusedValue());
  EXPECT_EQ(std::filesystem::file_size(path), 0u);
}

}  // namespace
