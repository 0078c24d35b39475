// Searches by tag name: a list holds the elements found when it was made,
// however far it has been read before the tree changes.
#include <gtest/gtest.h>

#include <string>

#include "host/msxml.h"
#include "host/utilitieslib.h"
#include "tests/host/xmldom_helpers.h"
#include "tests/support/hostfixture.h"

namespace {

using kxtest::TextOf;

// The texts of all items, read with nextNode.
std::string Items(IXMLDOMNodeList* list) {
  std::string seen;
  list->reset();
  for (CComPtr<IXMLDOMNode> n; list->nextNode(&n) == S_OK;) seen += TextOf(n) + " ";
  return seen;
}

class XmlDomSearch : public kxtest::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    ASSERT_EQ(Util::MSXML_XML::CreateDOMDocument(&m_doc), S_OK);
    VARIANT_BOOL ok = VARIANT_FALSE;
    ASSERT_EQ(m_doc->loadXML(CComBSTR("<r><x>1</x><y><x>2</x><z/></y><x>3</x></r>"), &ok), S_OK);
  }

  CComPtr<IXMLDOMNodeList> Search(IXMLDOMNode* root, const char* tag) {
    CComPtr<IXMLDOMNodeList> list;
    if (root == nullptr) {
      EXPECT_EQ(m_doc->getElementsByTagName(CComBSTR(tag), &list), S_OK);
    } else {
      CComPtr<IXMLDOMElement> element(static_cast<IXMLDOMElement*>(root));
      EXPECT_EQ(element->getElementsByTagName(CComBSTR(tag), &list), S_OK);
    }
    return list;
  }

  // Adds <x>4</x> at the end of the top-level element.
  void AddX() {
    CComPtr<IXMLDOMElement> root;
    ASSERT_EQ(m_doc->get_documentElement(&root), S_OK);
    CComPtr<IXMLDOMElement> x;
    ASSERT_EQ(m_doc->createElement(CComBSTR("x"), &x), S_OK);
    ASSERT_EQ(x->put_text(CComBSTR("4")), S_OK);
    ASSERT_EQ(root->appendChild(x, nullptr), S_OK);
  }

  CComPtr<IXMLDOMDocument2> m_doc;
};

TEST_F(XmlDomSearch, ListsHoldWhatWasFoundWhenTheyWereMade) {
  // Read partly, fully, or not at all before the change: the same three.
  CComPtr<IXMLDOMNodeList> partly = Search(nullptr, "x");
  CComPtr<IXMLDOMNode> first;
  ASSERT_EQ(partly->get_item(0, &first), S_OK);
  EXPECT_EQ(TextOf(first), "1");
  CComPtr<IXMLDOMNodeList> unread = Search(nullptr, "x");
  CComPtr<IXMLDOMNodeList> all = Search(nullptr, "*");
  LONG length = 0;
  ASSERT_EQ(all->get_length(&length), S_OK);
  EXPECT_EQ(length, 6);

  AddX();
  EXPECT_EQ(Items(partly), "1 2 3 ");
  EXPECT_EQ(Items(unread), "1 2 3 ");
  ASSERT_EQ(unread->get_length(&length), S_OK);
  EXPECT_EQ(length, 3);
  CComPtr<IXMLDOMNode> past;
  EXPECT_EQ(unread->get_item(3, &past), S_FALSE);
  EXPECT_EQ(Items(Search(nullptr, "x")), "1 2 3 4 ");

  // Below an element, in document order, and only below it.
  CComPtr<IXMLDOMNodeList> ys = Search(nullptr, "y");
  CComPtr<IXMLDOMNode> y;
  ASSERT_EQ(ys->get_item(0, &y), S_OK);
  EXPECT_EQ(Items(Search(y, "x")), "2 ");
  EXPECT_EQ(Items(Search(y, "*")), "2  ");
  CComPtr<IXMLDOMNode> z;
  ASSERT_EQ(Search(nullptr, "z")->get_item(0, &z), S_OK);
  EXPECT_EQ(Items(Search(z, "*")), "");

  // A list of the content before a new load answers E_FAIL.
  CComPtr<IXMLDOMNodeList> old = Search(nullptr, "x");
  VARIANT_BOOL ok = VARIANT_FALSE;
  ASSERT_EQ(m_doc->loadXML(CComBSTR("<x>new</x>"), &ok), S_OK);
  EXPECT_EQ(old->get_length(&length), E_FAIL);
  CComPtr<IXMLDOMNode> gone;
  EXPECT_EQ(old->get_item(0, &gone), E_FAIL);
  EXPECT_EQ(Items(Search(nullptr, "x")), "new ");
}

}  // namespace
