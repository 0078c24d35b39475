/*
 * Turns field maps into lines of comma-separated text whose columns follow the column list written
 * through the base class. The column ids are gathered first; then, for each record, SetCsvRow
 * lends a map, AddBatchValue overlays values on it, and WriteCsvRow writes the line and lets go of
 * the map.
 */
#include "online/docmancsvxmlbuilder.h"

#include <cstdlib>

#include "paperdeck/attachmentcontext.h"

DocManCsvXmlBuilder::DocManCsvXmlBuilder(int mode) : DocManXmlBuilder(mode) {}

DocManCsvXmlBuilder::~DocManCsvXmlBuilder() = default;

void DocManCsvXmlBuilder::AddColumn(const Util::TString& id) {
  DocManXmlBuilder::AddColumn(id);
  if (!id.IsEmpty()) m_columnIds.push_back(std::atoi(id.c_str()));
}

void DocManCsvXmlBuilder::OpenColumnList() {
  DocManXmlBuilder::OpenColumnList();
  m_columnIds.clear();
}

void DocManCsvXmlBuilder::AddBatchValue(const Util::TString& fieldId, const Util::TString& value) {
  if (m_row == nullptr) {
    KX_MESSAGE(Util::Ops::kLevelCritical, Util::Ops::kEventDocMan)
    ("AddBatchValue called without a current row, field %s.", fieldId.c_str());
    return;
  }
  (*m_row)[std::atoi(fieldId.c_str())] = value;
}

void DocManCsvXmlBuilder::SetCsvRow(DocManFieldMap* row) {
  m_row = row;
}

void DocManCsvXmlBuilder::WriteCsvRow() {
  static const DocManFieldMap noRow;
  const DocManFieldMap& row = m_row ? *m_row : noRow;
  Util::TString line;
  for (std::size_t i = 0; i < m_columnIds.size(); ++i) {
    if (i > 0) line += ",";
    const Util::TString& value = AttachmentContext::ValueForField(m_columnIds[i], row);
    // The line is appended only after its last column, so a refused value drops the whole row and
    // no partial row reaches the body.
    if (!Accept(value, "a CSV row")) {
      m_row = nullptr;
      return;
    }
    line += QuoteCsvValue(value);
  }
  line += "\r\n";
  AppendToXml(line);
  m_row = nullptr;
}
