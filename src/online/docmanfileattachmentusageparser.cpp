/*
 * Copies four decimal texts of a reply into 64-bit members through a table that pairs each tag
 * with its field.
 */
#include "online/docmanfileattachmentusageparser.h"

#include <cstdlib>

DocManFileAttachmentUsageParser::DocManFileAttachmentUsageParser(const Util::TString& replyFile)
    : DocManParser(replyFile) {}

HRESULT DocManFileAttachmentUsageParser::ExtractData(IXMLDOMDocument2* doc) {
  if (!KX_ASSERT(doc != nullptr, "No XML document passed into ExtractData.")) return E_INVALIDARG;
  const struct {
    const char* tag;
    std::int64_t* field;
  } kFields[] = {{"accountLimit", &m_accountLimit},
                 {"accountUsage", &m_accountUsage},
                 {"applicationLimit", &m_applicationLimit},
                 {"applicationUsage", &m_applicationUsage}};
  HRESULT hr = S_OK;
  for (const auto& f : kFields) {
    Util::TString text;
    hr = ExtractValueForTag(text, f.tag, doc);
    if (FAILED(hr)) return hr;
    // strtoll stops at the first character that is no digit and clamps a number beyond 64 bits, so
    // text without leading digits gives 0.
    if (!text.IsEmpty()) *f.field = std::strtoll(text.c_str(), nullptr, 10);
  }
  return hr;
}
