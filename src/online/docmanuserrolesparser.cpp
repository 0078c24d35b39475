/*
 * Walks an XML reply three levels down, from the roles block to its child nodes to their fields,
 * and gathers the text of the matching fields in m_roles. A failure above the role loop ends the
 * walk, while one inside it costs just that node or field, so names gathered before it stay.
 */
#include "online/docmanuserrolesparser.h"

DocManUserRolesParser::DocManUserRolesParser(const Util::TString& replyFile) : DocManParser(replyFile) {}

HRESULT DocManUserRolesParser::ExtractData(IXMLDOMDocument2* doc) {
  if (!KX_ASSERT(doc != nullptr, "No XML document passed into ExtractData.")) return E_INVALIDARG;
  CComPtr<IXMLDOMNodeList> blocks;
  HRESULT hr = doc->getElementsByTagName(CComBSTR("roles"), &blocks);
  if (!KX_ASSERT(SUCCEEDED(hr) && blocks, "Failed to find the roles block.")) return hr;
  CComPtr<IXMLDOMNode> block;
  // With no "roles" element the list is empty and get_item gives S_FALSE with a null node, so the
  // return below hands back a success code and m_roles gains nothing.
  hr = blocks->get_item(0, &block);
  if (!KX_ASSERT(SUCCEEDED(hr) && block, "Failed to get the roles block node.")) return hr;
  CComPtr<IXMLDOMNodeList> roles;
  hr = block->get_childNodes(&roles);
  if (!KX_ASSERT(SUCCEEDED(hr) && roles, "Failed to get the list of role nodes.")) return hr;
  LONG roleCount = 0;
  hr = roles->get_length(&roleCount);
  if (!KX_ASSERT(SUCCEEDED(hr), "Failed to get number of elements in node list")) return hr;

  CComBSTR nameTag("name");
  for (LONG i = 0; i < roleCount; ++i) {
    CComPtr<IXMLDOMNode> role;
    hr = roles->get_item(i, &role);
    if (!KX_ASSERT(SUCCEEDED(hr) && role, "Failed to get role node %d from roles list.", static_cast<int>(i))) continue;
    CComPtr<IXMLDOMNodeList> fields;
    hr = role->get_childNodes(&fields);
    if (!KX_ASSERT(SUCCEEDED(hr) && fields, "Failed to get role fields from role node.")) continue;
    LONG fieldCount = 0;
    hr = fields->get_length(&fieldCount);
    if (FAILED(hr)) continue;
    for (LONG j = 0; j < fieldCount; ++j) {
      // Declared inside the loop so that each pass starts with a null pointer: get_item overwrites
      // it without releasing what it held.
      CComPtr<IXMLDOMNode> field;
      hr = fields->get_item(j, &field);
      if (!KX_ASSERT(SUCCEEDED(hr) && field, "Failed to get role field node %d from role fields list.",
                     static_cast<int>(j))) {
        continue;
      }
      CComBSTR name;
      hr = field->get_nodeName(&name);
      if (!KX_ASSERT(SUCCEEDED(hr), "Failed to get node name from role field node.")) continue;
      // Flags of 0 keep the comparison case-sensitive, so a "Name" field is passed over.
      if (VarBstrCmp(name, nameTag, LOCALE_USER_DEFAULT, 0) != VARCMP_EQ) continue;
      CComBSTR text;
      hr = field->get_text(&text);
      if (!KX_ASSERT(SUCCEEDED(hr), "Failed to get the value from the field node.")) continue;
      Util::TString roleName;
      roleName.AssignBSTR(text);
      m_roles.push_back(roleName);
    }
  }
  return hr;
}
