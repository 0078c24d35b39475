/*
 * Pulls three tagged values out of the reply in a fixed order and stops at the first read that
 * fails.
 */
#include "online/docmanrecordresultparser.h"

#include <cstdlib>

DocManRecordResultParser::DocManRecordResultParser(const Util::TString& replyFile) : DocManParser(replyFile) {}

HRESULT DocManRecordResultParser::ExtractData(IXMLDOMDocument2* doc) {
  if (!KX_ASSERT(doc != nullptr, "No XML document passed into ExtractData.")) return E_INVALIDARG;
  // Cleared before any read, so an early return leaves no values of a former reply behind.
  m_recordId.Empty();
  m_updateId.Empty();
  m_numFieldsChanged = 0;
  HRESULT hr = ExtractValueForTag(m_recordId, "rid", doc);
  if (FAILED(hr)) return hr;
  hr = ExtractValueForTag(m_updateId, "update_id", doc);
  if (FAILED(hr)) return hr;
  Util::TString changed;
  hr = ExtractValueForTag(changed, "num_fields_changed", doc);
  if (SUCCEEDED(hr) && !changed.IsEmpty()) m_numFieldsChanged = std::atoi(changed.c_str());
  return hr;
}
