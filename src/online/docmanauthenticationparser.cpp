/*
 * Reads the ticket, then the user id, from a reply; the ticket alone decides the result that is
 * returned.
 */
#include "online/docmanauthenticationparser.h"

DocManAuthenticationParser::DocManAuthenticationParser(const Util::TString& replyFile) : DocManParser(replyFile) {}

HRESULT DocManAuthenticationParser::ExtractData(IXMLDOMDocument2* doc) {
  HRESULT hr = ExtractValueForTag(m_ticket, "ticket", doc);
  if (FAILED(hr)) return hr;
  ExtractValueForTag(m_userId, "userid", doc);
  return hr;
}
