// Building, saving and querying documents through the XML DOM, and the
// BSTR calls beneath it.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "host/msxml.h"
#include "host/utilitieslib.h"
#include "tests/host/xmldom_helpers.h"
#include "tests/support/hostfixture.h"

namespace {

using kxtest::Take;
using kxtest::XmlOf;

class XmlDomBuild : public kxtest::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    ASSERT_EQ(Util::MSXML_XML::CreateDOMDocument(&m_doc), S_OK);
  }

  // Appends the text `lead` and a new element with `text` to `parent`;
  // returns the element.
  CComPtr<IXMLDOMElement> AddElement(IXMLDOMNode* parent, const char* name, const char* lead, const char* text) {
    CComPtr<IXMLDOMText> leading;
    EXPECT_EQ(m_doc->createTextNode(CComBSTR(lead), &leading), S_OK);
    EXPECT_EQ(parent->appendChild(leading, nullptr), S_OK);
    CComPtr<IXMLDOMElement> element;
    EXPECT_EQ(m_doc->createElement(CComBSTR(name), &element), S_OK);
    EXPECT_EQ(parent->appendChild(element, nullptr), S_OK);
    if (text != nullptr) {
      EXPECT_EQ(element->put_text(CComBSTR(text)), S_OK);
    }
    return element;
  }

  std::string Select(const char* xpath) {
    CComPtr<IXMLDOMNodeList> nodes;
    EXPECT_EQ(m_doc->selectNodes(CComBSTR(xpath), &nodes), S_OK);
    std::string seen;
    for (CComPtr<IXMLDOMNode> n; nodes && nodes->nextNode(&n) == S_OK;) {
      BSTR text = nullptr;
      n->get_text(&text);
      seen.append("[").append(Take(text)).append("]");
    }
    return seen;
  }

  CComPtr<IXMLDOMDocument2> m_doc;
};

