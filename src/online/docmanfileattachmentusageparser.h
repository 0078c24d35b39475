// DocManFileAttachmentUsageParser: reads the storage usage and limits of
// API_GetFileAttachmentUsage, for the online application and the account.
#pragma once

#include <cstdint>

#include "online/docmanparser.h"

class DocManFileAttachmentUsageParser : public DocManParser {
 public:
  explicit DocManFileAttachmentUsageParser(const Util::TString& replyFile);

  // Reads "accountLimit", "accountUsage", "applicationLimit" and
  // "applicationUsage" in this order as 64-bit decimals (a missing or empty
  // element leaves 0).  A failing read ends the parse with its result;
  // 0x80070057 for a null document.
  HRESULT ExtractData(IXMLDOMDocument2* doc) override;

  std::int64_t GetAccountLimit() const { return m_accountLimit; }
  std::int64_t GetAccountUsage() const { return m_accountUsage; }
  std::int64_t GetApplicationLimit() const { return m_applicationLimit; }
  std::int64_t GetApplicationUsage() const { return m_applicationUsage; }

 private:
  std::int64_t m_applicationUsage = 0;
  std::int64_t m_applicationLimit = 0;
  std::int64_t m_accountUsage = 0;
  std::int64_t m_accountLimit = 0;
};
