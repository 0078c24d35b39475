// The XML DOM of host/msxml.h over pugixml.
//
// A document owns one pugi::xml_document; every node object handed out is a
// small wrapper of a pugixml node (or attribute) that holds a reference on
// its document.  Nodes made by the create calls are kept, until they are
// appended somewhere, under a hidden top-level element ("#limbo") that no
// walk of the document ever shows; a fragment is a hidden element of its
// own.  Nothing is ever freed while the document lives, so a node object
// stays valid however the tree changes; only a new load empties the
// document, and the objects of the old content then answer E_FAIL.  Node
// objects come from blocks the document keeps for reuse, and an element's
// object is also the map of its attributes, so a reply's walk allocates
// nothing per call; the walks read pugixml's records in place (pugiraw.h).
//
// A document is parsed with the element's first text kept in the element
// itself (pugixml's embedded PCDATA), which spares a node for nearly every
// element of a reply.  Every walk presents that text as the element's first
// child, a text node like any other.  Before the tree is changed or searched
// with XPath, the document is materialised: each embedded text becomes a
// real text node, and the objects already handed out for embedded texts are
// pointed at them.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <bit>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <new>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "host/msxml.h"
#include "host/sim.h"
#include "host/standin/pugiraw.h"
#include "host/standin/xmldom_text.h"
#include "host/standin/xmlwellformed.h"
#include "host/utilitieslib.h"

// The calls a reply's walk makes for every node: everything they call here
// is inlined into them.
#define KX_HOT __attribute__((flatten))

namespace korvex::standin {
namespace {

std::atomic<int> g_failDomCreations{0};

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kReuseBlocks = false;  // so that the sanitizer sees every use after release
#else
constexpr bool kReuseBlocks = true;
#endif
constexpr std::size_t kBlockSize = 128;

const char kLimboName[] = "#limbo";
const char kFragmentName[] = "#document-fragment";

bool IsXmlSpace(char c) {
  return static_cast<unsigned char>(c) <= ' ' && (c == ' ' || c == '\t' || c == '\r' || c == '\n');
}

// The part of [begin, begin + size) without leading and trailing white space.
void Trim(const char*& begin, std::size_t& size) {
  while (size > 0 && IsXmlSpace(*begin)) ++begin, --size;
  while (size > 0 && IsXmlSpace(begin[size - 1])) --size;
}

// True when the BSTR (`units` long) holds exactly the UTF-8 text `text`;
// ASCII is compared in place.
bool SameName(BSTR name, UINT units, const char* text) {
  for (UINT i = 0; i < units; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80 || name[i] >= 0x80) return BstrEqualsUtf8(name, text);
    if (c == 0 || c != name[i]) return false;
  }
  return text[units] == 0;
}

HRESULT OutBstr(BSTR* out, const char* text, std::size_t size) {
  *out = BstrFromUtf8(text, size);
  return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT OutBstr(BSTR* out, const char* text) {
  return OutBstr(out, text, std::strlen(text));
}

// An ASCII name that an XPath step takes as it is: a letter or '_', then
// letters, digits, '_', '-' and '.'.
bool IsPlainName(const std::string& name) {
  if (name.empty()) return false;
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  if (!letter(name[0])) return false;
  for (char c : name) {
    if (!letter(c) && !(c >= '0' && c <= '9') && c != '-' && c != '.') return false;
  }
  return true;
}

// A plausible XML name: not empty, no markup, quote or blank characters, not
// starting with a digit, '-', '.' or '#'.
bool IsValidName(const std::string& name) {
  if (name.empty()) return false;
  char first = name[0];
  if ((first >= '0' && first <= '9') || first == '-' || first == '.' || first == '#') return false;
  for (char c : name) {
    if (IsXmlSpace(c) || c == '<' || c == '>' || c == '&' || c == '"' || c == '\'' || c == '/' || c == '=' ||
        c == '!' || c == '?') {
      return false;
    }
  }
  return true;
}

struct StringWriter : pugi::xml_writer {
  std::string& out;
  explicit StringWriter(std::string& s) : out(s) {}
  void write(const void* data, std::size_t size) override { out.append(static_cast<const char*>(data), size); }
};

void AppendEscaped(std::string& out, const char* s, bool attribute) {
  for (; *s; ++s) {
    switch (*s) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        if (attribute) {
          out += "&quot;";
          break;
        }
        [[fallthrough]];
      default:
        out += *s;
    }
  }
}

// Where an offset of a text lies: line and position from 1, and the line.
void Locate(const std::string& text, std::ptrdiff_t offset, LONG& line, LONG& position, std::string& lineText) {
  if (offset < 0) offset = 0;
  if (static_cast<std::size_t>(offset) > text.size()) offset = static_cast<std::ptrdiff_t>(text.size());
  std::size_t start = 0;
  line = 1;
  for (std::ptrdiff_t i = 0; i < offset; ++i) {
    if (text[static_cast<std::size_t>(i)] == '\n') {
      ++line;
      start = static_cast<std::size_t>(i) + 1;
    }
  }
  position = 1;
  for (std::size_t i = start; i < static_cast<std::size_t>(offset); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++position;
  }
  std::size_t end = text.find('\n', start);
  lineText = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
  if (!lineText.empty() && lineText.back() == '\r') lineText.pop_back();
  if (lineText.size() > 512) lineText.resize(512);
}

// pugixml's node and attribute handles are one pointer each, but the calls
// that make, test, compare and read them are not inline; these do the same
// in place (pugiraw.h), on the walks that touch every node of a reply.
using pugiraw::Has;
inline pugi::xml_node NoNode() {
  return pugiraw::Node(nullptr);
}
inline pugi::xml_attribute NoAttribute() {
  return pugiraw::Attribute(nullptr);
}
inline bool Same(pugi::xml_node a, pugi::xml_node b) {
  return pugiraw::Record(a) == pugiraw::Record(b);
}

// One node of a document as a wrapper sees it: a pugixml node, or an
// attribute with the element that holds it.
// An embedded text is the element that holds it, with `embedded` set.
struct NodeRef {
  NodeRef() : node(NoNode()), attr(NoAttribute()) {}
  explicit NodeRef(pugi::xml_node n, DOMNodeType t = NODE_INVALID) : node(n), attr(NoAttribute()), type(t) {}
  NodeRef(pugi::xml_node element, pugi::xml_attribute a) : node(element), attr(a) {}

  pugi::xml_node node;
  pugi::xml_attribute attr;
  DOMNodeType type = NODE_INVALID;  // known once the node is wrapped (a node never changes its kind)
  bool embedded = false;
};

NodeRef EmbeddedText(pugi::xml_node element) {
  NodeRef r(element, NODE_TEXT);
  r.embedded = true;
  return r;
}

// True when the element holds an embedded text.
bool HoldsText(pugi::xml_node element) {
  return pugiraw::Value(element)[0] != 0;
}

class Document;
class FoundList;

// What every node object holds, reachable from any of their interfaces.
class NodeCore {
 public:
  NodeCore(Document* document, const NodeRef& ref);
  virtual ~NodeCore();
  NodeCore(const NodeCore&) = delete;
  // True once the document has been loaded anew: the node is gone.
  bool Stale() const;
  NodeCore& operator=(const NodeCore&) = delete;

  Document* m_doc;
  NodeRef m_ref;
  unsigned m_generation;
  ULONG m_refs = 1;
  // The document's list of objects of embedded texts (see Materialize).
  NodeCore* m_prevEmbedded = nullptr;
  NodeCore* m_nextEmbedded = nullptr;
  bool m_linked = false;
};

class ParseErrorObject : public IXMLDOMParseError {
 public:
  LONG code = 0;
  LONG line = 0;
  LONG linepos = 0;
  LONG filepos = 0;
  std::string reason;
  std::string srcText;
  std::string url;

  ULONG AddRef() override { return ++m_refs; }
  ULONG Release() override {
    ULONG r = --m_refs;
    if (r == 0) delete this;
    return r;
  }
  HRESULT get_errorCode(LONG* out) override { return Put(out, code); }
  HRESULT get_url(BSTR* out) override { return out ? OutBstr(out, url.c_str()) : E_POINTER; }
  HRESULT get_reason(BSTR* out) override { return out ? OutBstr(out, reason.c_str()) : E_POINTER; }
  HRESULT get_srcText(BSTR* out) override { return out ? OutBstr(out, srcText.c_str()) : E_POINTER; }
  HRESULT get_line(LONG* out) override { return Put(out, line); }
  HRESULT get_linepos(LONG* out) override { return Put(out, linepos); }
  HRESULT get_filepos(LONG* out) override { return Put(out, filepos); }

 private:
  static HRESULT Put(LONG* out, LONG value) {
    if (out == nullptr) return E_POINTER;
    *out = value;
    return S_OK;
  }
  ULONG m_refs = 1;
};

// Node operations shared by the document and the node objects.  Every
// function takes a valid reference of this document.
class Document final : public IXMLDOMDocument2 {
 public:
  Document() = default;

  // ---- Reference counting and validity ------------------------------
  ULONG AddRef() override { return ++m_refs; }
  ULONG Release() override {
    ULONG r = --m_refs;
    if (r == 0) delete this;
    return r;
  }
  unsigned Generation() const { return m_generation; }

