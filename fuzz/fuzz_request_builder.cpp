// The request builder with values from the input (separated by zero
// bytes), checked by reading the body back: a body the builder keeps must
// be well-formed XML 1.0 that gives back exactly the values it was given,
// and the builder must refuse a body exactly when a value cannot be carried
// (a character XML does not allow, or a query clause value that would end
// its clause).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "host/standin/xmlwellformed.h"
#include "online/docmancsvxmlbuilder.h"
#include "online/docmanfieldmap.h"
#include "online/docmanxmlbuilder.h"
#include "testserver/csvtext.h"
#include "testserver/query.h"

namespace {

// Whether XML can carry `value` as text, asked of the well-formedness check
// (code of its own, apart from the builder's).
bool XmlCanCarry(const std::string& value) {
  std::string doc = "<a>";
  for (char c : value) {
    if (c == '&') {
      doc += "&amp;";
    } else if (c == '<') {
      doc += "&lt;";
    } else if (c == '>') {
      doc += "&gt;";
    } else {
      doc += c;
    }
  }
  doc += "</a>";
  return korvex::standin::CheckXmlDocument(doc.data(), doc.size()).ok();
}

bool EndsItsClause(const std::string& value) {
  return (!value.empty() && value[0] == '}') || value.find("'}") != std::string::npos;
}

std::string TextOf(pugi::xml_node node) {
  std::string text;
  for (pugi::xml_node c : node.children()) text += c.value();
  return text;
}

// Stops the run with the condition that failed.
#define Require(condition)                                                                       \
  do {                                                                                           \
    if (!(condition)) {                                                                          \
      std::fprintf(stderr, "fuzz_request_builder: %s failed (line %d)\n", #condition, __LINE__); \
      std::abort();                                                                              \
    }                                                                                            \
  } while (false)

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kxfuzz::UseRunFolderForTheHost();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kxfuzz::TrimLog();
  std::vector<std::string> v(8);
  std::size_t which = 0;
  for (std::size_t i = 0; i < size && which < v.size(); ++i) {
    if (data[i] == 0) {
      ++which;
    } else {
      v[which] += static_cast<char>(data[i]);
    }
  }
  auto T = [](const std::string& s) { return Util::TString(s.c_str()); };

  bool refuse = EndsItsClause(v[4]) || EndsItsClause(v[5]);
  for (const std::string& value : v) refuse = refuse || !XmlCanCarry(value);

  DocManXmlBuilder builder(DocManXmlBuilder::kMemoryBody);
  builder.OpenMemory();
  builder.SetUserName(T(v[0]));
  builder.SetPassword(T(v[1]));
  builder.SetField(T(v[2]), T(v[3]));
  builder.OpenQuery();
  builder.AddQueryClause("8", "EX", T(v[4]));
  builder.AddQueryJoin("AND");
  builder.AddQueryClause("26", "XEX", T(v[5]));
  builder.CloseQuery();
  builder.BeginBatchColumnList();
  builder.AddBatchValue("8", T(v[6]));
  builder.EndBatchColumnList("3");
  builder.OpenRecordsCsv();
  builder.WriteBatchRow(T(v[7]));
  builder.CloseRecordsCsv();
  builder.SetValue(T(v[3]));
  builder.CloseMemory();

  Require(builder.HasRefusedValue() == refuse);
  const std::string body = builder.GetRequestText().c_str();
  if (refuse) {
    Require(body.empty());
    return 0;
  }
  Require(korvex::standin::CheckXmlDocument(body.data(), body.size()).ok());
  pugi::xml_document doc;
  Require(doc.load_buffer(body.data(), body.size(), pugi::parse_default | pugi::parse_ws_pcdata, pugi::encoding_utf8));
  pugi::xml_node root = doc.child("vrxapi");
  Require(TextOf(root.child("username")) == v[0]);
  Require(TextOf(root.child("password")) == v[1]);
  Require(std::string(root.child("field").attribute("name").value()) == v[2]);
  Require(TextOf(root.child("field")) == v[3]);
  Require(TextOf(root.child("value")) == v[3]);

  vaultrix::internal::Query query;
  std::string error;
  Require(query.Parse(TextOf(root.child("query")), vaultrix::Table::kDocuments, &error));
  auto fields = [&](int id) { return id == 8 ? v[4] : id == 26 ? v[5] + "~" : std::string(); };
  Require(query.Matches(fields));
  Require(!query.Matches([&](int id) { return id == 8 ? v[4] : id == 26 ? v[5] : std::string(); }));

  std::vector<std::vector<std::string>> rows;
  Require(vaultrix::internal::ParseCsv(TextOf(root.child("records_csv")), &rows, &error));
  Require(rows.size() == 1 && rows[0] == (std::vector<std::string>{v[6], v[7]}));

  // The variant that writes a row of its own per record.
  DocManCsvXmlBuilder csv(DocManXmlBuilder::kMemoryBody);
  csv.OpenMemory();
  csv.OpenColumnList();
  csv.AddColumn("8");
  csv.AddColumn("20");
  csv.CloseColumnList();
  csv.OpenRecordsCsv();
  DocManFieldMap row;
  csv.SetCsvRow(&row);
  csv.AddBatchValue("8", T(v[0]));
  csv.AddBatchValue("20", T(v[2]));
  csv.WriteCsvRow();
  csv.CloseRecordsCsv();
  csv.CloseMemory();
  Require(!csv.HasRefusedValue());
  const std::string csvBody = csv.GetRequestText().c_str();
  pugi::xml_document csvDoc;
  Require(csvDoc.load_buffer(csvBody.data(), csvBody.size(), pugi::parse_default, pugi::encoding_utf8));
  rows.clear();
  Require(vaultrix::internal::ParseCsv(TextOf(csvDoc.child("vrxapi").child("records_csv")), &rows, &error));
  Require(rows.size() == 1 && rows[0] == (std::vector<std::string>{v[0], v[2]}));
  return 0;
}
