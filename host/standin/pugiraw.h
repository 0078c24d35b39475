// Reads of a pugixml tree that make no call into the library.
//
// A pugixml node or attribute handle is one pointer to a record of the
// library's own, and the calls that read the record are not inline: a
// reply's walk makes several of them for every node.  These read the
// records in place, with the layout pugixml 1.13 has in its default
// configuration.  UsePlainReads() checks once per process, on a small
// document that holds every kind of node, that each read gives exactly what
// the library's own call gives; until it has said so, and for good when it
// has not, every read here goes through the library.
//
// Only reads are done in place; every change of a tree goes through the
// library.
#pragma once

#include <bit>
#include <cstdint>
#include <pugixml.hpp>
#include <type_traits>

namespace korvex::standin::pugiraw {

static_assert(sizeof(pugi::xml_node) == sizeof(void*) && std::is_trivially_copyable_v<pugi::xml_node>);
static_assert(sizeof(pugi::xml_attribute) == sizeof(void*) && std::is_trivially_copyable_v<pugi::xml_attribute>);

// The library's records, as far as they are read here.
struct AttributeRecord {
  std::uintptr_t header;
  char* name;
  char* value;
  AttributeRecord* previousCyclic;
  AttributeRecord* next;
};
struct NodeRecord {
  std::uintptr_t header;  // the node's type in its low four bits
  char* name;
  char* value;
  NodeRecord* parent;
  NodeRecord* firstChild;
  NodeRecord* previousCyclic;
  NodeRecord* next;
  AttributeRecord* firstAttribute;
};
inline constexpr std::uintptr_t kTypeMask = 15;

// True once the check has found that the records read as described.
extern bool g_plain;

// Makes the check (once; later calls only answer).  Returns whether the
// reads are made in place.
bool UsePlainReads();

inline NodeRecord* Record(pugi::xml_node n) {
  return static_cast<NodeRecord*>(std::bit_cast<void*>(n));
}
inline AttributeRecord* Record(pugi::xml_attribute a) {
  return static_cast<AttributeRecord*>(std::bit_cast<void*>(a));
}
inline pugi::xml_node Node(NodeRecord* r) {
  return std::bit_cast<pugi::xml_node>(static_cast<void*>(r));
}
inline pugi::xml_attribute Attribute(AttributeRecord* r) {
  return std::bit_cast<pugi::xml_attribute>(static_cast<void*>(r));
}
inline bool Has(pugi::xml_node n) {
  return Record(n) != nullptr;
}
inline bool Has(pugi::xml_attribute a) {
  return Record(a) != nullptr;
}

inline pugi::xml_node_type Type(pugi::xml_node n) {
  if (g_plain) {
    NodeRecord* r = Record(n);
    return r ? static_cast<pugi::xml_node_type>(r->header & kTypeMask) : pugi::node_null;
  }
  return n.type();
}
inline const char* Name(pugi::xml_node n) {
  if (g_plain) {
    NodeRecord* r = Record(n);
    return r && r->name ? r->name : "";
  }
  return n.name();
}
inline const char* Value(pugi::xml_node n) {
  if (g_plain) {
    NodeRecord* r = Record(n);
    return r && r->value ? r->value : "";
  }
  return n.value();
}
inline pugi::xml_node Parent(pugi::xml_node n) {
  if (g_plain) {
    NodeRecord* r = Record(n);
    return Node(r ? r->parent : nullptr);
  }
  return n.parent();
}
inline pugi::xml_node FirstChild(pugi::xml_node n) {
  if (g_plain) {
    NodeRecord* r = Record(n);
    return Node(r ? r->firstChild : nullptr);
  }
  return n.first_child();
}
inline pugi::xml_node NextSibling(pugi::xml_node n) {
  if (g_plain) {
    NodeRecord* r = Record(n);
    return Node(r ? r->next : nullptr);
  }
  return n.next_sibling();
}
inline pugi::xml_attribute FirstAttribute(pugi::xml_node n) {
  if (g_plain) {
    NodeRecord* r = Record(n);
    return Attribute(r ? r->firstAttribute : nullptr);
  }
  return n.first_attribute();
}
inline pugi::xml_attribute NextAttribute(pugi::xml_attribute a) {
  if (g_plain) {
    AttributeRecord* r = Record(a);
    return Attribute(r ? r->next : nullptr);
  }
  return a.next_attribute();
}
inline const char* Name(pugi::xml_attribute a) {
  if (g_plain) {
    AttributeRecord* r = Record(a);
    return r && r->name ? r->name : "";
  }
  return a.name();
}
inline const char* Value(pugi::xml_attribute a) {
  if (g_plain) {
    AttributeRecord* r = Record(a);
    return r && r->value ? r->value : "";
  }
  return a.value();
}

}  // namespace korvex::standin::pugiraw
