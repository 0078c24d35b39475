// The XML DOM's load of a file, then a walk of what it loaded.  Beside
// crashes, leaks, undefined behaviour and hangs, these are faults: a
// document the well-formedness check passes that pugixml cannot read, a
// loaded document whose own text does not load again as the same text, and
// a failed load that leaves content behind.
#include <cstdint>
#include <cstdlib>
#include <pugixml.hpp>
#include <string>

#include "fuzz/fuzz_support.h"
#include "host/msxml.h"
#include "host/standin/xmlwellformed.h"
#include "host/utilitieslib.h"

namespace {

std::string XmlOf(IXMLDOMNode* node) {
  BSTR xml = nullptr;
  if (node->get_xml(&xml) != S_OK) std::abort();
  Util::TString text;
  text.AssignBSTR(xml);
  SysFreeString(xml);
  return text.c_str();
}

// Visits every node below `node` the ways a reply's reader does.
void Walk(IXMLDOMNode* node, int depth) {
  if (depth > 64) return;
  BSTR text = nullptr;
  if (FAILED(node->get_text(&text))) std::abort();
  SysFreeString(text);
  CComPtr<IXMLDOMNamedNodeMap> attributes;
  if (node->get_attributes(&attributes) == S_OK && attributes) {
    LONG count = 0;
    attributes->get_length(&count);
    for (LONG i = 0; i < count; ++i) {
      CComPtr<IXMLDOMNode> attribute;
      attributes->get_item(i, &attribute);
    }
  }
  CComPtr<IXMLDOMNodeList> children;
  if (node->get_childNodes(&children) != S_OK) std::abort();
  for (CComPtr<IXMLDOMNode> child; children->nextNode(&child) == S_OK;) Walk(child, depth + 1);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kxfuzz::UseRunFolderForTheHost();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kxfuzz::TrimLog();
  // The check lets through only what the tree's parser reads.
  korvex::standin::XmlCheckResult check = korvex::standin::CheckXmlDocument(reinterpret_cast<const char*>(data), size);
  if (check.ok()) {
    pugi::xml_document doc;
    if (!doc.load_buffer(data, size, pugi::parse_default | pugi::parse_fragment, pugi::encoding_utf8)) std::abort();
  }

  std::string path = kxfuzz::WriteRunFile("load.xml", data, size);
  CComPtr<IXMLDOMDocument2> doc;
  if (Util::MSXML_XML::CreateDOMDocument(&doc) != S_OK) std::abort();
  VARIANT source;
  VariantInit(&source);
  source.vt = VT_BSTR;
  source.bstrVal = CComBSTR(path.c_str()).Detach();
  VARIANT_BOOL loaded = VARIANT_FALSE;
  HRESULT hr = doc->load(source, &loaded);
  VariantClear(&source);
  if ((hr == S_OK) != (loaded == VARIANT_TRUE)) std::abort();
  if (loaded != VARIANT_TRUE) {
    if (!XmlOf(doc).empty()) std::abort();
    return 0;
  }

  Walk(doc, 0);
  CComPtr<IXMLDOMNodeList> all;
  if (doc->getElementsByTagName(CComBSTR("*"), &all) != S_OK) std::abort();
  LONG count = 0;
  all->get_length(&count);
  CComPtr<IXMLDOMNodeList> selected;
  if (doc->selectNodes(CComBSTR("//*[@id]"), &selected) != S_OK) std::abort();

  // What the DOM writes, it reads back as the same text.
  std::string written = XmlOf(doc);
  CComPtr<IXMLDOMDocument2> again;
  if (Util::MSXML_XML::CreateDOMDocument(&again) != S_OK) std::abort();
  VARIANT_BOOL reloaded = VARIANT_FALSE;
  if (again->loadXML(CComBSTR(written.c_str()), &reloaded) != S_OK || reloaded != VARIANT_TRUE) std::abort();
  if (XmlOf(again) != written) std::abort();
  return 0;
}