  // Node and list objects come from blocks that the document keeps for
  // reuse while it lives (a reply's walk makes and drops several objects a
  // node); every object holds a reference on the document, so all blocks
  // are back when it goes.
  template <class T, class... Args>
  T* Make(Args&&... args);
  void Recycle(void* block) {
    if (kReuseBlocks) {
      FreeBlock* free = static_cast<FreeBlock*>(block);
      free->next = m_freeBlocks;
      m_freeBlocks = free;
      return;
    }
    ::operator delete(block);
  }
  unsigned Version() const { return m_version; }
  NodeRef Root() { return NodeRef(m_doc); }

  // ---- Embedded texts --------------------------------------------------
  // Turns every embedded text into a real text node, first of its element's
  // children, and points the objects of embedded texts at them; the tree is
  // then pugixml's usual one, ready to be changed or searched.  Returns false
  // when no memory is left; the document then still reads as before (each
  // element holds its text either way) and the next call goes on.
  bool Materialize();
  void Link(NodeCore* core) {
    core->m_nextEmbedded = m_embeddedObjects;
    core->m_prevEmbedded = nullptr;
    if (m_embeddedObjects != nullptr) m_embeddedObjects->m_prevEmbedded = core;
    m_embeddedObjects = core;
    core->m_linked = true;
  }
  void Unlink(NodeCore* core) {
    if (!core->m_linked) return;
    if (core->m_prevEmbedded != nullptr) {
      core->m_prevEmbedded->m_nextEmbedded = core->m_nextEmbedded;
    } else {
      m_embeddedObjects = core->m_nextEmbedded;
    }
    if (core->m_nextEmbedded != nullptr) core->m_nextEmbedded->m_prevEmbedded = core->m_prevEmbedded;
    core->m_prevEmbedded = core->m_nextEmbedded = nullptr;
    core->m_linked = false;
  }
  void UnlinkEmbedded() {
    while (m_embeddedObjects != nullptr) Unlink(m_embeddedObjects);
  }

  // ---- Searches made as far as their callers look --------------------
  void AddPending(FoundList* list);
  void RemovePending(FoundList* list);
  // Has every pending search finish; false when no memory is left.
  bool FinishSearches();
  // Makes the tree ready for a change or an XPath query: pending searches
  // finish and embedded texts become text nodes.  False when no memory is
  // left; nothing has changed for the callers then.
  bool BeforeChange() { return FinishSearches() && Materialize(); }

  // ---- Tree walks (the hidden holders never show) --------------------
  // (While the document has no hidden holder, which is so for every reply
  // only read, none of these walks looks for it.)
  bool IsHidden(pugi::xml_node n) const { return m_hasHolder && Same(n, m_limbo); }
  static bool IsAttribute(const NodeRef& r) {
    return r.type == NODE_ATTRIBUTE || (r.type == NODE_INVALID && Has(r.attr));
  }
  static bool IsFragment(pugi::xml_node n) {
    return pugiraw::Type(n) == pugi::node_element && IsFragmentName(pugiraw::Name(n));
  }
  static bool IsFragmentName(const char* name) { return name[0] == '#' && std::strcmp(name, kFragmentName) == 0; }
  pugi::xml_node SkipForward(pugi::xml_node n) const {
    if (!m_hasHolder) return n;
    while (Has(n) && IsHidden(n)) n = pugiraw::NextSibling(n);
    return n;
  }
  pugi::xml_node SkipBackward(pugi::xml_node n) const {
    if (!m_hasHolder) return n;
    while (n && IsHidden(n)) n = n.previous_sibling();
    return n;
  }
  // A node that hangs in the hidden holder has no parent and no siblings.
  bool IsUnplaced(pugi::xml_node n) const { return m_hasHolder && pugiraw::Parent(n) == m_limbo; }
  // The top of the tree `n` lies in: the document, or the node (a fragment,
  // or a node not yet placed) that hangs in the hidden holder.
  pugi::xml_node TreeOf(pugi::xml_node n) const {
    pugi::xml_node top = n;
    for (pugi::xml_node p = n.parent(); p; p = p.parent()) {
      if (IsHidden(p)) return top;
      top = p;
    }
    return top;
  }

  DOMNodeType TypeOf(const NodeRef& r) const {
    if (r.type != NODE_INVALID) return r.type;
    if (Has(r.attr)) return NODE_ATTRIBUTE;
    switch (pugiraw::Type(r.node)) {
      case pugi::node_document:
        return NODE_DOCUMENT;
      case pugi::node_element:
        // (Fragments live in the hidden holder.)
        return m_hasHolder && IsFragment(r.node) ? NODE_DOCUMENT_FRAGMENT : NODE_ELEMENT;
      case pugi::node_pcdata:
        return NODE_TEXT;
      case pugi::node_cdata:
        return NODE_CDATA_SECTION;
      case pugi::node_comment:
        return NODE_COMMENT;
      case pugi::node_pi:
      case pugi::node_declaration:
        return NODE_PROCESSING_INSTRUCTION;
      case pugi::node_doctype:
        return NODE_DOCUMENT_TYPE;
      default:
        return NODE_INVALID;
    }
  }
  static bool HasChildren(DOMNodeType t) {
    return t == NODE_ELEMENT || t == NODE_DOCUMENT || t == NODE_DOCUMENT_FRAGMENT;
  }

  NodeRef FirstChild(const NodeRef& r) const {
    if (r.embedded || IsAttribute(r)) return {};
    if (TypeOf(r) == NODE_ELEMENT && HoldsText(r.node)) return EmbeddedText(r.node);
    return NodeRef(SkipForward(pugiraw::FirstChild(r.node)));
  }
  NodeRef LastChild(const NodeRef& r) const {
    if (r.embedded || IsAttribute(r)) return {};
    pugi::xml_node last = SkipBackward(r.node.last_child());
    if (!Has(last) && TypeOf(r) == NODE_ELEMENT && HoldsText(r.node)) return EmbeddedText(r.node);
    return NodeRef(last);
  }
  NodeRef NextSibling(const NodeRef& r) const {
    if (r.embedded) return NodeRef(SkipForward(pugiraw::FirstChild(r.node)));
    if (IsAttribute(r) || IsUnplaced(r.node)) return {};
    return NodeRef(SkipForward(pugiraw::NextSibling(r.node)));
  }
  NodeRef PreviousSibling(const NodeRef& r) const {
    if (r.embedded || IsAttribute(r) || IsUnplaced(r.node)) return {};
    pugi::xml_node previous = SkipBackward(r.node.previous_sibling());
    if (!previous) {
      pugi::xml_node p = r.node.parent();
      if (p.type() == pugi::node_element && HoldsText(p)) return EmbeddedText(p);
    }
    return NodeRef(previous);
  }
  NodeRef Parent(const NodeRef& r) const {
    if (r.embedded) return NodeRef(r.node);
    if (IsAttribute(r)) return {};
    pugi::xml_node p = pugiraw::Parent(r.node);
    if (IsHidden(p)) return {};
    return NodeRef(p);
  }

  // The text of a node as `text` gives it.
  void NodeText(const NodeRef& r, const char*& begin, std::size_t& size, std::string& buffer) const {
    if (IsAttribute(r)) {
      begin = pugiraw::Value(r.attr);
    } else if (!HasChildren(TypeOf(r))) {
      begin = pugiraw::Value(r.node);
    } else {
      const char* own = pugiraw::Value(r.node);  // an element's embedded text
      pugi::xml_node first = SkipForward(pugiraw::FirstChild(r.node));
      pugi::xml_node second = Has(first) ? SkipForward(pugiraw::NextSibling(first)) : NoNode();
      pugi::xml_node_type firstType = pugiraw::Type(first);
      if (!Has(first)) {
        begin = own;  // the common case: an element holding one text, or none
      } else if (!*own && !Has(second) && (firstType == pugi::node_pcdata || firstType == pugi::node_cdata)) {
        begin = pugiraw::Value(first);
      } else {
        buffer.reserve(256);  // a document column, say, in one block
        CollectText(r.node, buffer);
        begin = buffer.c_str();
        size = buffer.size();
        if (!m_preserveWhiteSpace) Trim(begin, size);
        return;
      }
    }
    size = std::strlen(begin);
    if (!m_preserveWhiteSpace) Trim(begin, size);
  }

  // Appends the text and CDATA below `root` in document order (an
  // element's embedded text comes before its children), leaving out the
  // hidden holders.  A walk of its own, without recursion.
  void CollectText(pugi::xml_node root, std::string& out) const {
    if (pugiraw::Type(root) == pugi::node_element) out += pugiraw::Value(root);
    const bool atDocument = pugiraw::Type(root) == pugi::node_document;
    pugi::xml_node n = pugiraw::FirstChild(root);
    while (Has(n)) {
      pugi::xml_node below = NoNode();
      if (!(atDocument && IsHidden(n))) {
        pugi::xml_node_type t = pugiraw::Type(n);
        if (t == pugi::node_pcdata || t == pugi::node_cdata || t == pugi::node_element) out += pugiraw::Value(n);
        below = pugiraw::FirstChild(n);
      }
      if (Has(below)) {
        n = below;
        continue;
      }
      // On to the next node after `n`'s subtree.
      while (!Same(n, root) && !Has(pugiraw::NextSibling(n))) n = pugiraw::Parent(n);
      n = Same(n, root) ? NoNode() : pugiraw::NextSibling(n);
    }
  }

  // The elements below `root` named `name` ("*": all), in document order.
  void FindElements(pugi::xml_node root, const std::string& name, std::vector<NodeRef>& out) const {
    struct ElementFinder : pugi::xml_tree_walker {
      const char* name;
      bool all;
      std::vector<NodeRef>* out;
      bool for_each(pugi::xml_node& n) override {
        if (n.type() != pugi::node_element) return true;
        const char* own = n.name();
        if (all ? own[0] != '#' : (own[0] == name[0] && std::strcmp(own, name) == 0)) out->push_back(NodeRef(n));
        return true;
      }
    } finder;
    finder.name = name.c_str();
    finder.all = name == "*";
    finder.out = &out;
    Walk(root, finder);
  }

