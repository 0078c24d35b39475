/*
 * Walks the reply's XML tree two levels deep, from the block of databases to each database and
 * then to its child elements, and fills a list that the caller owns. The list is borrowed by
 * pointer, so it must outlive the parse. Nodes that cannot be read are reported, and most such
 * failures cost one node and not the whole list.
 */
#include "online/docmangranteddbparser.h"

#include "online/docmanutil.h"

DocManGrantedDBParser::DocManGrantedDBParser(const Util::TString& replyFile, DatabaseList* databases)
    : DocManParser(replyFile), m_databases(databases) {}

HRESULT DocManGrantedDBParser::ExtractData(IXMLDOMDocument2* doc) {
  if (!KX_ASSERT(doc != nullptr, "No XML document passed into ExtractData.")) return E_INVALIDARG;
  if (!KX_ASSERT(m_databases != nullptr, "No database list passed into DocManGrantedDBParser.")) return E_INVALIDARG;
  // Clearing comes after the argument checks, so a null document leaves the caller's list as it
  // was, while a later failure leaves no entries of an earlier reply.
  m_databases->clear();
  CComPtr<IXMLDOMNodeList> blocks;
  HRESULT hr = doc->getElementsByTagName(CComBSTR("databases"), &blocks);
  if (!KX_ASSERT(SUCCEEDED(hr) && blocks, "Failed to find the databases block.")) return hr;
  CComPtr<IXMLDOMNode> block;
  hr = blocks->get_item(0, &block);
  if (!KX_ASSERT(SUCCEEDED(hr) && block, "Failed to get the databases block node.")) return hr;
  CComPtr<IXMLDOMNodeList> databases;
  hr = block->get_childNodes(&databases);
  if (!KX_ASSERT(SUCCEEDED(hr) && databases, "Failed to get the list of database nodes.")) return hr;
  LONG databaseCount = 0;
  hr = databases->get_length(&databaseCount);
  if (!KX_ASSERT(SUCCEEDED(hr), "Failed to get number of elements in node list")) return hr;

  CComBSTR nameTag("dbname");
  CComBSTR idTag("dbid");
  for (LONG i = 0; i < databaseCount; ++i) {
    CComPtr<IXMLDOMNode> database;
    hr = databases->get_item(i, &database);
    if (!KX_ASSERT(SUCCEEDED(hr) && database, "Failed to get database node %d from databases list.",
                   static_cast<int>(i))) {
      continue;
    }
    // The pair is appended before its children are read, because the code below fills it through
    // back(). A database without usable children therefore stays in the list as a pair of empty
    // texts, and users of the list must check the id.
    m_databases->emplace_back();
    CComPtr<IXMLDOMNodeList> info;
    hr = database->get_childNodes(&info);
    if (!KX_ASSERT(SUCCEEDED(hr) && info, "Failed to get the dbinfo block node.")) break;
    LONG infoCount = 0;
    hr = info->get_length(&infoCount);
    if (!KX_ASSERT(SUCCEEDED(hr), "Failed to get number of elements in node dbinfo")) continue;
    for (LONG j = 0; j < infoCount; ++j) {
      const int index = static_cast<int>(j);
      CComPtr<IXMLDOMNode> item;
      hr = info->get_item(j, &item);
      if (!KX_ASSERT(SUCCEEDED(hr) && item, "Failed to get node %d from dbinfo node.", index)) continue;
      DOMNodeType type = NODE_INVALID;
      hr = item->get_nodeType(&type);
      if (!KX_ASSERT(SUCCEEDED(hr), "Failed to get node type of node %d from dbinfo node.", index)) continue;
      // Child lists can also hold text and comment nodes, which carry no field.
      if (type != NODE_ELEMENT) continue;
      CComBSTR name;
      hr = item->get_nodeName(&name);
      if (!KX_ASSERT(SUCCEEDED(hr), "Failed to get node name of node %d from dbinfo node.", index)) continue;
      // With flags 0 the comparison respects case, so an element named "DBID" matches neither tag.
      bool isName = VarBstrCmp(name, nameTag, LOCALE_USER_DEFAULT, 0) == VARCMP_EQ;
      bool isId = VarBstrCmp(name, idTag, LOCALE_USER_DEFAULT, 0) == VARCMP_EQ;
      if (!isName && !isId) continue;
      CComBSTR text;
      hr = item->get_text(&text);
      if (FAILED(hr)) continue;
      Util::TString value;
      value.AssignBSTR(text);
      // A repeated element overwrites the earlier text, so the last acceptable one wins.
      if (isName && KX_ASSERT(!value.IsEmpty(), "Server returned an empty dbname.")) m_databases->back().first = value;
      if (isId && KX_ASSERT(!value.IsEmpty(), "Server returned an empty dbid.")) {
        // Only an id of the store-id shape is kept: it goes into addresses.
        if (KX_ASSERT(DocManUtil::IsStoreId(value), "Server returned a dbid that is not a store id.")) {
          m_databases->back().second = value;
        }
      }
    }
  }
  return hr;
}
