// The XML DOM as the module calls it: COM-style objects with reference
// counts, HRESULT results and BSTR texts.  UtilitiesLib makes a document
// (Util::MSXML_XML::CreateDOMDocument); everything else is reached from it.
//
// Rules of this DOM, the same for every caller:
// - Only well-formed XML 1.0 loads: a file in UTF-8 (or in UTF-16 with its
//   byte-order mark) whose characters are all XML characters, whose
//   references are character references or the five predefined entities,
//   with no attribute twice in an element and exactly one top-level
//   element.  Anything else fails with a parse error whose reason and
//   place (line, position) tell what is wrong without quoting the text.
// - No DTD and no external entity is ever read or resolved.  A document
//   that holds a document type declaration does not load (parse error
//   kXmlErrorDtdProhibited).
// - Unless preserveWhiteSpace is set before loading, text nodes made only
//   of white space (blank, tab, CR, LF) are dropped on load.
// - Unless preserveWhiteSpace is set, the `text` of every node is trimmed
//   of leading and trailing white space: an indented reply reads as a
//   compact one.  White space inside the text is kept.  nodeValue, data and
//   the `xml` text are never trimmed.
// - Results: S_OK; S_FALSE where a query finds nothing (the out node is then
//   null) or a load fails (the parse error tells why); E_POINTER for a null
//   out argument; E_INVALIDARG for a bad argument; E_FAIL for a node whose
//   document has been loaded anew since the node was handed out;
//   E_OUTOFMEMORY.
// - Objects are single-threaded: a document and its nodes are used by one
//   thread at a time.  A node keeps its document alive.
#pragma once

#include "host/oleauto.h"
#include "host/platform.h"
#include "host/unknwn.h"

enum DOMNodeType {
  NODE_INVALID = 0,
  NODE_ELEMENT = 1,
  NODE_ATTRIBUTE = 2,
  NODE_TEXT = 3,
  NODE_CDATA_SECTION = 4,
  NODE_ENTITY_REFERENCE = 5,
  NODE_ENTITY = 6,
  NODE_PROCESSING_INSTRUCTION = 7,
  NODE_COMMENT = 8,
  NODE_DOCUMENT = 9,
  NODE_DOCUMENT_TYPE = 10,
  NODE_DOCUMENT_FRAGMENT = 11,
  NODE_NOTATION = 12,
};

// Error codes of a document's parse error (IXMLDOMParseError::get_errorCode).
enum : std::uint32_t {
  kXmlErrorObjectNotFound = 0x800C0006u,  // the file to load does not exist
  kXmlErrorReadFailed = 0x800C0007u,      // the file could not be read
  kXmlErrorSyntax = 0xC00CE500u,          // not well-formed (the reason says where)
  kXmlErrorNoRoot = 0xC00CE558u,          // no top-level element
  kXmlErrorMultipleRoots = 0xC00CE555u,   // more than one top-level element
  kXmlErrorTopLevelText = 0xC00CE556u,    // text outside the top-level element
  kXmlErrorDtdProhibited = 0xC00CE569u,   // a document type declaration
};

class IXMLDOMNode;
class IXMLDOMDocument;

// Owner of one reference to a DOM object: released with the owner; copies
// add a reference.
template <class T>
class CComPtr {
 public:
  CComPtr() = default;
  CComPtr(T* object) : p(object) {  // NOLINT: takes a reference of its own
    if (p) p->AddRef();
  }
  CComPtr(const CComPtr& other) : CComPtr(other.p) {}
  CComPtr& operator=(const CComPtr& other) {
    if (other.p) other.p->AddRef();
    Release();
    p = other.p;
    return *this;
  }
  ~CComPtr() { Release(); }

