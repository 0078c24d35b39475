// DocManGetDBvarParser: reads the value of a store variable (API_GetDBvar).
#pragma once

#include "online/docmanparser.h"

class DocManGetDBvarParser : public DocManParser {
 public:
  explicit DocManGetDBvarParser(const Util::TString& replyFile);

  // Reads "value" (empty when missing).  Returns the read's result, or
  // 0x80070057 for a null document.
  HRESULT ExtractData(IXMLDOMDocument2* doc) override;

  const Util::TString& GetValue() const { return m_value; }

 private:
  Util::TString m_value;
};
