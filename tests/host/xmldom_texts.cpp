// Text nodes of a loaded document: an element's text reads as its first
// child in every walk, mixed content keeps its order, and texts stay
// ordinary nodes when the tree is changed or searched after the load.
#include <gtest/gtest.h>

#include <string>

#include "host/msxml.h"
#include "host/utilitieslib.h"
#include "tests/host/xmldom_helpers.h"
#include "tests/support/hostfixture.h"

namespace {

using kxtest::Take;
using kxtest::TextOf;
using kxtest::XmlOf;

// The children of a node as "kind:text" items: "#" for a text node, the
// name for an element.
std::string ChildrenOf(IXMLDOMNode* node) {
  CComPtr<IXMLDOMNodeList> children;
  EXPECT_EQ(node->get_childNodes(&children), S_OK);
  std::string seen;
  for (CComPtr<IXMLDOMNode> c; children->nextNode(&c) == S_OK;) {
    DOMNodeType type = NODE_INVALID;
    c->get_nodeType(&type);
    BSTR name = nullptr;
    c->get_nodeName(&name);
    seen += (type == NODE_TEXT ? "#" : Take(name)) + ":" + TextOf(c) + " ";
    if (type == NODE_TEXT) SysFreeString(name);
  }
  return seen;
}

class XmlDomTexts : public kxtest::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    ASSERT_EQ(Util::MSXML_XML::CreateDOMDocument(&m_doc), S_OK);
  }

  void Load(const char* text) {
    VARIANT_BOOL ok = VARIANT_FALSE;
    ASSERT_EQ(m_doc->loadXML(CComBSTR(text), &ok), S_OK);
  }

  CComPtr<IXMLDOMNode> First(const char* tag) {
    CComPtr<IXMLDOMNodeList> list;
    EXPECT_EQ(m_doc->getElementsByTagName(CComBSTR(tag), &list), S_OK);
    CComPtr<IXMLDOMNode> node;
    if (list) list->get_item(0, &node);
    return node;
  }

  CComPtr<IXMLDOMDocument2> m_doc;
};

TEST_F(XmlDomTexts, MixedContentWalksInDocumentOrder) {
  Load("<a>one &lt;1&gt;<b>two</b>three<c/><!--x--></a>");
  CComPtr<IXMLDOMNode> a = First("a");
  EXPECT_EQ(ChildrenOf(a), "#:one <1> b:two #:three c: #comment:x ");
  EXPECT_EQ(ChildrenOf(First("b")), "#:two ");
  EXPECT_EQ(TextOf(a), "one <1>twothree");

  // Siblings and parents of the first text.
  CComPtr<IXMLDOMNode> text;
  ASSERT_EQ(a->get_firstChild(&text), S_OK);
  CComPtr<IXMLDOMNode> none;
  EXPECT_EQ(text->get_previousSibling(&none), S_FALSE);
  EXPECT_EQ(text->get_firstChild(&none), S_FALSE);
  VARIANT_BOOL has = VARIANT_TRUE;
  ASSERT_EQ(text->hasChildNodes(&has), S_OK);
  EXPECT_EQ(has, VARIANT_FALSE);
  CComPtr<IXMLDOMNode> parent;
  ASSERT_EQ(text->get_parentNode(&parent), S_OK);
  EXPECT_EQ(XmlOf(parent), XmlOf(a));
  CComPtr<IXMLDOMNode> b;
  ASSERT_EQ(text->get_nextSibling(&b), S_OK);
  CComPtr<IXMLDOMNode> back;
  ASSERT_EQ(b->get_previousSibling(&back), S_OK);
  EXPECT_EQ(TextOf(back), "one <1>");
  CComPtr<IXMLDOMNode> last;
  ASSERT_EQ(b->get_lastChild(&last), S_OK);
  EXPECT_EQ(TextOf(last), "two");

  // The text as a character-data node.
  VARIANT value;
  ASSERT_EQ(text->get_nodeValue(&value), S_OK);
  ASSERT_EQ(value.vt, VT_BSTR);
  EXPECT_EQ(Take(value.bstrVal), "one <1>");
  CComPtr<IXMLDOMText> data;
  data.Attach(static_cast<IXMLDOMText*>(text.Detach()));
  LONG length = 0;
  ASSERT_EQ(data->get_length(&length), S_OK);
  EXPECT_EQ(length, 7);
  EXPECT_EQ(XmlOf(data), "one &lt;1&gt;");
  EXPECT_EQ(XmlOf(m_doc), "<a>one &lt;1&gt;<b>two</b>three<c/><!--x--></a>");
}