  // Visits the nodes below `root` in document order, leaving out the hidden
  // holders.  pugixml's own walk keeps a deep document off the stack.
  void Walk(pugi::xml_node root, pugi::xml_tree_walker& walker) const {
    if (root.type() != pugi::node_document) {
      root.traverse(walker);
      return;
    }
    for (pugi::xml_node c = root.first_child(); c; c = c.next_sibling()) {
      if (IsHidden(c)) continue;
      walker.for_each(c);
      c.traverse(walker);
    }
  }

  std::string Serialize(const NodeRef& r) const {
    std::string out;
    StringWriter writer(out);
    if (r.embedded) {
      // Written as pugixml writes a text node.
      pugi::xml_document scratch;
      pugi::xml_node text = scratch.append_child(pugi::node_pcdata);
      if (!text || !text.set_value(r.node.value())) throw std::bad_alloc();
      text.print(writer, "", pugi::format_raw);
      return out;
    }
    if (r.attr) {
      out += r.attr.name();
      out += "=\"";
      AppendEscaped(out, r.attr.value(), true);
      out += '"';
      return out;
    }
    DOMNodeType t = TypeOf(r);
    if (t == NODE_DOCUMENT || t == NODE_DOCUMENT_FRAGMENT) {
      for (pugi::xml_node c = SkipForward(r.node.first_child()); c; c = SkipForward(c.next_sibling())) {
        c.print(writer, "", pugi::format_raw);
      }
      return out;
    }
    r.node.print(writer, "", pugi::format_raw);
    return out;
  }

  // Makes the object that hands `r` out, with a reference for the caller;
  // null for a null reference or when no memory is left.
  IXMLDOMNode* Wrap(const NodeRef& r);

  HRESULT OutNode(const NodeRef& r, IXMLDOMNode** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (!Has(r.node) && !Has(r.attr)) return S_FALSE;
    *out = Wrap(r);
    return *out ? S_OK : E_OUTOFMEMORY;
  }

