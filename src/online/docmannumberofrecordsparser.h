// DocManNumberOfRecordsParser: reads the record count of API_GetNumRecords
// as text; callers convert it.
#pragma once

#include "online/docmanparser.h"

class DocManNumberOfRecordsParser : public DocManParser {
 public:
  explicit DocManNumberOfRecordsParser(const Util::TString& replyFile);

  // Reads "num_records" (empty when missing).  Returns the read's result,
  // or 0x80070057 for a null document.
  HRESULT ExtractData(IXMLDOMDocument2* doc) override;

  const Util::TString& GetNumberOfRecords() const { return m_numberOfRecords; }

 private:
  Util::TString m_numberOfRecords;
};
