// Rows of their own: the CSV variant's columns, row values and quoting.
#include <gtest/gtest.h>

#include <string>

#include "online/docmancsvxmlbuilder.h"
#include "tests/support/hostfixture.h"

namespace {

class DocManCsvXmlBuilderTest : public kxtest::HostTest {};

TEST_F(DocManCsvXmlBuilderTest, RowsTakeTheirValuesFromEachRecordInColumnOrder) {
  DocManCsvXmlBuilder builder(DocManXmlBuilder::kMemoryBody);
  builder.OpenMemory();
  builder.OpenColumnList();
  for (const char* id : {"3", "34", "", "19", "20", "40"}) builder.AddColumn(id);
  builder.CloseColumnList();
  builder.OpenRecordsCsv();

  // A record whose name changed: the context stores its batch values into
  // the record's own map, which then becomes the row.
  DocManFieldMap first(8);
  first[3] = "101";
  first[34] = "SAR";
  first[19] = "80000005-1";
  first[20] = "old name";
  builder.SetCsvRow(&first);
  builder.AddBatchValue("20", "Smith, \"Bob\"\r\n<b&c> ]]> end");
  builder.AddBatchValue("19", "80000005-2");
  builder.WriteCsvRow();

  // An orphan: no access roles in the record, reconcile_orphan set.
  DocManFieldMap second(8);
  second[3] = "102";
  builder.SetCsvRow(&second);
  builder.AddBatchValue("19", "");
  builder.AddBatchValue("40", "1");
  builder.WriteCsvRow();

  builder.CloseRecordsCsv();
  builder.CloseMemory();

  EXPECT_EQ(std::string(builder.GetRequestText().c_str()),
            "<vrxapi>\r\n"
            "  <encoding>UTF-8</encoding>\r\n"
            "  <clist>3.34.19.20.40</clist>\r\n"
            "  <records_csv><![CDATA[\r\n"
            // (The value's CR stands outside the section, where a reader
            // keeps it a CR.)
            "\"101\",\"SAR\",\"80000005-2\",\"Smith, \"\"Bob\"\"]]>&#13;<![CDATA[\n<b&c> ]]]]><![CDATA[> end\",\"\"\r\n"
            "\"102\",\"\",\"\",\"\",\"1\"\r\n"
            "]]></records_csv>\r\n"
            "</vrxapi>\r\n");
  EXPECT_STREQ(first[20].c_str(), "Smith, \"Bob\"\r\n<b&c> ]]> end");
}

TEST_F(DocManCsvXmlBuilderTest, ANewColumnListReplacesTheColumnsAndARowIsUsedOnce) {
  DocManCsvXmlBuilder builder(DocManXmlBuilder::kMemoryBody);
  builder.OpenMemory();
  builder.OpenColumnList();
  builder.AddColumn("3");
  builder.AddColumn("8");
  builder.CloseColumnList();
  builder.OpenColumnList();
  builder.AddColumn("8");
  builder.CloseColumnList();
  builder.OpenRecordsCsv();
  DocManFieldMap row(8);
  row[3] = "7";
  row[8] = "a.pdf";
  builder.SetCsvRow(&row);
  builder.WriteCsvRow();
  builder.WriteCsvRow();  // the row is gone: every column empty
  builder.AddBatchValue("8", "dropped");
  builder.CloseRecordsCsv();
  builder.CloseMemory();

  EXPECT_EQ(std::string(builder.GetRequestText().c_str()),
            "<vrxapi>\r\n"
            "  <encoding>UTF-8</encoding>\r\n"
            "  <clist>3.8</clist>\r\n"
            "  <clist>8</clist>\r\n"
            "  <records_csv><![CDATA[\r\n"
            "\"a.pdf\"\r\n"
            "\"\"\r\n"
            "]]></records_csv>\r\n"
            "</vrxapi>\r\n");
  EXPECT_STREQ(row[8].c_str(), "a.pdf");
}

}  // namespace
