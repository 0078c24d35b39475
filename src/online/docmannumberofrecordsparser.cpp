/*
 * Pulls one text value out of an error-free reply, using the base class for loading and error
 * handling.
 */
#include "online/docmannumberofrecordsparser.h"

DocManNumberOfRecordsParser::DocManNumberOfRecordsParser(const Util::TString& replyFile) : DocManParser(replyFile) {}

HRESULT DocManNumberOfRecordsParser::ExtractData(IXMLDOMDocument2* doc) {
  if (!KX_ASSERT(doc != nullptr, "No XML document passed into ExtractData.")) return E_INVALIDARG;
  return ExtractValueForTag(m_numberOfRecords, "num_records", doc);
}
