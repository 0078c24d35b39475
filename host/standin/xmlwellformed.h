// The well-formedness check of XML 1.0 documents that the XML DOM makes
// before it builds a tree, and that the test server makes of every request
// body, so that both refuse exactly what a conforming reader refuses.
//
// A document passes when it is well-formed XML 1.0 in UTF-8 (an optional
// byte-order mark first): every byte sequence valid UTF-8, every character
// one that XML allows (no control character but tab, LF and CR, no
// surrogate, no U+FFFE or U+FFFF), names of XML's name characters, every
// reference a character reference to an allowed character or one of the five
// predefined entities (a document without a DTD declares no other), no
// attribute twice in one element, end tags that match, no "]]>" in text, no
// "--" inside a comment, a declaration only at the very start and with a
// version, exactly one top-level element and nothing but comments,
// processing instructions and white space around it.  A document type
// declaration is refused whole: DTDs are never read.
#pragma once

#include <cstddef>
#include <string_view>

namespace korvex::standin {

enum class XmlFault {
  kNone = 0,
  kSyntax,              // markup that is not well-formed
  kInvalidCharacter,    // a byte sequence that is not UTF-8, or a character XML does not allow
  kUndefinedEntity,     // an entity reference other than the five predefined ones
  kDuplicateAttribute,  // the same attribute twice in one element
  kDoctype,             // a document type declaration
  kNoRoot,              // no top-level element
  kMultipleRoots,       // a second top-level element
  kTopLevelText,        // text outside the top-level element
};

struct XmlCheckResult {
  XmlFault fault = XmlFault::kNone;
  // Where the fault lies: a byte offset into the text checked.
  std::size_t offset = 0;
  // Why, in words that hold nothing of the document itself.
  const char* reason = "";
  // The encoding the declaration names (a part of the text checked), or
  // empty when there is no declaration or it names none.
  std::string_view declaredEncoding;

  bool ok() const { return fault == XmlFault::kNone; }
};

// Checks `size` bytes at `text` (need not end with a zero byte).  Runs in
// time linear in the size (attributes of one element included) and with no
// recursion, whatever the depth of the document.
XmlCheckResult CheckXmlDocument(const char* text, std::size_t size);

// True when the code point is a character XML 1.0 allows in a document.
inline bool IsXmlChar(char32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

}  // namespace korvex::standin