// A status record built node by node, as the migration keeps it: the text
// is exact, nodes made but never placed stay out of it, and it loads back
// with its white space when asked to.
TEST_F(XmlDomBuild, BuildSerializeAndReadBack) {
  CComPtr<IXMLDOMProcessingInstruction> pi;
  ASSERT_EQ(m_doc->createProcessingInstruction(CComBSTR("xml"), CComBSTR("version='1.0'"), &pi), S_OK);
  ASSERT_EQ(m_doc->appendChild(pi, nullptr), S_OK);
  CComPtr<IXMLDOMComment> comment;
  ASSERT_EQ(m_doc->createComment(CComBSTR("status"), &comment), S_OK);
  ASSERT_EQ(m_doc->appendChild(comment, nullptr), S_OK);
  CComPtr<IXMLDOMElement> root;
  ASSERT_EQ(m_doc->createElement(CComBSTR("Migration"), &root), S_OK);
  CComPtr<IXMLDOMElement> stray;
  ASSERT_EQ(m_doc->createElement(CComBSTR("FileID"), &stray), S_OK);  // never placed

  AddElement(root, "State", "\n\t", "1 & <2>");
  CComPtr<IXMLDOMElement> files = AddElement(root, "Files", "\n\t", nullptr);
  CComPtr<IXMLDOMDocumentFragment> fragment;
  ASSERT_EQ(m_doc->createDocumentFragment(&fragment), S_OK);
  AddElement(fragment, "FileID", "\n\t\t", "17");
  AddElement(fragment, "FileStatus", "\n\t\t", "-16777215");
  AddElement(fragment, "FileID", "\n\t\t", "18");
  AddElement(fragment, "FileStatus", "\n\t\t", "5");
  ASSERT_EQ(files->appendChild(fragment, nullptr), S_OK);
  CComPtr<IXMLDOMText> closing;
  ASSERT_EQ(m_doc->createTextNode(CComBSTR("\n\t"), &closing), S_OK);
  ASSERT_EQ(files->appendChild(closing, nullptr), S_OK);
  ASSERT_EQ(m_doc->appendChild(root, nullptr), S_OK);

  // A second top-level element is refused.
  CComPtr<IXMLDOMElement> another;
  ASSERT_EQ(m_doc->createElement(CComBSTR("Other"), &another), S_OK);
  EXPECT_EQ(m_doc->appendChild(another, nullptr), E_FAIL);
  // So is appending an element into its own descendant.
  EXPECT_EQ(files->appendChild(root, nullptr), E_FAIL);

  const std::string expected =
      "<?xml version='1.0'?><!--status--><Migration>\n\t<State>1 &amp; &lt;2&gt;</State>\n\t<Files>"
      "\n\t\t<FileID>17</FileID>\n\t\t<FileStatus>-16777215</FileStatus>"
      "\n\t\t<FileID>18</FileID>\n\t\t<FileStatus>5</FileStatus>\n\t</Files></Migration>";
  EXPECT_EQ(XmlOf(m_doc), expected);
  EXPECT_EQ(Select("/Migration/Files/FileID"), "[17][18]");
  EXPECT_EQ(Select("//FileID"), "[17][18]");  // the unplaced one is not found

  CComPtr<IXMLDOMNode> single;
  EXPECT_EQ(m_doc->selectSingleNode(CComBSTR("/Migration/State"), &single), S_OK);
  ASSERT_TRUE(single);
  EXPECT_EQ(m_doc->selectSingleNode(CComBSTR("/Migration/Nothing"), &single), S_FALSE);
  EXPECT_FALSE(single);
  CComPtr<IXMLDOMNodeList> bad;
  EXPECT_EQ(m_doc->selectNodes(CComBSTR("/Migration[["), &bad), E_FAIL);

  // Saved and loaded again (keeping white space), the text is the same.
  std::string path = (m_dataDir.path() / "status.xml").string();
  VARIANT target;
  VariantInit(&target);
  target.vt = VT_BSTR;
  target.bstrVal = CComBSTR(path.c_str()).Detach();
  ASSERT_EQ(m_doc->save(target), S_OK);
  CComPtr<IXMLDOMDocument2> again;
  ASSERT_EQ(Util::MSXML_XML::CreateDOMDocument(&again), S_OK);
  ASSERT_EQ(again->put_preserveWhiteSpace(VARIANT_TRUE), S_OK);
  VARIANT_BOOL ok = VARIANT_FALSE;
  ASSERT_EQ(again->load(target, &ok), S_OK);
  VariantClear(&target);
  // (A loaded declaration is written back in the DOM's own quotes.)
  EXPECT_EQ(XmlOf(again), "<?xml version=\"1.0\"?>" + expected.substr(21));

  // Objects of the placed nodes still work after the fragment emptied.
  CComPtr<IXMLDOMNode> parent;
  ASSERT_EQ(files->get_parentNode(&parent), S_OK);
  EXPECT_EQ(XmlOf(parent).substr(0, 11), "<Migration>");
  CComPtr<IXMLDOMNode> none;
  EXPECT_EQ(stray->get_parentNode(&none), S_FALSE);
}

// Nodes not yet placed: a search from one finds only nodes of its own tree,
// never the DOM's inner nodes, and every node it finds takes changes that
// leave the document XML.
TEST_F(XmlDomBuild, SearchFromANodeNotYetPlaced) {
  VARIANT_BOOL ok;
  ASSERT_EQ(m_doc->loadXML(CComBSTR("<r><p/></r>"), &ok), S_OK);
  CComPtr<IXMLDOMElement> loose;
  ASSERT_EQ(m_doc->createElement(CComBSTR("loose"), &loose), S_OK);
  AddElement(loose, "inner", "", "x");
  CComPtr<IXMLDOMElement> other;
  ASSERT_EQ(m_doc->createElement(CComBSTR("other"), &other), S_OK);

  const struct {
    const char* xpath;
    const char* names;
  } kCases[] = {
      {"..", ""},
      {"/", ""},
      {"/*", ""},
      {"ancestor::node()", ""},
      {"//*", "[loose][inner]"},
      {"//inner/..", "[loose]"},
      {"inner", "[inner]"},
      {"self::node()", "[loose]"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.xpath);
    CComPtr<IXMLDOMNodeList> nodes;
    ASSERT_EQ(loose->selectNodes(CComBSTR(c.xpath), &nodes), S_OK);
    std::string names;
    for (CComPtr<IXMLDOMNode> n; nodes->nextNode(&n) == S_OK;) names += "[" + kxtest::NameOf(n) + "]";
    EXPECT_EQ(names, c.names);
  }
  for (const char* xpath : {"//*", "..", "/"}) {
    CComPtr<IXMLDOMNodeList> nodes;
    ASSERT_EQ(loose->selectNodes(CComBSTR(xpath), &nodes), S_OK);
    for (CComPtr<IXMLDOMNode> n; nodes->nextNode(&n) == S_OK;) {
      CComPtr<IXMLDOMElement> added;
      ASSERT_EQ(m_doc->createElement(CComBSTR("added"), &added), S_OK);
      EXPECT_EQ(n->appendChild(added, nullptr), S_OK);
      EXPECT_EQ(n->put_text(CComBSTR("t")), S_OK);
    }
  }
  EXPECT_EQ(XmlOf(m_doc), "<r><p/></r>");
  VARIANT_BOOL again;
  EXPECT_EQ(m_doc->loadXML(CComBSTR(XmlOf(loose).c_str()), &again), S_OK);

  // From a placed node, nothing that is not placed is found either.
  ASSERT_EQ(m_doc->loadXML(CComBSTR("<r><p/></r>"), &ok), S_OK);
  ASSERT_EQ(m_doc->createElement(CComBSTR("p"), &loose), S_OK);
  EXPECT_EQ(Select("//p | //*[name()='#limbo']"), "[]");
}

