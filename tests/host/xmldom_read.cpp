// Loading and reading documents through the XML DOM: replies as files and
// texts, white space, node kinds, searches, and documents that do not load.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "host/msxml.h"
#include "host/sim.h"
#include "host/utilitieslib.h"
#include "tests/host/xmldom_helpers.h"
#include "tests/support/hostfixture.h"

namespace {

using kxtest::NameOf;
using kxtest::Take;
using kxtest::TextOf;

// Feeds byte strings to a DOM document and checks the nodes, texts and parse errors that come
// back. The tests share the fixture's m_doc and fill it through LoadFile, which hands over a path
// and so exercises the decoding of raw bytes, or through LoadText, which hands over a BSTR. Each
// load replaces the whole content, so nodes fetched before it go stale, while First and ErrorCode
// read the state after the latest load. A document that does not parse gives S_FALSE, which
// SUCCEEDED would accept, so the checks compare with S_OK or S_FALSE exactly.
DOMNodeType TypeOf(IXMLDOMNode* node) {
  DOMNodeType type = NODE_INVALID;
  EXPECT_EQ(node->get_nodeType(&type), S_OK);
  return type;
}

// Starts at -1, which no list can have as its length, so a call that writes nothing cannot pass
// for an empty list.
LONG LengthOf(IXMLDOMNodeList* list) {
  LONG length = -1;
  EXPECT_EQ(list->get_length(&length), S_OK);
  return length;
}

class XmlDomRead : public kxtest::HostTest {
 protected:
  // A fatal failure here keeps the test body from running, so the tests can use m_doc without a
  // null check.
  void SetUp() override {
    HostTest::SetUp();
    ASSERT_EQ(Util::MSXML_XML::CreateDOMDocument(&m_doc), S_OK);
  }

