/*
 * Takes the text of one reply element into a member through the base class's tag read.
 */
#include "online/docmangetdbvarparser.h"

DocManGetDBvarParser::DocManGetDBvarParser(const Util::TString& replyFile) : DocManParser(replyFile) {}

HRESULT DocManGetDBvarParser::ExtractData(IXMLDOMDocument2* doc) {
  if (!KX_ASSERT(doc != nullptr, "No XML document passed into ExtractData.")) return E_INVALIDARG;
  return ExtractValueForTag(m_value, "value", doc);
}