// Appends that cannot leave a tree fail with E_FAIL, return at once and
// move nothing.
TEST_F(XmlDomBuild, ImpossibleAppendsFailAndChangeNothing) {
  CComPtr<IXMLDOMDocumentFragment> fragment;
  ASSERT_EQ(m_doc->createDocumentFragment(&fragment), S_OK);
  CComPtr<IXMLDOMElement> a = AddElement(fragment, "a", "", nullptr);
  CComPtr<IXMLDOMElement> b = AddElement(a, "b", "", nullptr);
  EXPECT_EQ(fragment->appendChild(fragment, nullptr), E_FAIL);
  EXPECT_EQ(b->appendChild(fragment, nullptr), E_FAIL);
  EXPECT_EQ(b->appendChild(a, nullptr), E_FAIL);
  EXPECT_EQ(a->appendChild(a, nullptr), E_FAIL);
  EXPECT_EQ(XmlOf(fragment), "<a><b/></a>");

  VARIANT value;
  VariantInit(&value);
  value.vt = VT_BSTR;
  value.bstrVal = CComBSTR("1").Detach();
  ASSERT_EQ(a->setAttribute(CComBSTR("id"), value), S_OK);
  VariantClear(&value);
  CComPtr<IXMLDOMNamedNodeMap> attributes;
  ASSERT_EQ(a->get_attributes(&attributes), S_OK);
  CComPtr<IXMLDOMNode> id;
  ASSERT_EQ(attributes->get_item(0, &id), S_OK);
  EXPECT_EQ(b->appendChild(id, nullptr), E_FAIL);
  EXPECT_EQ(b->appendChild(m_doc, nullptr), E_FAIL);

  // The document takes one element and no text, also from a fragment.
  CComPtr<IXMLDOMElement> root;
  ASSERT_EQ(m_doc->createElement(CComBSTR("root"), &root), S_OK);
  AddElement(fragment, "c", "text", nullptr);
  EXPECT_EQ(m_doc->appendChild(fragment, nullptr), E_FAIL);
  ASSERT_EQ(m_doc->appendChild(root, nullptr), S_OK);
  CComPtr<IXMLDOMDocumentFragment> one;
  ASSERT_EQ(m_doc->createDocumentFragment(&one), S_OK);
  AddElement(one, "second", "", nullptr);
  EXPECT_EQ(m_doc->appendChild(one, nullptr), E_FAIL);
  EXPECT_EQ(XmlOf(m_doc), "<root/>");
  EXPECT_EQ(XmlOf(fragment), "<a id=\"1\"><b/></a>text<c/>");
}

TEST_F(XmlDomBuild, PutTextReplacesChildrenAndKeepsTheirObjects) {
  VARIANT_BOOL ok;
  ASSERT_EQ(m_doc->loadXML(CComBSTR("<a><b>x</b><c/></a>"), &ok), S_OK);
  CComPtr<IXMLDOMElement> a;
  ASSERT_EQ(m_doc->get_documentElement(&a), S_OK);
  CComPtr<IXMLDOMNode> b;
  ASSERT_EQ(a->get_firstChild(&b), S_OK);
  ASSERT_EQ(a->put_text(CComBSTR("new")), S_OK);
  EXPECT_EQ(XmlOf(a), "<a>new</a>");
  EXPECT_EQ(XmlOf(b), "<b>x</b>");  // removed from the tree, still readable
  CComPtr<IXMLDOMNode> gone;
  EXPECT_EQ(b->get_parentNode(&gone), S_FALSE);
}