// Texts handed out before a change of the tree stay the same nodes after it.
TEST_F(XmlDomTexts, TextsStayNodesWhenTheTreeChanges) {
  Load("<r><a>alpha</a><b>beta<i/></b><c>gamma</c></r>");
  CComPtr<IXMLDOMNode> alpha, beta, gamma;
  ASSERT_EQ(First("a")->get_firstChild(&alpha), S_OK);
  ASSERT_EQ(First("b")->get_firstChild(&beta), S_OK);
  ASSERT_EQ(First("c")->get_firstChild(&gamma), S_OK);

  // Moving one text turns every text into a node of its own.
  ASSERT_EQ(First("c")->appendChild(alpha, nullptr), S_OK);
  EXPECT_EQ(XmlOf(m_doc), "<r><a/><b>beta<i/></b><c>gammaalpha</c></r>");
  EXPECT_EQ(ChildrenOf(First("c")), "#:gamma #:alpha ");
  CComPtr<IXMLDOMNode> parent;
  ASSERT_EQ(alpha->get_parentNode(&parent), S_OK);
  EXPECT_EQ(TextOf(parent), "gammaalpha");

  // The other objects follow their texts too.
  CComPtr<IXMLDOMText> data;
  data.Attach(static_cast<IXMLDOMText*>(beta.Detach()));
  ASSERT_EQ(data->put_data(CComBSTR("BETA")), S_OK);
  EXPECT_EQ(TextOf(First("b")), "BETA");
  ASSERT_EQ(First("c")->put_text(CComBSTR("new")), S_OK);
  EXPECT_EQ(TextOf(gamma), "gamma");  // out of the tree, still readable
  CComPtr<IXMLDOMNode> none;
  EXPECT_EQ(gamma->get_parentNode(&none), S_FALSE);
  EXPECT_EQ(XmlOf(m_doc), "<r><a/><b>BETA<i/></b><c>new</c></r>");
}

TEST_F(XmlDomTexts, ChangesAndSearchesRightAfterALoad) {
  const struct {
    const char* what;
    void (*change)(IXMLDOMDocument2* doc, IXMLDOMNode* a);
    const char* xml;
  } kCases[] = {
      {"a text put on its element",
       [](IXMLDOMDocument2*, IXMLDOMNode* a) { EXPECT_EQ(a->put_text(CComBSTR("x&y")), S_OK); }, "<a>x&amp;y</a>"},
      {"an element appended after the text",
       [](IXMLDOMDocument2* doc, IXMLDOMNode* a) {
         CComPtr<IXMLDOMElement> e;
         ASSERT_EQ(doc->createElement(CComBSTR("e"), &e), S_OK);
         EXPECT_EQ(a->appendChild(e, nullptr), S_OK);
       },
       "<a>one<e/></a>"},
      {"an attribute set",
       [](IXMLDOMDocument2*, IXMLDOMNode* a) {
         VARIANT v;
         VariantInit(&v);
         v.vt = VT_BSTR;
         v.bstrVal = CComBSTR("1").Detach();
         EXPECT_EQ(static_cast<IXMLDOMElement*>(a)->setAttribute(CComBSTR("k"), v), S_OK);
         VariantClear(&v);
       },
       "<a k=\"1\">one</a>"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    Load("<a>one</a>");
    CComPtr<IXMLDOMElement> a;
    ASSERT_EQ(m_doc->get_documentElement(&a), S_OK);
    c.change(m_doc, a);
    EXPECT_EQ(XmlOf(m_doc), c.xml);
  }

  // XPath sees the texts as text nodes.
  Load("<r><a>1</a><a>2<b>3</b></a></r>");
  CComPtr<IXMLDOMNodeList> texts;
  ASSERT_EQ(m_doc->selectNodes(CComBSTR("//a/text()"), &texts), S_OK);
  std::string seen;
  for (CComPtr<IXMLDOMNode> n; texts->nextNode(&n) == S_OK;) seen += TextOf(n);
  EXPECT_EQ(seen, "12");
  CComPtr<IXMLDOMNode> second;
  ASSERT_EQ(m_doc->selectSingleNode(CComBSTR("/r/a[. = '23']"), &second), S_OK);
  ASSERT_TRUE(second);
  EXPECT_EQ(ChildrenOf(second), "#:2 b:3 ");
}

// A text handed out before a new load answers E_FAIL, and changes of the new
// content never reach it.
TEST_F(XmlDomTexts, TextsOfAnEarlierLoadAreGone) {
  Load("<a>old</a>");
  CComPtr<IXMLDOMNode> old;
  ASSERT_EQ(First("a")->get_firstChild(&old), S_OK);
  Load("<b>new</b>");
  ASSERT_EQ(First("b")->put_text(CComBSTR("newer")), S_OK);
  BSTR text = nullptr;
  EXPECT_EQ(old->get_text(&text), E_FAIL);
  EXPECT_EQ(XmlOf(m_doc), "<b>newer</b>");
}

}  // namespace
