// DocManRecordResultParser: reads the reply of a record write (add or
// edit): the record id, the update id and the number of fields changed.
#pragma once

#include "online/docmanparser.h"

class DocManRecordResultParser : public DocManParser {
 public:
  explicit DocManRecordResultParser(const Util::TString& replyFile);

  // Reads "rid", "update_id" and "num_fields_changed"; a missing element
  // leaves its field empty (or 0).  Returns the last read's result, or
  // 0x80070057 for a null document.
  HRESULT ExtractData(IXMLDOMDocument2* doc) override;

  const Util::TString& GetRecordID() const { return m_recordId; }
  const Util::TString& GetUpdateID() const { return m_updateId; }
  int GetNumFieldsChanged() const { return m_numFieldsChanged; }

 private:
  Util::TString m_recordId;
  Util::TString m_updateId;
  int m_numFieldsChanged = 0;
};
