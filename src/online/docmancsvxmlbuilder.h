// DocManCsvXmlBuilder: the request body of a batch update whose rows differ
// per record (the reconciliation).  Its column list names the CSV columns;
// each row is the caller's field map of one record, into which the context's
// batch values are stored before the row is written, column by column.
#pragma once

#include <vector>

#include "online/docmanfieldmap.h"
#include "online/docmanxmlbuilder.h"

class DocManCsvXmlBuilder : public DocManXmlBuilder {
 public:
  explicit DocManCsvXmlBuilder(int mode);
  ~DocManCsvXmlBuilder() override;

  // Also records the id as a column of the rows.
  void AddColumn(const Util::TString& id) override;
  // Also forgets the columns of an earlier list.
  void OpenColumnList() override;
  // Stores the value under the field id in the current row; writes nothing.
  void AddBatchValue(const Util::TString& fieldId, const Util::TString& value) override;

  // The field map of the next row (the caller's; it must outlive the row).
  void SetCsvRow(DocManFieldMap* row);
  // Writes the current row: the quoted text of every column, in column
  // order, joined by ","; a column the row lacks is empty.  The builder then
  // has no current row.
  void WriteCsvRow();

 private:
  std::vector<int> m_columnIds;
  DocManFieldMap* m_row = nullptr;
};