TEST_F(XmlDomBuild, PropertiesAndAttributes) {
  VARIANT language;
  VariantInit(&language);
  language.vt = VT_BSTR;
  language.bstrVal = CComBSTR("XPath").Detach();
  EXPECT_EQ(m_doc->setProperty(CComBSTR("SelectionLanguage"), language), S_OK);
  VariantClear(&language);
  VARIANT allowDtd;
  VariantInit(&allowDtd);
  allowDtd.vt = VT_BOOL;
  allowDtd.boolVal = VARIANT_FALSE;
  EXPECT_EQ(m_doc->setProperty(CComBSTR("ProhibitDTD"), allowDtd), E_INVALIDARG);  // DTDs stay prohibited

  CComPtr<IXMLDOMElement> e;
  ASSERT_EQ(m_doc->createElement(CComBSTR("f"), &e), S_OK);
  EXPECT_EQ(m_doc->createElement(CComBSTR("bad name"), &e), E_INVALIDARG);
  ASSERT_EQ(m_doc->createElement(CComBSTR("f"), &e), S_OK);
  VARIANT id;
  VariantInit(&id);
  id.vt = VT_BSTR;
  id.bstrVal = CComBSTR("a\"b").Detach();
  ASSERT_EQ(e->setAttribute(CComBSTR("id"), id), S_OK);
  VariantClear(&id);
  EXPECT_EQ(XmlOf(e), "<f id=\"a&quot;b\"/>");
  VARIANT read;
  ASSERT_EQ(e->getAttribute(CComBSTR("id"), &read), S_OK);
  EXPECT_EQ(Take(read.bstrVal), "a\"b");
  EXPECT_EQ(e->getAttribute(CComBSTR("other"), &read), S_FALSE);
  EXPECT_EQ(read.vt, VT_NULL);
}

TEST(Bstr, AllocationLengthsAndComparison) {
  BSTR a = SysAllocString(u"abc");
  EXPECT_EQ(SysStringLen(a), 3u);
  EXPECT_EQ(SysStringByteLen(a), 6u);
  BSTR b = SysAllocStringLen(u"abcd", 2);
  EXPECT_EQ(SysStringLen(b), 2u);
  EXPECT_EQ(b[2], 0);
  EXPECT_EQ(VarBstrCmp(a, b, LOCALE_USER_DEFAULT, 0), VARCMP_GT);
  EXPECT_EQ(VarBstrCmp(b, a, LOCALE_USER_DEFAULT, 0), VARCMP_LT);
  BSTR upper = SysAllocString(u"ABC");
  EXPECT_EQ(VarBstrCmp(a, upper, LOCALE_USER_DEFAULT, 0), VARCMP_GT);  // case counts
  BSTR same = SysAllocString(u"abc");
  EXPECT_EQ(VarBstrCmp(a, same, LOCALE_USER_DEFAULT, 0), VARCMP_EQ);
  BSTR empty = SysAllocString(u"");
  EXPECT_EQ(VarBstrCmp(nullptr, empty, LOCALE_USER_DEFAULT, 0), VARCMP_EQ);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  for (BSTR s : {a, b, upper, same, empty}) SysFreeString(s);
  SysFreeString(nullptr);
}

TEST(Bstr, NarrowTextRoundTrip) {
  // UTF-8 in, UTF-16 units, UTF-8 out; a malformed byte becomes U+FFFD.
  CComBSTR text("\xC3\xA9\xF0\x9F\x98\x80x\xFFy");
  EXPECT_EQ(text.Length(), 6u);
  EXPECT_EQ(text.m_str[0], 0xE9);
  EXPECT_EQ(text.m_str[1], 0xD83D);
  EXPECT_EQ(text.m_str[2], 0xDE00);
  EXPECT_EQ(text.m_str[4], 0xFFFD);
  Util::TString back;
  back.AssignBSTR(text);
  EXPECT_STREQ(back.c_str(), "\xC3\xA9\xF0\x9F\x98\x80x\xEF\xBF\xBDy");
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "ab\xC3\xA9", -1, nullptr, 0), 4);  // with the terminator
  OLECHAR small[2];
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", 3, small, 2), 0);  // does not fit
}

}  // namespace