  // ---- Operations of every node --------------------------------------
  HRESULT NodeName(const NodeRef& r, BSTR* out);
  HRESULT NodeValue(const NodeRef& r, VARIANT* out);
  HRESULT ChildNodes(const NodeRef& r, IXMLDOMNodeList** out);
  HRESULT Attributes(const NodeRef& r, IXMLDOMNamedNodeMap** out);
  HRESULT AppendChild(const NodeRef& r, IXMLDOMNode* child, IXMLDOMNode** out);
  HRESULT Text(const NodeRef& r, BSTR* out) {
    if (out == nullptr) return E_POINTER;
    const char* begin;
    // The common cases first: an attribute, and an element that holds one
    // embedded text or none.
    if (Has(r.attr)) {
      begin = pugiraw::Value(r.attr);
    } else if (r.type == NODE_ELEMENT && !Has(pugiraw::FirstChild(r.node))) {
      begin = pugiraw::Value(r.node);
    } else {
      std::size_t size;
      std::string buffer;
      try {
        NodeText(r, begin, size, buffer);
      } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
      }
      return OutBstr(out, begin, size);
    }
    std::size_t size = std::strlen(begin);
    if (!m_preserveWhiteSpace) Trim(begin, size);
    return OutBstr(out, begin, size);
  }
  HRESULT PutText(const NodeRef& r, BSTR text);
  HRESULT Xml(const NodeRef& r, BSTR* out) {
    if (out == nullptr) return E_POINTER;
    try {
      return OutBstr(out, Serialize(r).c_str());
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
  }
  HRESULT Select(const NodeRef& r, BSTR expression, std::vector<NodeRef>& found);
  HRESULT SelectNodes(const NodeRef& r, BSTR expression, IXMLDOMNodeList** out);
  HRESULT SelectSingleNode(const NodeRef& r, BSTR expression, IXMLDOMNode** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    std::vector<NodeRef> found;
    HRESULT hr = Select(r, expression, found);
    if (FAILED(hr)) return hr;
    return found.empty() ? S_FALSE : OutNode(found.front(), out);
  }
  HRESULT ElementsByTagName(const NodeRef& r, BSTR name, IXMLDOMNodeList** out);
  HRESULT SetValue(const NodeRef& r, const std::string& value) {
    if (!BeforeChange()) return E_OUTOFMEMORY;
    pugi::xml_attribute attr = r.attr;
    pugi::xml_node node = r.node;
    bool ok = attr ? attr.set_value(value.c_str()) : node.set_value(value.c_str());
    if (!ok) return E_OUTOFMEMORY;
    ++m_version;
    return S_OK;
  }

  // ---- IXMLDOMNode, for the document itself --------------------------
  HRESULT get_nodeName(BSTR* name) override { return NodeName(Root(), name); }
  HRESULT get_nodeValue(VARIANT* value) override { return NodeValue(Root(), value); }
  HRESULT get_nodeType(DOMNodeType* type) override {
    if (type == nullptr) return E_POINTER;
    *type = NODE_DOCUMENT;
    return S_OK;
  }
  HRESULT get_parentNode(IXMLDOMNode** parent) override { return OutNode({}, parent); }
  HRESULT get_childNodes(IXMLDOMNodeList** children) override { return ChildNodes(Root(), children); }
  HRESULT get_firstChild(IXMLDOMNode** child) override { return OutNode(FirstChild(Root()), child); }
  HRESULT get_lastChild(IXMLDOMNode** child) override { return OutNode(LastChild(Root()), child); }
  HRESULT get_previousSibling(IXMLDOMNode** sibling) override { return OutNode({}, sibling); }
  HRESULT get_nextSibling(IXMLDOMNode** sibling) override { return OutNode({}, sibling); }
  HRESULT get_attributes(IXMLDOMNamedNodeMap** attributes) override { return Attributes(Root(), attributes); }
  HRESULT appendChild(IXMLDOMNode* child, IXMLDOMNode** out) override { return AppendChild(Root(), child, out); }
  HRESULT hasChildNodes(VARIANT_BOOL* has) override {
    if (has == nullptr) return E_POINTER;
    *has = FirstChild(Root()).node ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  HRESULT get_ownerDocument(IXMLDOMDocument** document) override {
    if (document == nullptr) return E_POINTER;
    *document = nullptr;
    return S_FALSE;
  }
  HRESULT get_text(BSTR* text) override { return Text(Root(), text); }
  HRESULT put_text(BSTR text) override { return PutText(Root(), text); }
  HRESULT get_xml(BSTR* xml) override { return Xml(Root(), xml); }
  HRESULT selectNodes(BSTR expression, IXMLDOMNodeList** nodes) override {
    return SelectNodes(Root(), expression, nodes);
  }
  HRESULT selectSingleNode(BSTR expression, IXMLDOMNode** node) override {
    return SelectSingleNode(Root(), expression, node);
  }

  // ---- IXMLDOMDocument -----------------------------------------------
  HRESULT get_documentElement(IXMLDOMElement** element) override;
  HRESULT createElement(BSTR name, IXMLDOMElement** element) override;
  HRESULT createDocumentFragment(IXMLDOMDocumentFragment** fragment) override;
  HRESULT createTextNode(BSTR data, IXMLDOMText** text) override;
  HRESULT createComment(BSTR data, IXMLDOMComment** comment) override;
  HRESULT createCDATASection(BSTR data, IXMLDOMCDATASection** section) override;
  HRESULT createProcessingInstruction(BSTR target, BSTR data, IXMLDOMProcessingInstruction** pi) override;
  HRESULT getElementsByTagName(BSTR name, IXMLDOMNodeList** elements) override {
    return ElementsByTagName(Root(), name, elements);
  }
  HRESULT get_parseError(IXMLDOMParseError** error) override;
  HRESULT get_async(VARIANT_BOOL* v) override { return GetFlag(v, m_async); }
  HRESULT put_async(VARIANT_BOOL v) override { return PutFlag(v, m_async); }
  HRESULT get_validateOnParse(VARIANT_BOOL* v) override { return GetFlag(v, m_validateOnParse); }
  HRESULT put_validateOnParse(VARIANT_BOOL v) override { return PutFlag(v, m_validateOnParse); }
  HRESULT get_resolveExternals(VARIANT_BOOL* v) override { return GetFlag(v, m_resolveExternals); }
  HRESULT put_resolveExternals(VARIANT_BOOL v) override { return PutFlag(v, m_resolveExternals); }
  HRESULT get_preserveWhiteSpace(VARIANT_BOOL* v) override { return GetFlag(v, m_preserveWhiteSpace); }
  HRESULT put_preserveWhiteSpace(VARIANT_BOOL v) override { return PutFlag(v, m_preserveWhiteSpace); }
  HRESULT load(VARIANT source, VARIANT_BOOL* success) override;
  HRESULT loadXML(BSTR xml, VARIANT_BOOL* success) override;
  HRESULT save(VARIANT destination) override;

  // ---- IXMLDOMDocument2 ----------------------------------------------
  HRESULT setProperty(BSTR name, VARIANT value) override;
  HRESULT getProperty(BSTR name, VARIANT* value) override;

 private:
  ~Document() override {
    while (m_freeBlocks != nullptr) {
      FreeBlock* next = m_freeBlocks->next;
      ::operator delete(m_freeBlocks);
      m_freeBlocks = next;
    }
  }

  static HRESULT GetFlag(VARIANT_BOOL* out, bool flag) {
    if (out == nullptr) return E_POINTER;
    *out = flag ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  static HRESULT PutFlag(VARIANT_BOOL v, bool& flag) {
    flag = v != VARIANT_FALSE;
    return S_OK;
  }

  // Parses `buffer` (a block of pugixml's allocator, handed over) as the
  // new content, once it has passed the well-formedness check; `fromFile`
  // says whether its bytes came from a file (which may be UTF-16 and names
  // its own encoding) or from a text.  On failure the document is empty and
  // the parse error tells why and where.
  bool Parse(char* buffer, std::size_t size, bool fromFile, const std::string& url);
  // Empties the document and records a failed load: `text` (may be null)
  // is the text checked, for the line and position of `offset`.  Returns
  // false.
  bool Fail(LONG code, const std::string& reason, const std::string& url, const char* text, std::size_t size,
            std::size_t offset);
  void Empty() {
    UnlinkEmbedded();
    while (m_pendingSearches != nullptr) RemovePending(m_pendingSearches);  // stale from now on
    m_mayEmbed = false;
    m_doc.reset();
    m_limbo = pugi::xml_node();
    m_hasHolder = false;
    ++m_generation;
    ++m_version;
  }
  void SetError(LONG code, const std::string& reason, const std::string& url) {
    m_error = ParseErrorObject();
    m_error.code = code;
    m_error.reason = reason;
    m_error.url = url;
  }
  // A new node of `type` in the hidden holder; null when no memory is left.
  pugi::xml_node NewUnplaced(pugi::xml_node_type type) {
    if (!BeforeChange() || !EnsureHolder()) return pugi::xml_node();
    ++m_version;
    return m_limbo.append_child(type);
  }
  bool EnsureHolder() {
    if (!m_hasHolder) {
      pugi::xml_node holder = m_doc.append_child(pugi::node_element);
      if (!holder) return false;
      if (!holder.set_name(kLimboName)) {
        m_doc.remove_child(holder);
        return false;
      }
      m_limbo = holder;
      m_hasHolder = true;
    }
    return true;
  }
  template <class I>
  HRESULT CreateCharacterNode(pugi::xml_node_type type, BSTR data, I** out);

  ULONG m_refs = 1;
  pugi::xml_document m_doc;
  pugi::xml_node m_limbo;
  bool m_hasHolder = false;
  bool m_mayEmbed = false;                // elements may hold embedded texts
  NodeCore* m_embeddedObjects = nullptr;  // the objects of embedded texts
  FoundList* m_pendingSearches = nullptr;
  unsigned m_generation = 1;  // bumped when the content is replaced
  unsigned m_version = 1;     // bumped by every change of the tree
  bool m_async = true;
  bool m_validateOnParse = true;
  bool m_resolveExternals = false;
  bool m_preserveWhiteSpace = false;
  ParseErrorObject m_error;
  struct FreeBlock {
    FreeBlock* next;
  };
  FreeBlock* m_freeBlocks = nullptr;
};

NodeCore::NodeCore(Document* document, const NodeRef& ref)
    : m_doc(document), m_ref(ref), m_generation(document->Generation()) {
  m_doc->AddRef();
  if (m_ref.embedded) m_doc->Link(this);
}

NodeCore::~NodeCore() {
  m_doc->Unlink(this);
}

bool NodeCore::Stale() const {
  return m_generation != m_doc->Generation();
}

// The IXMLDOMNode part of every node object over interface I.
template <class I>
class NodeObject : public I, public NodeCore {
 public:
  NodeObject(Document* document, const NodeRef& ref) : NodeCore(document, ref) {}

  ULONG AddRef() override { return ++m_refs; }
  KX_HOT ULONG Release() override {
    ULONG r = --m_refs;
    if (r == 0) {
      Document* document = m_doc;
      void* block = dynamic_cast<void*>(this);
      this->~NodeObject();
      document->Recycle(block);
      document->Release();
    }
    return r;
  }

  KX_HOT HRESULT get_nodeName(BSTR* name) override {
    if (Stale()) return E_FAIL;
    return m_doc->NodeName(m_ref, name);
  }
  HRESULT get_nodeValue(VARIANT* value) override {
    if (Stale()) return E_FAIL;
    return m_doc->NodeValue(m_ref, value);
  }
  HRESULT get_nodeType(DOMNodeType* type) override {
    if (Stale()) return E_FAIL;
    if (type == nullptr) return E_POINTER;
    *type = m_doc->TypeOf(m_ref);
    return S_OK;
  }
  HRESULT get_parentNode(IXMLDOMNode** parent) override {
    if (Stale()) return E_FAIL;
    return m_doc->OutNode(m_doc->Parent(m_ref), parent);
  }
  HRESULT get_childNodes(IXMLDOMNodeList** children) override {
    if (Stale()) return E_FAIL;
    return m_doc->ChildNodes(m_ref, children);
  }
  HRESULT get_firstChild(IXMLDOMNode** child) override {
    if (Stale()) return E_FAIL;
    return m_doc->OutNode(m_doc->FirstChild(m_ref), child);
  }
  HRESULT get_lastChild(IXMLDOMNode** child) override {
    if (Stale()) return E_FAIL;
    return m_doc->OutNode(m_doc->LastChild(m_ref), child);
  }
  HRESULT get_previousSibling(IXMLDOMNode** sibling) override {
    if (Stale()) return E_FAIL;
    return m_doc->OutNode(m_doc->PreviousSibling(m_ref), sibling);
  }
  HRESULT get_nextSibling(IXMLDOMNode** sibling) override {
    if (Stale()) return E_FAIL;
    return m_doc->OutNode(m_doc->NextSibling(m_ref), sibling);
  }
  KX_HOT HRESULT get_attributes(IXMLDOMNamedNodeMap** attributes) override {
    if (Stale()) return E_FAIL;
    return m_doc->Attributes(m_ref, attributes);
  }
  HRESULT appendChild(IXMLDOMNode* child, IXMLDOMNode** out) override {
    if (Stale()) return E_FAIL;
    return m_doc->AppendChild(m_ref, child, out);
  }
  HRESULT hasChildNodes(VARIANT_BOOL* has) override {
    if (Stale()) return E_FAIL;
    if (has == nullptr) return E_POINTER;
    *has = m_doc->FirstChild(m_ref).node ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  HRESULT get_ownerDocument(IXMLDOMDocument** document) override {
    if (document == nullptr) return E_POINTER;
    m_doc->AddRef();
    *document = m_doc;
    return S_OK;
  }
  KX_HOT HRESULT get_text(BSTR* text) override {
    if (Stale()) return E_FAIL;
    return m_doc->Text(m_ref, text);
  }
  HRESULT put_text(BSTR text) override {
    if (Stale()) return E_FAIL;
    return m_doc->PutText(m_ref, text);
  }
  HRESULT get_xml(BSTR* xml) override {
    if (Stale()) return E_FAIL;
    return m_doc->Xml(m_ref, xml);
  }
  HRESULT selectNodes(BSTR expression, IXMLDOMNodeList** nodes) override {
    if (Stale()) return E_FAIL;
    return m_doc->SelectNodes(m_ref, expression, nodes);
  }
  HRESULT selectSingleNode(BSTR expression, IXMLDOMNode** node) override {
    if (Stale()) return E_FAIL;
    return m_doc->SelectSingleNode(m_ref, expression, node);
  }
};

// An element, which is also the map of its attributes: the map is a view of
// the element that needs no object of its own, and it shares the element's
// references.
class ElementObject final : public NodeObject<IXMLDOMElement>, public IXMLDOMNamedNodeMap {
 public:
  using NodeObject::NodeObject;

  ULONG AddRef() override { return NodeObject::AddRef(); }
  ULONG Release() override { return NodeObject::Release(); }

  KX_HOT HRESULT get_attributes(IXMLDOMNamedNodeMap** attributes) override {
    if (Stale()) return E_FAIL;
    if (attributes == nullptr) return E_POINTER;
    AddRef();
    *attributes = this;
    return S_OK;
  }

  HRESULT get_tagName(BSTR* name) override { return get_nodeName(name); }
  HRESULT getAttribute(BSTR name, VARIANT* value) override {
    if (Stale()) return E_FAIL;
    if (value == nullptr) return E_POINTER;
    VariantInit(value);
    value->vt = VT_NULL;
    pugi::xml_attribute a = m_ref.node.attribute(Utf8FromBstr(name).c_str());
    if (!a) return S_FALSE;
    value->bstrVal = BstrFromUtf8(a.value(), std::strlen(a.value()));
    if (value->bstrVal == nullptr) return E_OUTOFMEMORY;
    value->vt = VT_BSTR;
    return S_OK;
  }
  HRESULT setAttribute(BSTR name, VARIANT value) override {
    if (Stale()) return E_FAIL;
    std::string n = Utf8FromBstr(name);
    if (!IsValidName(n) || value.vt != VT_BSTR) return E_INVALIDARG;
    pugi::xml_attribute a = m_ref.node.attribute(n.c_str());
    if (!a) a = m_ref.node.append_attribute(n.c_str());
    if (!a) return E_OUTOFMEMORY;
    return m_doc->SetValue(NodeRef(m_ref.node, a), Utf8FromBstr(value.bstrVal));
  }
  HRESULT getElementsByTagName(BSTR name, IXMLDOMNodeList** elements) override {
    if (Stale()) return E_FAIL;
    return m_doc->ElementsByTagName(m_ref, name, elements);
  }

  // ---- IXMLDOMNamedNodeMap ---------------------------------------------
  KX_HOT HRESULT getNamedItem(BSTR name, IXMLDOMNode** attribute) override {
    if (attribute == nullptr) return E_POINTER;
    *attribute = nullptr;
    if (Stale()) return E_FAIL;
    UINT units = SysStringLen(name);
    pugi::xml_node element = m_ref.node;
    for (pugi::xml_attribute a = pugiraw::FirstAttribute(element); Has(a); a = pugiraw::NextAttribute(a)) {
      if (SameName(name, units, pugiraw::Name(a))) return m_doc->OutNode(NodeRef(element, a), attribute);
    }
    return S_FALSE;
  }
  HRESULT get_item(LONG index, IXMLDOMNode** attribute) override {
    if (attribute == nullptr) return E_POINTER;
    *attribute = nullptr;
    if (Stale()) return E_FAIL;
    LONG i = 0;
    pugi::xml_node element = m_ref.node;
    for (pugi::xml_attribute a = pugiraw::FirstAttribute(element); Has(a); a = pugiraw::NextAttribute(a), ++i) {
      if (i == index) return m_doc->OutNode(NodeRef(element, a), attribute);
    }
    return S_FALSE;
  }
  HRESULT get_length(LONG* length) override {
    if (length == nullptr) return E_POINTER;
    if (Stale()) return E_FAIL;
    LONG n = 0;
    for (pugi::xml_attribute a = pugiraw::FirstAttribute(m_ref.node); Has(a); a = pugiraw::NextAttribute(a)) ++n;
    *length = n;
    return S_OK;
  }
};

class AttributeObject final : public NodeObject<IXMLDOMAttribute> {
 public:
  using NodeObject::NodeObject;

  HRESULT get_name(BSTR* name) override { return get_nodeName(name); }
  HRESULT get_value(VARIANT* value) override { return get_nodeValue(value); }
  HRESULT put_value(VARIANT value) override {
    if (Stale()) return E_FAIL;
    if (value.vt != VT_BSTR) return E_INVALIDARG;
    return m_doc->SetValue(m_ref, Utf8FromBstr(value.bstrVal));
  }
};

template <class I>
class CharacterDataObject final : public NodeObject<I> {
 public:
  using NodeObject<I>::NodeObject;

  HRESULT get_data(BSTR* data) override {
    if (this->Stale()) return E_FAIL;
    if (data == nullptr) return E_POINTER;
    const char* v = this->m_ref.node.value();
    return OutBstr(data, v, std::strlen(v));
  }
  HRESULT put_data(BSTR data) override {
    if (this->Stale()) return E_FAIL;
    return this->m_doc->SetValue(this->m_ref, Utf8FromBstr(data));
  }
  HRESULT get_length(LONG* length) override {
    if (this->Stale()) return E_FAIL;
    if (length == nullptr) return E_POINTER;
    const char* v = this->m_ref.node.value();
    std::size_t size = std::strlen(v);
    std::u16string units(size, u'\0');
    *length = static_cast<LONG>(DecodeUtf8(v, size, units.data()));
    return S_OK;
  }
};

class ProcessingInstructionObject final : public NodeObject<IXMLDOMProcessingInstruction> {
 public:
  using NodeObject::NodeObject;

  HRESULT get_target(BSTR* target) override { return get_nodeName(target); }
  HRESULT get_data(BSTR* data) override {
    if (Stale()) return E_FAIL;
    if (data == nullptr) return E_POINTER;
    VARIANT v;
    HRESULT hr = m_doc->NodeValue(m_ref, &v);
    if (FAILED(hr)) return hr;
    *data = v.bstrVal;
    return S_OK;
  }
};

class FragmentObject final : public NodeObject<IXMLDOMDocumentFragment> {
 public:
  using NodeObject::NodeObject;
};

IXMLDOMNode* Document::Wrap(const NodeRef& r) {
  NodeRef typed = r;
  typed.type = TypeOf(r);
  switch (typed.type) {
    case NODE_ELEMENT:
      return Make<ElementObject>(typed);
    case NODE_ATTRIBUTE:
      return Make<AttributeObject>(typed);
    case NODE_TEXT:
      return Make<CharacterDataObject<IXMLDOMText>>(typed);
    case NODE_CDATA_SECTION:
      return Make<CharacterDataObject<IXMLDOMCDATASection>>(typed);
    case NODE_COMMENT:
      return Make<CharacterDataObject<IXMLDOMComment>>(typed);
    case NODE_PROCESSING_INSTRUCTION:
      return Make<ProcessingInstructionObject>(typed);
    case NODE_DOCUMENT_FRAGMENT:
      return Make<FragmentObject>(typed);
    case NODE_DOCUMENT:
      AddRef();
      return this;
    default:
      return nullptr;
  }
}

// The children of a node; follows changes of the tree.  Walking it in order
// costs one step per item.
class ChildList final : public IXMLDOMNodeList {
 public:
  ChildList(Document* document, const NodeRef& parent)
      : m_doc(document), m_parent(parent), m_generation(document->Generation()) {
    m_doc->AddRef();
  }
  ULONG AddRef() override { return ++m_refs; }
  KX_HOT ULONG Release() override {
    ULONG r = --m_refs;
    if (r == 0) {
      Document* document = m_doc;
      this->~ChildList();
      document->Recycle(this);
      document->Release();
    }
    return r;
  }
  KX_HOT HRESULT get_item(LONG index, IXMLDOMNode** node) override {
    if (node == nullptr) return E_POINTER;
    *node = nullptr;
    if (m_generation != m_doc->Generation()) return E_FAIL;
    return m_doc->OutNode(At(index), node);
  }
  KX_HOT HRESULT get_length(LONG* length) override {
    if (length == nullptr) return E_POINTER;
    if (m_generation != m_doc->Generation()) return E_FAIL;
    Refresh();
    if (m_length < 0) {
      LONG n = 0;
      for (NodeRef c = m_doc->FirstChild(m_parent); Has(c.node); c = m_doc->NextSibling(c)) ++n;
      m_length = n;
    }
    *length = m_length;
    return S_OK;
  }
  HRESULT nextNode(IXMLDOMNode** node) override {
    HRESULT hr = get_item(m_next, node);
    if (hr == S_OK) ++m_next;
    return hr;
  }
  HRESULT reset() override {
    m_next = 0;
    return S_OK;
  }

 private:
  ~ChildList() override = default;
  void Refresh() {
    if (m_version != m_doc->Version()) {
      m_version = m_doc->Version();
      m_length = -1;
      m_cursorIndex = -1;
    }
  }
  NodeRef At(LONG index) {
    Refresh();
    if (index < 0) return {};
    if (m_cursorIndex < 0 || index < m_cursorIndex) {
      m_cursor = m_doc->FirstChild(m_parent);
      m_cursorIndex = 0;
    }
    while (Has(m_cursor.node) && m_cursorIndex < index) {
      m_cursor = m_doc->NextSibling(m_cursor);
      ++m_cursorIndex;
    }
    if (!Has(m_cursor.node)) {
      m_cursorIndex = -1;
      return {};
    }
    return m_cursor;
  }

  ULONG m_refs = 1;
  Document* m_doc;
  NodeRef m_parent;
  unsigned m_generation;
  unsigned m_version = 0;
  LONG m_length = -1;
  LONG m_cursorIndex = -1;
  NodeRef m_cursor;
  LONG m_next = 0;
};

// The nodes a search found.  A search by tag name is made only as far as
// its callers look (the first item of a long document costs a few steps);
// the document has it finish before its tree changes, so that the list
// still holds the nodes found when it was made.
class FoundList final : public IXMLDOMNodeList {
 public:
  FoundList(Document* document, std::vector<NodeRef> nodes)
      : m_doc(document), m_nodes(std::move(nodes)), m_generation(document->Generation()) {
    m_doc->AddRef();
  }
  // The elements named `name` ("*": all) below `root`, in a tree without
  // hidden holders.
  FoundList(Document* document, pugi::xml_node root, std::string name)
      : m_doc(document), m_generation(document->Generation()), m_root(root), m_name(std::move(name)) {
    m_doc->AddRef();
    m_cursor = pugiraw::FirstChild(m_root);
    m_all = m_name == "*";
    if (Has(m_cursor)) m_doc->AddPending(this);
  }
  ULONG AddRef() override { return ++m_refs; }
  ULONG Release() override {
    ULONG r = --m_refs;
    if (r == 0) {
      Document* document = m_doc;
      document->RemovePending(this);
      this->~FoundList();
      document->Recycle(this);
      document->Release();
    }
    return r;
  }
  HRESULT get_item(LONG index, IXMLDOMNode** node) override {
    if (node == nullptr) return E_POINTER;
    *node = nullptr;
    if (m_generation != m_doc->Generation()) return E_FAIL;
    if (index < 0) return S_FALSE;
    if (static_cast<std::size_t>(index) >= m_nodes.size() && m_pending &&
        !Search(static_cast<std::size_t>(index) + 1)) {
      return E_OUTOFMEMORY;
    }
    if (static_cast<std::size_t>(index) >= m_nodes.size()) return S_FALSE;
    return m_doc->OutNode(m_nodes[static_cast<std::size_t>(index)], node);
  }
  HRESULT get_length(LONG* length) override {
    if (length == nullptr) return E_POINTER;
    if (m_generation != m_doc->Generation()) return E_FAIL;
    if (!Finish()) return E_OUTOFMEMORY;
    *length = static_cast<LONG>(m_nodes.size());
    return S_OK;
  }
  HRESULT nextNode(IXMLDOMNode** node) override {
    HRESULT hr = get_item(m_next, node);
    if (hr == S_OK) ++m_next;
    return hr;
  }
  HRESULT reset() override {
    m_next = 0;
    return S_OK;
  }

  // Finds all that the search has left; false when no memory is left.
  bool Finish() {
    if (!m_pending) return true;
    try {
      // pugixml's XPath step is the fastest full search; the list is made
      // anew, in the same order.
      pugi::xpath_query query(("descendant::" + m_name).c_str());
      pugi::xpath_node_set set = query.evaluate_node_set(pugi::xpath_node(m_root));
      set.sort();
      std::vector<NodeRef> all;
      all.reserve(set.size());
      for (const pugi::xpath_node& n : set) all.push_back(NodeRef(n.node()));
      m_nodes.swap(all);
      Done();
      return true;
    } catch (const pugi::xpath_exception&) {
      return Search(static_cast<std::size_t>(-1));
    } catch (const std::bad_alloc&) {
      return false;
    }
  }
  // The list's part in the document's list of pending searches.
  FoundList* m_prevPending = nullptr;
  FoundList* m_nextPending = nullptr;
  bool m_pending = false;

 private:
  ~FoundList() override = default;
  // Walks on until the list holds `count` nodes or the search is done;
  // false when no memory is left.
  bool Search(std::size_t count) {
    try {
      while (Has(m_cursor) && m_nodes.size() < count) {
        pugi::xml_node n = m_cursor;
        if (pugiraw::Type(n) == pugi::node_element && (m_all || std::strcmp(pugiraw::Name(n), m_name.c_str()) == 0)) {
          m_nodes.push_back(NodeRef(n));
        }
        pugi::xml_node next = pugiraw::FirstChild(n);
        for (pugi::xml_node up = n; !Has(next) && !Same(up, m_root); up = pugiraw::Parent(up)) {
          next = pugiraw::NextSibling(up);
        }
        m_cursor = next;
      }
    } catch (const std::bad_alloc&) {
      return false;
    }
    if (!Has(m_cursor)) Done();
    return true;
  }
  void Done() {
    m_doc->RemovePending(this);
    m_cursor = NoNode();
  }

  ULONG m_refs = 1;
  Document* m_doc;
  std::vector<NodeRef> m_nodes;
  unsigned m_generation;
  LONG m_next = 0;
  pugi::xml_node m_root = NoNode();
  pugi::xml_node m_cursor = NoNode();  // the next node the search looks at
  std::string m_name;
  bool m_all = false;
};

template <class T, class... Args>
T* Document::Make(Args&&... args) {
  static_assert(sizeof(T) <= kBlockSize, "the object does not fit a block");
  void* block = m_freeBlocks;
  if (block != nullptr) {
    m_freeBlocks = m_freeBlocks->next;
  } else {
    block = ::operator new(kBlockSize, std::nothrow);
    if (block == nullptr) return nullptr;
  }
  return new (block) T(this, std::forward<Args>(args)...);
}

// ---- Document: node operations --------------------------------------------

HRESULT Document::NodeName(const NodeRef& r, BSTR* out) {
  if (out == nullptr) return E_POINTER;
  if (IsAttribute(r)) return OutBstr(out, pugiraw::Name(r.attr));
  switch (TypeOf(r)) {
    case NODE_ELEMENT:
      return OutBstr(out, pugiraw::Name(r.node));
    case NODE_TEXT:
      return OutBstr(out, "#text");
    case NODE_CDATA_SECTION:
      return OutBstr(out, "#cdata-section");
    case NODE_COMMENT:
      return OutBstr(out, "#comment");
    case NODE_DOCUMENT:
      return OutBstr(out, "#document");
    case NODE_DOCUMENT_FRAGMENT:
      return OutBstr(out, kFragmentName);
    case NODE_PROCESSING_INSTRUCTION:
      return OutBstr(out, r.node.type() == pugi::node_declaration ? "xml" : r.node.name());
    default:
      return E_FAIL;
  }
}

HRESULT Document::NodeValue(const NodeRef& r, VARIANT* out) {
  if (out == nullptr) return E_POINTER;
  VariantInit(out);
  out->vt = VT_NULL;
  std::string text;
  if (Has(r.attr)) {
    text = r.attr.value();
  } else if (HasChildren(TypeOf(r))) {
    return S_OK;
  } else if (r.node.type() == pugi::node_declaration) {
    // The pseudo-attributes as they would be written.
    for (pugi::xml_attribute a = r.node.first_attribute(); a; a = a.next_attribute()) {
      if (!text.empty()) text += ' ';
      text += a.name();
      text += "=\"";
      AppendEscaped(text, a.value(), true);
      text += '"';
    }
  } else {
    text = r.node.value();
  }
  out->bstrVal = BstrFromUtf8(text);
  if (out->bstrVal == nullptr) return E_OUTOFMEMORY;
  out->vt = VT_BSTR;
  return S_OK;
}

HRESULT Document::ChildNodes(const NodeRef& r, IXMLDOMNodeList** out) {
  if (out == nullptr) return E_POINTER;
  *out = Make<ChildList>(r);
  return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT Document::Attributes(const NodeRef& /*r*/, IXMLDOMNamedNodeMap** out) {
  // An element's object is its own map (ElementObject); nothing else has one.
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  return S_FALSE;
}

HRESULT Document::AppendChild(const NodeRef& r, IXMLDOMNode* child, IXMLDOMNode** out) {
  if (out != nullptr) *out = nullptr;
  if (child == nullptr) return E_INVALIDARG;
  if (child == static_cast<IXMLDOMNode*>(this)) return E_FAIL;  // a document is no one's child
  NodeCore* core = dynamic_cast<NodeCore*>(child);
  if (core == nullptr || core->m_doc != this || core->m_generation != m_generation) return E_INVALIDARG;
  if (!BeforeChange()) return E_OUTOFMEMORY;
  // Every append that would not leave a tree is refused, as the DOM
  // refuses it, before anything moves.
  DOMNodeType parentType = TypeOf(r);
  if (!HasChildren(parentType)) return E_FAIL;
  DOMNodeType childType = TypeOf(core->m_ref);
  if (childType == NODE_ATTRIBUTE || childType == NODE_DOCUMENT) return E_FAIL;
  pugi::xml_node parent = r.node;
  pugi::xml_node moved = core->m_ref.node;
  // A node never goes below itself; a fragment never into itself or below
  // one of its children.
  for (pugi::xml_node p = parent; p; p = p.parent()) {
    if (p == moved) return E_FAIL;
  }
  std::vector<pugi::xml_node> nodes;
  if (childType == NODE_DOCUMENT_FRAGMENT) {
    for (pugi::xml_node c = moved.first_child(); c; c = c.next_sibling()) nodes.push_back(c);
  } else {
    nodes.push_back(moved);
  }
  if (parentType == NODE_DOCUMENT) {
    // The document holds one element and, around it, only comments and
    // processing instructions.
    int elements = 0;
    for (NodeRef c = FirstChild(r); c.node; c = NextSibling(c)) {
      if (c.node.type() == pugi::node_element && c.node != moved) ++elements;
    }
    for (pugi::xml_node n : nodes) {
      if (n.type() == pugi::node_element) ++elements;
      if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) return E_FAIL;
    }
    if (elements > 1) return E_FAIL;
  }
  for (pugi::xml_node n : nodes) {
    if (!parent.append_move(n)) return E_OUTOFMEMORY;
  }
  ++m_version;
  if (out != nullptr) {
    child->AddRef();
    *out = child;
  }
  return S_OK;
}

HRESULT Document::PutText(const NodeRef& r, BSTR text) {
  std::string value = Utf8FromBstr(text);
  DOMNodeType t = TypeOf(r);
  if (t == NODE_DOCUMENT) return E_FAIL;
  if (!HasChildren(t)) return SetValue(r, value);
  if (!BeforeChange()) return E_OUTOFMEMORY;
  // The old children go to the hidden holder, so that objects still handed
  // out for them stay valid.
  pugi::xml_node node = r.node;
  if (node.first_child() && !EnsureHolder()) return E_OUTOFMEMORY;
  while (pugi::xml_node c = node.first_child()) {
    if (!m_limbo.append_move(c)) return E_FAIL;
  }
  ++m_version;
  if (value.empty()) return S_OK;
  pugi::xml_node textNode = node.append_child(pugi::node_pcdata);
  if (!textNode || !textNode.set_value(value.c_str())) return E_OUTOFMEMORY;
  return S_OK;
}

bool Document::Materialize() {
  if (!m_mayEmbed) return true;
  bool done = true;
  for (pugi::xml_node n = m_doc.first_child(); n;) {
    if (n.type() == pugi::node_element && HoldsText(n)) {
      pugi::xml_node text = n.prepend_child(pugi::node_pcdata);
      if (!text || !text.set_value(n.value())) {
        if (text) n.remove_child(text);
        done = false;
        break;
      }
      n.text().set("");  // empties the element's own value
    }
    pugi::xml_node next = n.first_child();
    for (pugi::xml_node up = n; !next && up && up != m_doc; up = up.parent()) next = up.next_sibling();
    n = next;
  }
  // The objects of the texts moved out: the text is now the first child.
  for (NodeCore* core = m_embeddedObjects; core != nullptr;) {
    NodeCore* next = core->m_nextEmbedded;
    if (!HoldsText(core->m_ref.node)) {
      Unlink(core);
      core->m_ref = NodeRef(core->m_ref.node.first_child(), NODE_TEXT);
    }
    core = next;
  }
  ++m_version;
  if (done) m_mayEmbed = false;
  return done;
}

HRESULT Document::Select(const NodeRef& r, BSTR expression, std::vector<NodeRef>& found) {
  // pugixml's XPath knows no embedded texts.
  if (!BeforeChange()) return E_OUTOFMEMORY;
  std::string query = Utf8FromBstr(expression);
  try {
    pugi::xpath_query compiled(query.c_str());
    pugi::xpath_node context = r.attr ? pugi::xpath_node(r.attr, r.node) : pugi::xpath_node(r.node);
    pugi::xpath_node_set set = compiled.evaluate_node_set(context);
    set.sort();
    // pugixml sees one tree, the hidden holder and what hangs in it
    // included; a search finds only nodes of the tree its context node is
    // in: the document's, or that of a node not yet placed.
    pugi::xml_node tree = m_hasHolder ? TreeOf(r.node) : pugi::xml_node();
    for (const pugi::xpath_node& n : set) {
      pugi::xml_node owner = n.attribute() ? n.parent() : n.node();
      if (m_hasHolder && (IsHidden(owner) || TreeOf(owner) != tree)) continue;
      found.push_back(NodeRef(owner, n.attribute()));
    }
    return S_OK;
  } catch (const pugi::xpath_exception&) {
    KX_MESSAGE(Util::Ops::kLevelWarning, Util::Ops::kEventGeneral)
    ("XML DOM: bad XPath expression \"%s\".", query.c_str());
    return E_FAIL;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT Document::SelectNodes(const NodeRef& r, BSTR expression, IXMLDOMNodeList** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  std::vector<NodeRef> found;
  HRESULT hr = Select(r, expression, found);
  if (FAILED(hr)) return hr;
  *out = Make<FoundList>(std::move(found));
  return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT Document::ElementsByTagName(const NodeRef& r, BSTR name, IXMLDOMNodeList** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  try {
    std::string wanted = Utf8FromBstr(name);
    // A name an XPath step can spell, in a tree without hidden holders
    // (whose names would match "*"), is searched as far as the caller looks.
    if (!m_hasHolder && (wanted == "*" || IsPlainName(wanted))) {
      *out = Make<FoundList>(r.node, std::move(wanted));
    } else {
      std::vector<NodeRef> found;
      FindElements(r.node, wanted, found);
      *out = Make<FoundList>(std::move(found));
    }
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return *out ? S_OK : E_OUTOFMEMORY;
}

void Document::AddPending(FoundList* list) {
  list->m_nextPending = m_pendingSearches;
  list->m_prevPending = nullptr;
  if (m_pendingSearches != nullptr) m_pendingSearches->m_prevPending = list;
  m_pendingSearches = list;
  list->m_pending = true;
}

void Document::RemovePending(FoundList* list) {
  if (!list->m_pending) return;
  if (list->m_prevPending != nullptr) {
    list->m_prevPending->m_nextPending = list->m_nextPending;
  } else {
    m_pendingSearches = list->m_nextPending;
  }
  if (list->m_nextPending != nullptr) list->m_nextPending->m_prevPending = list->m_prevPending;
  list->m_prevPending = list->m_nextPending = nullptr;
  list->m_pending = false;
}

bool Document::FinishSearches() {
  while (m_pendingSearches != nullptr) {
    if (!m_pendingSearches->Finish()) return false;
  }
  return true;
}

// ---- Document: its own operations -------------------------------------------

HRESULT Document::get_documentElement(IXMLDOMElement** element) {
  if (element == nullptr) return E_POINTER;
  *element = nullptr;
  for (NodeRef c = FirstChild(Root()); c.node; c = NextSibling(c)) {
    if (c.node.type() == pugi::node_element) {
      *element = Make<ElementObject>(c);
      return *element ? S_OK : E_OUTOFMEMORY;
    }
  }
  return S_FALSE;
}

HRESULT Document::createElement(BSTR name, IXMLDOMElement** element) {
  if (element == nullptr) return E_POINTER;
  *element = nullptr;
  std::string n = Utf8FromBstr(name);
  if (!IsValidName(n)) return E_INVALIDARG;
  pugi::xml_node node = NewUnplaced(pugi::node_element);
  if (!node || !node.set_name(n.c_str())) return E_OUTOFMEMORY;
  *element = Make<ElementObject>(NodeRef(node));
  return *element ? S_OK : E_OUTOFMEMORY;
}

HRESULT Document::createDocumentFragment(IXMLDOMDocumentFragment** fragment) {
  if (fragment == nullptr) return E_POINTER;
  *fragment = nullptr;
  pugi::xml_node node = NewUnplaced(pugi::node_element);
  if (!node || !node.set_name(kFragmentName)) return E_OUTOFMEMORY;
  *fragment = Make<FragmentObject>(NodeRef(node));
  return *fragment ? S_OK : E_OUTOFMEMORY;
}

template <class I>
HRESULT Document::CreateCharacterNode(pugi::xml_node_type type, BSTR data, I** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  pugi::xml_node node = NewUnplaced(type);
  if (!node || !node.set_value(Utf8FromBstr(data).c_str())) return E_OUTOFMEMORY;
  *out = Make<CharacterDataObject<I>>(NodeRef(node));
  return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT Document::createTextNode(BSTR data, IXMLDOMText** text) {
  return CreateCharacterNode(pugi::node_pcdata, data, text);
}

HRESULT Document::createComment(BSTR data, IXMLDOMComment** comment) {
  if (Utf8FromBstr(data).find("--") != std::string::npos) return E_INVALIDARG;
  return CreateCharacterNode(pugi::node_comment, data, comment);
}

HRESULT Document::createCDATASection(BSTR data, IXMLDOMCDATASection** section) {
  return CreateCharacterNode(pugi::node_cdata, data, section);
}

HRESULT Document::createProcessingInstruction(BSTR target, BSTR data, IXMLDOMProcessingInstruction** pi) {
  if (pi == nullptr) return E_POINTER;
  *pi = nullptr;
  std::string t = Utf8FromBstr(target);
  std::string d = Utf8FromBstr(data);
  if (!IsValidName(t) || d.find("?>") != std::string::npos) return E_INVALIDARG;
  pugi::xml_node node = NewUnplaced(pugi::node_pi);
  if (!node || !node.set_name(t.c_str()) || !node.set_value(d.c_str())) return E_OUTOFMEMORY;
  *pi = Make<ProcessingInstructionObject>(NodeRef(node));
  return *pi ? S_OK : E_OUTOFMEMORY;
}

HRESULT Document::get_parseError(IXMLDOMParseError** error) {
  if (error == nullptr) return E_POINTER;
  ParseErrorObject* copy = new (std::nothrow) ParseErrorObject();
  if (copy == nullptr) return E_OUTOFMEMORY;
  copy->code = m_error.code;
  copy->line = m_error.line;
  copy->linepos = m_error.linepos;
  copy->filepos = m_error.filepos;
  copy->reason = m_error.reason;
  copy->srcText = m_error.srcText;
  copy->url = m_error.url;
  *error = copy;
  return S_OK;
}

namespace {

LONG CodeOfFault(XmlFault fault) {
  switch (fault) {
    case XmlFault::kDoctype:
      return static_cast<LONG>(kXmlErrorDtdProhibited);
    case XmlFault::kNoRoot:
      return static_cast<LONG>(kXmlErrorNoRoot);
    case XmlFault::kMultipleRoots:
      return static_cast<LONG>(kXmlErrorMultipleRoots);
    case XmlFault::kTopLevelText:
      return static_cast<LONG>(kXmlErrorTopLevelText);
    default:
      return static_cast<LONG>(kXmlErrorSyntax);
  }
}

bool SameNoCase(std::string_view a, const char* b) {
  std::size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// Converts UTF-16 units (in the byte order `bigEndian` says) to UTF-8 into a
// block of pugixml's allocator.  Returns null when no memory is left; a lone
// surrogate stops the conversion, with `bad` set and `size` the bytes
// converted before it.
char* Utf8OfUtf16(const char* bytes, std::size_t count, bool bigEndian, std::size_t& size, bool& bad) {
  char* out = static_cast<char*>(pugi::get_memory_allocation_function()(count * 3 + 1));
  if (out == nullptr) return nullptr;
  auto unit = [&](std::size_t i) -> char16_t {
    unsigned char a = static_cast<unsigned char>(bytes[2 * i]);
    unsigned char b = static_cast<unsigned char>(bytes[2 * i + 1]);
    return static_cast<char16_t>(bigEndian ? (a << 8 | b) : (b << 8 | a));
  };
  std::size_t o = 0;
  bad = false;
  for (std::size_t i = 0; i < count; ++i) {
    char32_t c = unit(i);
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < count && unit(i + 1) >= 0xDC00 && unit(i + 1) <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (unit(i + 1) - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      bad = true;
      break;
    }
    if (c < 0x80) {
      out[o++] = static_cast<char>(c);
    } else if (c < 0x800) {
      out[o++] = static_cast<char>(0xC0 | (c >> 6));
      out[o++] = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out[o++] = static_cast<char>(0xE0 | (c >> 12));
      out[o++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out[o++] = static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out[o++] = static_cast<char>(0xF0 | (c >> 18));
      out[o++] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out[o++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out[o++] = static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  size = o;
  return out;
}

}  // namespace

bool Document::Fail(LONG code, const std::string& reason, const std::string& url, const char* text, std::size_t size,
                    std::size_t offset) {
  Empty();
  SetError(code, reason, url);
  m_error.filepos = static_cast<LONG>(offset);
  if (text != nullptr) {
    Locate(std::string(text, size), static_cast<std::ptrdiff_t>(offset), m_error.line, m_error.linepos,
           m_error.srcText);
  }
  return false;
}

bool Document::Parse(char* buffer, std::size_t size, bool fromFile, const std::string& url) {
  Empty();
  struct Owned {
    char* p;
    ~Owned() {
      if (p != nullptr) pugi::get_memory_deallocation_function()(p);
    }
  } owned{buffer};

  // A file in UTF-16 (known by its byte-order mark) is read as the same
  // text in UTF-8; every other file must be UTF-8.
  bool utf16 = false;
  if (fromFile && size >= 2 &&
      ((buffer[0] == '\xFF' && buffer[1] == '\xFE') || (buffer[0] == '\xFE' && buffer[1] == '\xFF'))) {
    bool bad = false;
    std::size_t converted = 0;
    char* text = Utf8OfUtf16(buffer + 2, (size - 2) / 2, buffer[0] == '\xFE', converted, bad);
    if (text == nullptr) return Fail(E_OUTOFMEMORY, "Not enough memory to load the document.", url, nullptr, 0, 0);
    pugi::get_memory_deallocation_function()(owned.p);
    owned.p = buffer = text;
    if (bad || size % 2 != 0) {
      return Fail(static_cast<LONG>(kXmlErrorSyntax), "The text holds a character that XML does not allow.", url,
                  buffer, converted, converted);
    }
    size = converted;
    utf16 = true;
  }

  XmlCheckResult check = CheckXmlDocument(buffer, size);
  if (!check.ok()) return Fail(CodeOfFault(check.fault), check.reason, url, buffer, size, check.offset);
  if (fromFile && !check.declaredEncoding.empty() && !SameNoCase(check.declaredEncoding, utf16 ? "UTF-16" : "UTF-8")) {
    return Fail(static_cast<LONG>(kXmlErrorSyntax), "The document's encoding is not supported.", url, buffer, size, 0);
  }

  unsigned options = pugi::parse_default | pugi::parse_declaration | pugi::parse_pi | pugi::parse_comments |
                     pugi::parse_fragment | pugi::parse_embed_pcdata;
  if (m_preserveWhiteSpace) options |= pugi::parse_ws_pcdata;
  owned.p = nullptr;  // the document owns the buffer from here on
  pugi::xml_parse_result result = m_doc.load_buffer_inplace_own(buffer, size, options, pugi::encoding_utf8);
  if (result.status == pugi::status_out_of_memory) {
    return Fail(E_OUTOFMEMORY, "Not enough memory to load the document.", url, nullptr, 0, 0);
  }
  if (!result) {
    // The check above lets through only what pugixml reads; this is a
    // safeguard, and the text parsed in place can no longer be shown.
    return Fail(static_cast<LONG>(kXmlErrorSyntax),
                std::string("The document is not well-formed XML: ") + result.description() + ".", url, nullptr, 0,
                static_cast<std::size_t>(result.offset < 0 ? 0 : result.offset));
  }
  // White space around the top-level element, kept as text when white
  // space is preserved, is no node of the document.
  for (pugi::xml_node c = m_doc.first_child(); c;) {
    pugi::xml_node next = c.next_sibling();
    if (c.type() == pugi::node_pcdata) m_doc.remove_child(c);
    c = next;
  }
  m_error = ParseErrorObject();
  m_mayEmbed = true;
  return true;
}

HRESULT Document::load(VARIANT source, VARIANT_BOOL* success) {
  if (success != nullptr) *success = VARIANT_FALSE;
  if (source.vt != VT_BSTR) return E_INVALIDARG;
  std::string path = Utf8FromBstr(source.bstrVal);
  Empty();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    bool missing = fd < 0 && (errno == ENOENT || errno == ENOTDIR);
    if (fd >= 0) ::close(fd);
    SetError(static_cast<LONG>(missing ? kXmlErrorObjectNotFound : kXmlErrorReadFailed),
             missing ? "The system cannot locate the object specified." : "The file could not be read.", path);
    return S_FALSE;
  }
  std::size_t size = static_cast<std::size_t>(st.st_size);
  char* buffer = static_cast<char*>(pugi::get_memory_allocation_function()(size ? size : 1));
  if (buffer == nullptr) {
    ::close(fd);
    SetError(E_OUTOFMEMORY, "Not enough memory to load the document.", path);
    return S_FALSE;
  }
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = ::read(fd, buffer + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (done != size) {
    pugi::get_memory_deallocation_function()(buffer);
    SetError(static_cast<LONG>(kXmlErrorReadFailed), "The file could not be read.", path);
    return S_FALSE;
  }
  if (!Parse(buffer, size, true, path)) return S_FALSE;
  if (success != nullptr) *success = VARIANT_TRUE;
  return S_OK;
}

HRESULT Document::loadXML(BSTR xml, VARIANT_BOOL* success) {
  if (success != nullptr) *success = VARIANT_FALSE;
  std::string text;
  try {
    // A lone surrogate is no character: the text is refused, as a file
    // holding its UTF-8 form would be.
    UINT units = SysStringLen(xml);
    for (UINT i = 0; i < units; ++i) {
      char16_t u = xml[i];
      bool high = u >= 0xD800 && u <= 0xDBFF;
      if (high && i + 1 < units && xml[i + 1] >= 0xDC00 && xml[i + 1] <= 0xDFFF) {
        ++i;
      } else if (high || (u >= 0xDC00 && u <= 0xDFFF)) {
        AppendUtf8(text, xml, i);
        Fail(static_cast<LONG>(kXmlErrorSyntax), "The text holds a character that XML does not allow.", "", text.data(),
             text.size(), text.size());
        return S_FALSE;
      }
    }
    text = Utf8FromBstr(xml);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  char* buffer = static_cast<char*>(pugi::get_memory_allocation_function()(text.size() ? text.size() : 1));
  if (buffer == nullptr) return E_OUTOFMEMORY;
  std::memcpy(buffer, text.data(), text.size());
  // The text is UTF-16, so an encoding named in its declaration does not
  // apply.
  if (!Parse(buffer, text.size(), false, "")) return S_FALSE;
  if (success != nullptr) *success = VARIANT_TRUE;
  return S_OK;
}

HRESULT Document::save(VARIANT destination) {
  if (destination.vt != VT_BSTR) return E_INVALIDARG;
  std::string path = Utf8FromBstr(destination.bstrVal);
  std::string text;
  try {
    text = Serialize(Root());
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    KX_MESSAGE(Util::Ops::kLevelError, Util::Ops::kEventGeneral)("XML DOM: cannot write %s.", path.c_str());
    return E_FAIL;
  }
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  ok = std::fclose(f) == 0 && ok;
  if (!ok) {
    KX_MESSAGE(Util::Ops::kLevelError, Util::Ops::kEventGeneral)("XML DOM: writing %s failed.", path.c_str());
    return E_FAIL;
  }
  return S_OK;
}

HRESULT Document::setProperty(BSTR name, VARIANT value) {
  if (BstrEqualsUtf8(name, "SelectionLanguage")) {
    return value.vt == VT_BSTR && BstrEqualsUtf8(value.bstrVal, "XPath") ? S_OK : E_INVALIDARG;
  }
  if (BstrEqualsUtf8(name, "ProhibitDTD")) {
    return value.vt == VT_BOOL && value.boolVal != VARIANT_FALSE ? S_OK : E_INVALIDARG;
  }
  return E_INVALIDARG;
}

HRESULT Document::getProperty(BSTR name, VARIANT* value) {
  if (value == nullptr) return E_POINTER;
  VariantInit(value);
  if (BstrEqualsUtf8(name, "SelectionLanguage")) {
    value->bstrVal = BstrFromUtf8("XPath", 5);
    if (value->bstrVal == nullptr) return E_OUTOFMEMORY;
    value->vt = VT_BSTR;
    return S_OK;
  }
  if (BstrEqualsUtf8(name, "ProhibitDTD")) {
    value->vt = VT_BOOL;
    value->boolVal = VARIANT_TRUE;
    return S_OK;
  }
  return E_INVALIDARG;
}

}  // namespace
}  // namespace korvex::standin

namespace Util {
namespace MSXML_XML {

HRESULT CreateDOMDocument(IXMLDOMDocument2** document) {
  if (document == nullptr) return E_POINTER;
  *document = nullptr;
  int pending = korvex::standin::g_failDomCreations.load();
  while (pending > 0 && !korvex::standin::g_failDomCreations.compare_exchange_weak(pending, pending - 1)) {
  }
  if (pending > 0) {
    KX_MESSAGE(Ops::kLevelError, Ops::kEventGeneral)("XML DOM: the document could not be made.");
    return static_cast<HRESULT>(0x80040154);  // the class is not registered
  }
  korvex::standin::pugiraw::UsePlainReads();
  *document = new (std::nothrow) korvex::standin::Document();
  return *document ? S_OK : E_OUTOFMEMORY;
}

}  // namespace MSXML_XML
}  // namespace Util

namespace korvex::sim {
void FailNextDomCreation(int count) {
  standin::g_failDomCreations.store(count < 0 ? 0 : count);
}
}  // namespace korvex::sim