  operator T*() const { return p; }
  T* operator->() const { return p; }
  // The address of the pointer, for a call that hands out an object; any
  // object held before is released first.
  T** operator&() {
    Release();
    return &p;
  }
  void Release() {
    if (p) {
      T* old = p;
      p = nullptr;
      old->Release();
    }
  }
  // Takes over a reference the caller holds.
  void Attach(T* object) {
    Release();
    p = object;
  }
  // Gives up the reference without releasing it.
  T* Detach() {
    T* old = p;
    p = nullptr;
    return old;
  }

  T* p = nullptr;
};

// Why the last load of a document failed; errorCode 0 when it did not.
// Line and position count from 1, the file position from 0; srcText is the
// line that holds the error.
class IXMLDOMParseError : public IUnknown {
 public:
  virtual HRESULT get_errorCode(LONG* code) = 0;
  virtual HRESULT get_url(BSTR* url) = 0;
  virtual HRESULT get_reason(BSTR* reason) = 0;
  virtual HRESULT get_srcText(BSTR* text) = 0;
  virtual HRESULT get_line(LONG* line) = 0;
  virtual HRESULT get_linepos(LONG* position) = 0;
  virtual HRESULT get_filepos(LONG* position) = 0;
};

// An ordered list of nodes.  A child list follows changes of its parent;
// the lists of getElementsByTagName and selectNodes hold the nodes found
// when they were made.
class IXMLDOMNodeList : public IUnknown {
 public:
  // The node at `index` (from 0); S_FALSE and null outside the list.
  virtual HRESULT get_item(LONG index, IXMLDOMNode** node) = 0;
  virtual HRESULT get_length(LONG* length) = 0;
  // The node after the one nextNode gave last (the first after reset);
  // S_FALSE and null after the last.
  virtual HRESULT nextNode(IXMLDOMNode** node) = 0;
  virtual HRESULT reset() = 0;
};

// The attributes of an element, in document order.
class IXMLDOMNamedNodeMap : public IUnknown {
 public:
  // The attribute of that name; S_FALSE and null when there is none.
  virtual HRESULT getNamedItem(BSTR name, IXMLDOMNode** attribute) = 0;
  virtual HRESULT get_item(LONG index, IXMLDOMNode** attribute) = 0;
  virtual HRESULT get_length(LONG* length) = 0;
};

class IXMLDOMNode : public IUnknown {
 public:
  // The element's or attribute's name, a processing instruction's target,
  // or "#text", "#cdata-section", "#comment", "#document",
  // "#document-fragment".
  virtual HRESULT get_nodeName(BSTR* name) = 0;
  // VT_BSTR for text, CDATA, comments, processing instructions and
  // attributes; VT_NULL for elements, documents and fragments.
  virtual HRESULT get_nodeValue(VARIANT* value) = 0;
  virtual HRESULT get_nodeType(DOMNodeType* type) = 0;
  virtual HRESULT get_parentNode(IXMLDOMNode** parent) = 0;
  virtual HRESULT get_childNodes(IXMLDOMNodeList** children) = 0;
  virtual HRESULT get_firstChild(IXMLDOMNode** child) = 0;
  virtual HRESULT get_lastChild(IXMLDOMNode** child) = 0;
  virtual HRESULT get_previousSibling(IXMLDOMNode** sibling) = 0;
  virtual HRESULT get_nextSibling(IXMLDOMNode** sibling) = 0;
  // An element's attributes; S_FALSE and null for other nodes.
  virtual HRESULT get_attributes(IXMLDOMNamedNodeMap** attributes) = 0;
  // Moves `child` (a node of the same document, taken from wherever it is)
  // to the end of this node's children; a fragment gives up all its
  // children instead.  `out` (may be null) receives the appended node.
  virtual HRESULT appendChild(IXMLDOMNode* child, IXMLDOMNode** out) = 0;
  virtual HRESULT hasChildNodes(VARIANT_BOOL* has) = 0;
  virtual HRESULT get_ownerDocument(IXMLDOMDocument** document) = 0;
  // The text of the node and all its descendants (text and CDATA only, in
  // document order), trimmed as the header says.
  virtual HRESULT get_text(BSTR* text) = 0;
  // Replaces the children of an element, document or fragment by one text
  // node, or sets the value of any other node.
  virtual HRESULT put_text(BSTR text) = 0;
  // The node as XML text, exactly as it stands (no indentation added).
  virtual HRESULT get_xml(BSTR* xml) = 0;
  // XPath 1.0 with this node as the context; E_FAIL for a bad expression.
  virtual HRESULT selectNodes(BSTR expression, IXMLDOMNodeList** nodes) = 0;
  virtual HRESULT selectSingleNode(BSTR expression, IXMLDOMNode** node) = 0;
};

