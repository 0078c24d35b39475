/*
 * Decides once per process whether the in-place reads of the header may be used. UsePlainReads()
 * runs Check(), which parses a small document, adds a few nodes through the library and passes the
 * tree to Agrees(). That walks it and compares the record fields with the library's own answers.
 * The result is kept in g_plain, which the inline readers test on each call.
 */
#include "host/standin/pugiraw.h"

#include <cstring>

namespace korvex::standin::pugiraw {

bool g_plain = false;

namespace {

// Neither pointer may be null here; the callers turn a null field into "" first, as the library
// does for a missing text.
bool SameText(const char* plain, const char* library) {
  return plain == library || std::strcmp(plain, library) == 0;
}

// Compares every plain read of `n` and its attributes with the library's
// own, then does the same below it.
bool Agrees(pugi::xml_node n) {
  NodeRecord* r = Record(n);
  if (r == nullptr) return false;
  if (static_cast<pugi::xml_node_type>(r->header & kTypeMask) != n.type()) return false;
  if (!SameText(r->name ? r->name : "", n.name()) || !SameText(r->value ? r->value : "", n.value())) return false;
  if (Node(r->parent) != n.parent() || Node(r->firstChild) != n.first_child() || Node(r->next) != n.next_sibling()) {
    return false;
  }
  if (Attribute(r->firstAttribute) != n.first_attribute()) return false;
  for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
    AttributeRecord* ar = Record(a);
    if (!SameText(ar->name ? ar->name : "", a.name()) || !SameText(ar->value ? ar->value : "", a.value())) {
      return false;
    }
    if (Attribute(ar->next) != a.next_attribute()) return false;
  }
  for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
    if (!Agrees(c)) return false;
  }
  return true;
}

bool Check() {
  static char text[] =
      "<?xml version=\"1.0\"?><!-- note --><?pi data?>"
      "<reply a=\"1\" bb='two'><empty/><text>value<inner x=\"y\"/>tail</text><![CDATA[raw]]>"
      "<more>&lt;&amp;</more></reply>";
  pugi::xml_document doc;
  // With parse_embed_pcdata an element can hold its text in its own value, so element values are
  // compared as well.
  unsigned options = pugi::parse_default | pugi::parse_declaration | pugi::parse_pi | pugi::parse_comments |
                     pugi::parse_fragment | pugi::parse_embed_pcdata;
  if (!doc.load_buffer(text, sizeof text - 1, options, pugi::encoding_utf8)) return false;
  // Nodes and attributes the library makes itself, whose texts it owns.
  pugi::xml_node added = doc.child("reply").append_child("added");
  if (!added || !added.append_attribute("made").set_value("by a call")) return false;
  if (!added.append_child(pugi::node_pcdata).set_value("set")) return false;
  return Agrees(doc);
}

}  // namespace

bool UsePlainReads() {
  // The static initializer runs Check() for the first caller only and sets g_plain as it does so.
  static const bool plain = g_plain = Check();
  return plain;
}

}  // namespace korvex::standin::pugiraw