  // Binary mode keeps line ends and NUL bytes as given. The temporary stream closes at the end of
  // its statement, so the file is complete before its path is returned; an existing file of that
  // name is overwritten, which the loops over many documents rely on.
  std::string WriteFile(const std::string& name, const std::string& bytes) {
    std::string path = (m_dataDir.path() / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  // Callers that need just the HRESULT may leave ok null.
  HRESULT LoadFile(const std::string& path, VARIANT_BOOL* ok = nullptr) {
    VARIANT source;
    VariantInit(&source);
    source.vt = VT_BSTR;
    // Detach moves the string into the VARIANT, and VariantClear frees it below. Without it the
    // temporary CComBSTR would free the string at the end of this line, before load reads it.
    source.bstrVal = CComBSTR(path.c_str()).Detach();
    HRESULT hr = m_doc->load(source, ok);
    VariantClear(&source);
    return hr;
  }

  // Also checks on each call that the success flag and the HRESULT agree. The text ends at its
  // first NUL, so documents holding NUL bytes have to go through LoadFile.
  HRESULT LoadText(const char* text) {
    VARIANT_BOOL ok = VARIANT_FALSE;
    HRESULT hr = m_doc->loadXML(CComBSTR(text), &ok);
    EXPECT_EQ(ok == VARIANT_TRUE, hr == S_OK);
    return hr;
  }

  // Returns the first match in document order, or a null pointer when no element has that name.
  CComPtr<IXMLDOMNode> First(const char* tag) {
    CComPtr<IXMLDOMNodeList> list;
    EXPECT_EQ(m_doc->getElementsByTagName(CComBSTR(tag), &list), S_OK);
    CComPtr<IXMLDOMNode> node;
    if (list) list->get_item(0, &node);
    return node;
  }

  // Gives 0 after a good load. The result is signed, so callers cast it to std::uint32_t before
  // comparing it with a kXmlError constant.
  LONG ErrorCode() {
    CComPtr<IXMLDOMParseError> error;
    EXPECT_EQ(m_doc->get_parseError(&error), S_OK);
    LONG code = -1;
    EXPECT_EQ(error->get_errorCode(&code), S_OK);
    return code;
  }

  CComPtr<IXMLDOMDocument2> m_doc;
};

// An indented reply reads as a compact one: no white-space nodes, and texts
// trimmed at both ends (inner white space kept).
TEST_F(XmlDomRead, IndentedReplyReadsAsCompact) {
  std::string path = WriteFile("reply.xml",
                               "<?xml version=\"1.0\" ?>\n"
                               "<vrxdbapi>\n"
                               "  <errcode>0</errcode>\n"
                               "  <records>\n"
                               "    <record>\n"
                               "      <f id=\"8\">\n        Invoice  March\n      </f>\n"
                               "      <f id=\"6\">\n        scan.pdf\n        <url>https://x/y</url>\n"
                               "        <size>  1234 </size>\n      </f>\n"
                               "    </record>\n"
                               "  </records>\n"
                               "</vrxdbapi>\n");
  VARIANT_BOOL ok = VARIANT_FALSE;
  ASSERT_EQ(LoadFile(path, &ok), S_OK);
  EXPECT_EQ(ok, VARIANT_TRUE);
  EXPECT_EQ(ErrorCode(), 0);

  CComPtr<IXMLDOMNode> record = First("record");
  ASSERT_TRUE(record);
  CComPtr<IXMLDOMNodeList> columns;
  ASSERT_EQ(record->get_childNodes(&columns), S_OK);
  // With its blank nodes the record would have five children: white space, f, white space, f,
  // white space.
  ASSERT_EQ(LengthOf(columns), 2);

  CComPtr<IXMLDOMNode> name;
  ASSERT_EQ(columns->get_item(0, &name), S_OK);
  EXPECT_EQ(NameOf(name), "f");
  EXPECT_EQ(TypeOf(name), NODE_ELEMENT);
  // The line breaks and indentation around the text are gone, but the two spaces between the words
  // stay.
  EXPECT_EQ(TextOf(name), "Invoice  March");
  CComPtr<IXMLDOMNamedNodeMap> attributes;
  ASSERT_EQ(name->get_attributes(&attributes), S_OK);
  CComPtr<IXMLDOMNode> id;
  ASSERT_EQ(attributes->getNamedItem(CComBSTR("id"), &id), S_OK);
  EXPECT_EQ(TypeOf(id), NODE_ATTRIBUTE);
  EXPECT_EQ(TextOf(id), "8");
  CComPtr<IXMLDOMNode> missing;
  // Attribute names are case-sensitive; a miss gives S_FALSE and a null node, not an error.
  EXPECT_EQ(attributes->getNamedItem(CComBSTR("ID"), &missing), S_FALSE);
  EXPECT_FALSE(missing);

  // The document column: a text node, then the url and size elements.
  CComPtr<IXMLDOMNode> document;
  ASSERT_EQ(columns->get_item(1, &document), S_OK);
  CComPtr<IXMLDOMNodeList> parts;
  ASSERT_EQ(document->get_childNodes(&parts), S_OK);
  // The white space between url and size, and after size, makes no node of its own.
  ASSERT_EQ(LengthOf(parts), 3);
  const struct {
    DOMNodeType type;
    const char* name;
    const char* text;
  } kParts[] = {{NODE_TEXT, "#text", "scan.pdf"}, {NODE_ELEMENT, "url", "https://x/y"}, {NODE_ELEMENT, "size", "1234"}};
  for (LONG i = 0; i < 3; ++i) {
    CComPtr<IXMLDOMNode> part;
    ASSERT_EQ(parts->get_item(i, &part), S_OK);
    EXPECT_EQ(TypeOf(part), kParts[i].type) << i;
    EXPECT_EQ(NameOf(part), kParts[i].name) << i;
    EXPECT_EQ(TextOf(part), kParts[i].text) << i;
  }
  CComPtr<IXMLDOMNode> past;
  // Index 3 is one past the last part: the answer is S_FALSE with a null node, as for a missing
  // attribute.
  EXPECT_EQ(parts->get_item(3, &past), S_FALSE);
  EXPECT_FALSE(past);
  // The element's own text runs through its descendants.
  EXPECT_EQ(TextOf(document), "scan.pdf\n        https://x/y  1234");
}

TEST_F(XmlDomRead, PreservedWhiteSpaceKeepsBlankNodesAndUntrimmedText) {
  // Set before the load, because white space is dropped or kept while the document is parsed.
  ASSERT_EQ(m_doc->put_preserveWhiteSpace(VARIANT_TRUE), S_OK);
  ASSERT_EQ(LoadText("<a>\n  <b> x </b>\n</a>"), S_OK);
  CComPtr<IXMLDOMNode> a = First("a");
  CComPtr<IXMLDOMNodeList> children;
  ASSERT_EQ(a->get_childNodes(&children), S_OK);
  // The three are the blank text before b, b itself and the blank text after it.
  EXPECT_EQ(LengthOf(children), 3);
  EXPECT_EQ(TextOf(First("b")), " x ");
}

TEST_F(XmlDomRead, SearchFindsElementsAnywhereInDocumentOrder) {
  ASSERT_EQ(LoadText("<r><x>1</x><y><x>2</x></y><x>3</x><errcode>4</errcode></r>"), S_OK);
  CComPtr<IXMLDOMNodeList> list;
  ASSERT_EQ(m_doc->getElementsByTagName(CComBSTR("x"), &list), S_OK);
  ASSERT_EQ(LengthOf(list), 3);
  std::string seen;
  for (CComPtr<IXMLDOMNode> n; list->nextNode(&n) == S_OK;) seen += TextOf(n);
  // The 2 sits one level deeper, inside y, yet comes between its neighbours: the order is that of
  // the start tags, not of the depth.
  EXPECT_EQ(seen, "123");
  EXPECT_EQ(TextOf(First("errcode")), "4");
  CComPtr<IXMLDOMNodeList> none;
  ASSERT_EQ(m_doc->getElementsByTagName(CComBSTR("X"), &none), S_OK);  // names are case-sensitive
  EXPECT_EQ(LengthOf(none), 0);
}

TEST_F(XmlDomRead, NonAsciiTextsAndEncodings) {
  // UTF-8 text, a character reference beyond the basic plane and a
  // predefined entity.
  ASSERT_EQ(LoadText("<a>Gr\xC3\xBC\xC3\x9F &#x1F600; &amp;</a>"), S_OK);
  CComPtr<IXMLDOMNode> a = First("a");
  BSTR text = nullptr;
  ASSERT_EQ(a->get_text(&text), S_OK);
  // Counted in UTF-16 units: five for "Grüß" and its space, two for the emoji, one for the next
  // space and one for the ampersand. This must come before Take, which frees the string.
  EXPECT_EQ(SysStringLen(text), 9u);  // the emoji takes two units
  EXPECT_EQ(Take(text), "Gr\xC3\xBC\xC3\x9F \xF0\x9F\x98\x80 &");

  // A UTF-16 file with its byte-order mark, in either byte order.
  std::string little = "\xFF\xFE", big = "\xFE\xFF";
  // Each character here is below 0x100, so its UTF-16 unit is the byte itself plus a zero byte,
  // placed after it for little-endian and before it for big-endian. For example, \xE9 becomes E9
  // 00 or 00 E9.
  for (char c : std::string("<a>\xE9</a>")) {
    little += std::string{c, '\0'};
    big += std::string{'\0', c};
  }
  ASSERT_EQ(LoadFile(WriteFile("utf16.xml", little)), S_OK);
  EXPECT_EQ(TextOf(First("a")), "\xC3\xA9");
  ASSERT_EQ(LoadFile(WriteFile("utf16be.xml", big)), S_OK);
  EXPECT_EQ(TextOf(First("a")), "\xC3\xA9");
}

// Unusual documents that are well-formed XML 1.0 all load.
TEST_F(XmlDomRead, WellFormedDocumentsLoad) {
  // Several of these sit just inside a limit. The CDATA section ends in "]]]]>", of which the
  // first two brackets are content, and "]] ]>" is plain text because the space breaks up the
  // forbidden "]]>". U+10FFFF, the highest code point, appears both as a reference and as raw
  // UTF-8.
  const char* const kDocuments[] = {
      "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\" standalone='yes' ?><a/>",
      "<?xml version='1.1'?>\n<!-- c - d -->\n<?pi data?>\n<a/>\n<!---->\n",
      "<a b = 'x' c=\"'\" d='\"'\t>&lt;&gt;&amp;&apos;&quot;&#9;&#x10FFFF;</a >",
      "<a><![CDATA[ <b> & ]] ]]]]><b/></a>",
      "<\xC3\xA9l\xC3\xA9ment attr\xC2\xB7x='1' _:x-y.z='2'/>",
      "<a>]] ]>\xEF\xBF\xBD\xF4\x8F\xBF\xBF</a>",
  };
  for (const char* text : kDocuments) {
    SCOPED_TRACE(text);
    EXPECT_EQ(LoadFile(WriteFile("good.xml", text)), S_OK);
    EXPECT_EQ(ErrorCode(), 0);
  }
}

// Documents that do not load: each leaves the document empty and reports a
// parse error with a reason.
TEST_F(XmlDomRead, DocumentsThatDoNotLoad) {
  // The external entity and external DTD cases point at this file. Its word also stands in many of
  // the bad documents, so one search of the error reason covers both sources.
  std::string secret = WriteFile("secret.txt", "TOPSECRET");
  // The text is a std::string so that it can hold NUL bytes; those cases pass their byte count, as
  // in 3 + 9 + 1 + 4 = 17 for the NUL byte case. Lines count from 1 and name the place where
  // parsing stopped: the truncated document has its last line, 3.
  const struct {
    const char* what;
    std::string text;
    std::uint32_t code;
    LONG line;
  } kCases[] = {
      {"truncated", "<a>\n<b>x</b>\n<c>", kXmlErrorSyntax, 3},
      {"mismatched end tag", "<a><b></a>", kXmlErrorSyntax, 1},
      {"empty", "", kXmlErrorNoRoot, 1},
      {"only white space", "  \n ", kXmlErrorNoRoot, 2},
      {"two top-level elements", "<a/>\n<b/>", kXmlErrorMultipleRoots, 2},
      {"text after the element", "<a/>junk", kXmlErrorTopLevelText, 1},
      {"not XML at all", "HTTP/1.1 502 Bad Gateway", kXmlErrorTopLevelText, 1},
      {"external entity", "<!DOCTYPE a [<!ENTITY e SYSTEM \"file://" + secret + "\">]>\n<a>&e;</a>",
       kXmlErrorDtdProhibited, 1},
      {"external DTD", "<!DOCTYPE a SYSTEM \"" + secret + "\"><a/>", kXmlErrorDtdProhibited, 1},
      {"bare ampersand", "<a>\nTOPSECRET & more</a>", kXmlErrorSyntax, 2},
      {"undefined entity", "<a>TOPSECRET&nbsp;</a>", kXmlErrorSyntax, 1},
      {"reference without ';'", "<a>&amp TOPSECRET</a>", kXmlErrorSyntax, 1},
      {"control character", "<a>\nTOPSECRET\x01</a>", kXmlErrorSyntax, 2},
      {"NUL byte", std::string("<a>TOPSECRET\0</a>", 17), kXmlErrorSyntax, 1},
      {"reference to NUL", "<a>&#0;</a>", kXmlErrorSyntax, 1},
      {"reference to a surrogate", "<a>&#xD800;</a>", kXmlErrorSyntax, 1},
      {"reference to U+FFFE", "<a b='&#xFFFE;'/>", kXmlErrorSyntax, 1},
      {"reference out of range", "<a>&#99999999999;</a>", kXmlErrorSyntax, 1},
      {"invalid UTF-8", "<a>TOPSECRET\xC3(</a>", kXmlErrorSyntax, 1},
      {"overlong UTF-8", "<a>\xC0\xBC</a>", kXmlErrorSyntax, 1},
      {"encoded surrogate", "<a>\xED\xA0\x80</a>", kXmlErrorSyntax, 1},
      {"U+FFFF", "<a>\xEF\xBF\xBF</a>", kXmlErrorSyntax, 1},
      {"duplicate attribute", "<a\n id='1' id='TOPSECRET'/>", kXmlErrorSyntax, 2},
      {"'<' in an attribute", "<a id='<'/>", kXmlErrorSyntax, 1},
      {"unquoted attribute", "<a id=1/>", kXmlErrorSyntax, 1},
      {"attribute without value", "<a id/>", kXmlErrorSyntax, 1},
      {"attributes not apart", "<a x='1'y='2'/>", kXmlErrorSyntax, 1},
      {"name with a bad first character", "<1a/>", kXmlErrorSyntax, 1},
      {"']]>' in text", "<a>x]]>y</a>", kXmlErrorSyntax, 1},
      {"'--' in a comment", "<a><!-- x -- y --></a>", kXmlErrorSyntax, 1},
      {"comment ending in '--->'", "<a><!-- x ---></a>", kXmlErrorSyntax, 1},
      {"declaration not at the start", " <?xml version='1.0'?><a/>", kXmlErrorSyntax, 1},
      {"declaration without version", "<?xml encoding='UTF-8'?><a/>", kXmlErrorSyntax, 1},
      {"version 2.0", "<?xml version='2.0'?><a/>", kXmlErrorSyntax, 1},
      {"unsupported encoding", "<?xml version='1.0' encoding='EBCDIC-TOPSECRET'?><a/>", kXmlErrorSyntax, 1},
      {"UTF-16 without its mark", std::string("<\0a\0/\0>\0", 8), kXmlErrorSyntax, 1},
      {"lone surrogate in UTF-16", std::string("\xFF\xFE<\0a\0>\0\x00\xD8<\0/\0a\0>\0", 18), kXmlErrorSyntax, 1},
      {"CDATA not closed", "<a><![CDATA[x</a>", kXmlErrorSyntax, 1},
      {"end tag at the top", "</a>", kXmlErrorSyntax, 1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    // Gives each case a good document to lose, and clears the error left by the case before it.
    ASSERT_EQ(LoadText("<old/>"), S_OK);
    CComPtr<IXMLDOMNode> old = First("old");
    // Starts as true, so the check below passes just when load itself writes false.
    VARIANT_BOOL ok = VARIANT_TRUE;
    EXPECT_EQ(LoadFile(WriteFile("bad.xml", c.text), &ok), S_FALSE);
    EXPECT_EQ(ok, VARIANT_FALSE);

    CComPtr<IXMLDOMParseError> error;
    ASSERT_EQ(m_doc->get_parseError(&error), S_OK);
    LONG code = 0, line = 0;
    error->get_errorCode(&code);
    error->get_line(&line);
    EXPECT_EQ(static_cast<std::uint32_t>(code), c.code);
    EXPECT_EQ(line, c.line);
    BSTR reason = nullptr;
    ASSERT_EQ(error->get_reason(&reason), S_OK);
    std::string why = Take(reason);
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(why.find("TOPSECRET"), std::string::npos);  // the reason holds nothing of the document

    // Nothing of the file or of the old content is left, and objects of the
    // old content answer E_FAIL instead of reaching freed memory.
    BSTR xml = nullptr;
    // The call still succeeds on the emptied document and gives an empty text.
    ASSERT_EQ(m_doc->get_xml(&xml), S_OK);
    EXPECT_EQ(Take(xml), "");
    BSTR text = nullptr;
    EXPECT_EQ(old->get_text(&text), E_FAIL);
  }
}

// A path that does not exist and a path that cannot be read as a file both give S_FALSE, but with
// different error codes.
TEST_F(XmlDomRead, MissingFileIsAParseError) {
  VARIANT_BOOL ok = VARIANT_TRUE;
  EXPECT_EQ(LoadFile((m_dataDir.path() / "no-such-reply.xml").string(), &ok), S_FALSE);
  EXPECT_EQ(ok, VARIANT_FALSE);
  EXPECT_EQ(static_cast<std::uint32_t>(ErrorCode()), kXmlErrorObjectNotFound);
  EXPECT_EQ(LoadFile(m_dataDir.path().string()), S_FALSE);  // a folder is no document
  EXPECT_EQ(static_cast<std::uint32_t>(ErrorCode()), kXmlErrorReadFailed);
  // A good load clears the error.
  ASSERT_EQ(LoadText("<a/>"), S_OK);
  EXPECT_EQ(ErrorCode(), 0);
}

TEST_F(XmlDomRead, ParseErrorLocatesTheFault) {
  // The end tag c does not match the open b, so the fault is on the second line.
  ASSERT_EQ(LoadText("<a>\n  <b>x</c>\n</a>"), S_FALSE);
  CComPtr<IXMLDOMParseError> error;
  ASSERT_EQ(m_doc->get_parseError(&error), S_OK);
  LONG line = 0, position = 0;
  error->get_line(&line);
  error->get_linepos(&position);
  BSTR source = nullptr;
  error->get_srcText(&source);
  EXPECT_EQ(line, 2);
  // Just a lower bound, so the test does not fix the exact column; the wrong end tag starts at
  // column 7.
  EXPECT_GT(position, 1);
  // The source text is the whole faulty line with its indentation, but without the line break.
  EXPECT_EQ(Take(source), "  <b>x</c>");
}

TEST_F(XmlDomRead, DocumentCreationCanBeMadeToFail) {
  // SetUp has already created m_doc, so the failure falls on the call below.
  korvex::sim::FailNextDomCreation();
  // A non-null marker that is not dereferenced: it proves that the failing call sets the pointer
  // to null instead of leaving it as it was.
  IXMLDOMDocument2* doc = reinterpret_cast<IXMLDOMDocument2*>(1);
  EXPECT_TRUE(FAILED(Util::MSXML_XML::CreateDOMDocument(&doc)));
  EXPECT_EQ(doc, nullptr);
  ASSERT_EQ(Util::MSXML_XML::CreateDOMDocument(&doc), S_OK);  // only the next one fails
  // The pointer is raw here, unlike m_doc, so the test has to release the document itself.
  doc->Release();
}

}  // namespace