class IXMLDOMElement : public IXMLDOMNode {
 public:
  virtual HRESULT get_tagName(BSTR* name) = 0;
  // VT_BSTR of the value, or VT_NULL and S_FALSE when there is none.
  virtual HRESULT getAttribute(BSTR name, VARIANT* value) = 0;
  // Sets (or adds) the attribute; the value is a VT_BSTR.
  virtual HRESULT setAttribute(BSTR name, VARIANT value) = 0;
  // The descendant elements of that name ("*": all), in document order.
  virtual HRESULT getElementsByTagName(BSTR name, IXMLDOMNodeList** elements) = 0;
};

class IXMLDOMAttribute : public IXMLDOMNode {
 public:
  virtual HRESULT get_name(BSTR* name) = 0;
  virtual HRESULT get_value(VARIANT* value) = 0;
  virtual HRESULT put_value(VARIANT value) = 0;
};

class IXMLDOMCharacterData : public IXMLDOMNode {
 public:
  virtual HRESULT get_data(BSTR* data) = 0;
  virtual HRESULT put_data(BSTR data) = 0;
  virtual HRESULT get_length(LONG* length) = 0;
};

class IXMLDOMText : public IXMLDOMCharacterData {};
class IXMLDOMCDATASection : public IXMLDOMText {};
class IXMLDOMComment : public IXMLDOMCharacterData {};

class IXMLDOMProcessingInstruction : public IXMLDOMNode {
 public:
  virtual HRESULT get_target(BSTR* target) = 0;
  virtual HRESULT get_data(BSTR* data) = 0;
};

// Holds nodes that are appended together: appending the fragment appends
// its children.
class IXMLDOMDocumentFragment : public IXMLDOMNode {};

class IXMLDOMDocument : public IXMLDOMNode {
 public:
  // The top-level element; S_FALSE and null when there is none.
  virtual HRESULT get_documentElement(IXMLDOMElement** element) = 0;
  // New nodes of this document, not yet in its tree.
  virtual HRESULT createElement(BSTR name, IXMLDOMElement** element) = 0;
  virtual HRESULT createDocumentFragment(IXMLDOMDocumentFragment** fragment) = 0;
  virtual HRESULT createTextNode(BSTR data, IXMLDOMText** text) = 0;
  virtual HRESULT createComment(BSTR data, IXMLDOMComment** comment) = 0;
  virtual HRESULT createCDATASection(BSTR data, IXMLDOMCDATASection** section) = 0;
  virtual HRESULT createProcessingInstruction(BSTR target, BSTR data, IXMLDOMProcessingInstruction** pi) = 0;
  // The elements of that name ("*": all) anywhere in the document, in
  // document order.
  virtual HRESULT getElementsByTagName(BSTR name, IXMLDOMNodeList** elements) = 0;
  // The outcome of the last load (always an object, also before any load).
  virtual HRESULT get_parseError(IXMLDOMParseError** error) = 0;
  // Loading is always synchronous; asking for asynchronous loading is
  // accepted and has no effect.
  virtual HRESULT get_async(VARIANT_BOOL* async) = 0;
  virtual HRESULT put_async(VARIANT_BOOL async) = 0;
  // Validation against a schema or DTD is never done; the flags are kept.
  virtual HRESULT get_validateOnParse(VARIANT_BOOL* validate) = 0;
  virtual HRESULT put_validateOnParse(VARIANT_BOOL validate) = 0;
  // Externals are never resolved, whatever this flag says.
  virtual HRESULT get_resolveExternals(VARIANT_BOOL* resolve) = 0;
  virtual HRESULT put_resolveExternals(VARIANT_BOOL resolve) = 0;
  virtual HRESULT get_preserveWhiteSpace(VARIANT_BOOL* preserve) = 0;
  virtual HRESULT put_preserveWhiteSpace(VARIANT_BOOL preserve) = 0;
  // Replaces the document by the one in the file `source` (a VT_BSTR path).
  // `success` (may be null) says whether it loaded; on failure the document
  // is empty, S_FALSE is returned and the parse error tells why.
  virtual HRESULT load(VARIANT source, VARIANT_BOOL* success) = 0;
  // The same for a text.
  virtual HRESULT loadXML(BSTR xml, VARIANT_BOOL* success) = 0;
  // Writes the document's `xml` text, in UTF-8, to the file `destination`
  // (a VT_BSTR path), replacing it.
  virtual HRESULT save(VARIANT destination) = 0;
};

class IXMLDOMDocument2 : public IXMLDOMDocument {
 public:
  // Properties: "SelectionLanguage" ("XPath" only), "ProhibitDTD" (true
  // only); E_INVALIDARG for any other name or value.
  virtual HRESULT setProperty(BSTR name, VARIANT value) = 0;
  virtual HRESULT getProperty(BSTR name, VARIANT* value) = 0;
};

// An HTTP request of the XML library, sent synchronously: open, set header
// lines, send, then read the reply's status and text.  HTTPS certificates
// are always verified (against the system's certificates and the host's
// extra CA file).  Redirects are not followed.
class IXMLHTTPRequest : public IUnknown {
 public:
  // Prepares a request of `method` ("GET" or "POST") to `url` (an http or
  // https address).  `async` must be false (VT_BOOL) or empty; `user` and
  // `password` must be empty.  E_INVALIDARG otherwise.  Opening again
  // forgets the earlier request and its reply.
  virtual HRESULT open(BSTR method, BSTR url, VARIANT async, VARIANT user, VARIANT password) = 0;
  // Adds a header line to the opened request.  E_FAIL before open; E_INVALIDARG
  // for a name or value holding a line break.
  virtual HRESULT setRequestHeader(BSTR header, BSTR value) = 0;
  // Bounds the exchange in milliseconds: the name lookup, the connection,
  // sending and receiving.  Until it is called, or for a bound of 0, the
  // connection is bounded by 60000 ms and the rest by none.  The host may
  // end a long bound sooner (korvex::sim::SetTransportWaitMs).
  virtual HRESULT setTimeouts(LONG resolveTimeout, LONG connectTimeout, LONG sendTimeout, LONG receiveTimeout) = 0;
  // Sends the request with `body` (a VT_BSTR, sent as UTF-8, or empty for
  // none) and waits for the whole reply.  S_OK once a reply has come,
  // whatever its status; a failure code when none came (the address cannot
  // be reached, the certificate is not trusted, a bound passed):
  // 0x800C0005 (not reached) or 0x800C000B (timed out).  E_FAIL before open.
  virtual HRESULT send(VARIANT body) = 0;
  // The reply's HTTP status; E_FAIL while there is no reply.
  virtual HRESULT get_status(LONG* status) = 0;
  // The reply's body read as UTF-8; E_FAIL while there is no reply.
  virtual HRESULT get_responseText(BSTR* text) = 0;
};

namespace Util {
namespace MSXML_XML {
// Makes an empty DOM document.  Returns S_OK with a document the caller
// releases, or a failure code with null.
HRESULT CreateDOMDocument(IXMLDOMDocument2** document);
// Makes an HTTP request object.  Returns S_OK with a request the caller
// releases, or a failure code with null.
HRESULT CreateHttpRequest(IXMLHTTPRequest** request);
}  // namespace MSXML_XML
}  // namespace Util
