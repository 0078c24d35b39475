#include "host/standin/xmlwellformed.h"

#include <cstdint>
#include <cstring>
#include <unordered_set>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace korvex::standin {
namespace {

using Byte = unsigned char;

// Classes of ASCII bytes, for the loops that see every byte of a document.
enum : Byte {
  kText = 1,       // stands in text as it is (not '<', '&' or ']')
  kAttribute = 2,  // stands in an attribute value as it is (not '<', '&' or a quote)
  kNameStart = 4,
  kNameChar = 8,
  kSpace = 16,  // white space: blank, tab, CR, LF
};

struct ByteClasses {
  Byte of[256] = {};
  constexpr ByteClasses() {
    for (int c = 0x20; c < 0x80; ++c) of[c] = kText | kAttribute;
    for (int c : {'\t', '\n', '\r'}) of[c] = kText | kAttribute;
    for (int c : {'<', '&'}) of[c] = 0;
    of[static_cast<int>(']')] = kAttribute;
    for (int c : {'"', '\''}) of[c] = kText;
    for (int c = 'a'; c <= 'z'; ++c) of[c] |= kNameStart | kNameChar;
    for (int c = 'A'; c <= 'Z'; ++c) of[c] |= kNameStart | kNameChar;
    for (int c : {'_', ':'}) of[c] |= kNameStart | kNameChar;
    for (int c = '0'; c <= '9'; ++c) of[c] |= kNameChar;
    for (int c : {'-', '.'}) of[c] |= kNameChar;
    for (int c : {' ', '\t', '\r', '\n'}) of[c] |= kSpace;
  }
};
constexpr ByteClasses kClasses;

bool IsSpace(Byte c) {
  return (kClasses.of[c] & kSpace) != 0;
}

bool IsAsciiNameStart(Byte c) {
  return (kClasses.of[c] & kNameStart) != 0;
}

bool IsAsciiNameChar(Byte c) {
  return (kClasses.of[c] & kNameChar) != 0;
}

bool IsNameStart(char32_t c) {
  if (c < 0x80) return IsAsciiNameStart(static_cast<Byte>(c));
  return (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
         (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) ||
         (c >= 0x2070 && c <= 0x218F) || (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) ||
         (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool IsNameChar(char32_t c) {
  if (c < 0x80) return IsAsciiNameChar(static_cast<Byte>(c));
  return IsNameStart(c) || c == 0xB7 || (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// The loop over runs of text looks at sixteen bytes at a time where the
// processor allows: a mask of the bytes that end the run, whose lowest bit is
// where it ends.
#if defined(__SSE2__)
using Block = __m128i;

inline Block Load(const Byte* p) {
  return _mm_loadu_si128(reinterpret_cast<const Block*>(p));
}
inline Block Is(Block v, char c) {
  return _mm_cmpeq_epi8(v, _mm_set1_epi8(c));
}
inline Block Or(Block a, Block b) {
  return _mm_or_si128(a, b);
}
// The bytes that may end a run of text: '<', '&', ']', every control byte
// (tab, LF and CR included) and every byte of a non-ASCII character (signed,
// those compare below ' ' too).
inline unsigned TextStops(Block v) {
  Block low = _mm_cmplt_epi8(v, _mm_set1_epi8(' '));
  return static_cast<unsigned>(_mm_movemask_epi8(Or(Or(low, Is(v, '<')), Or(Is(v, '&'), Is(v, ']')))));
}
#endif

// The first byte in [p, end) that does not stand in text as it is ('<',
// '&', ']', a control character other than tab, LF and CR, or any byte of a
// non-ASCII character), or `end`.
inline __attribute__((always_inline)) const Byte* SkipPlainText(const Byte* p, const Byte* end) {
  while (true) {
    // Elements that follow each other without text, or with white space
    // between them only, are the common case.
    while (p < end && IsSpace(*p)) ++p;
    if (p == end || *p == '<') return p;
#if defined(__SSE2__)
    unsigned stops = 0;
    while (end - p >= 16 && (stops = TextStops(Load(p))) == 0) p += 16;
    if (stops != 0) {
      p += __builtin_ctz(stops);
      if ((kClasses.of[*p] & kText) != 0) continue;  // a tab, LF or CR
      return p;
    }
#endif
    while (p < end && (kClasses.of[*p] & kText) != 0) ++p;
    return p;
  }
}

// The same for the bytes that stand in an attribute value as they are.
// (Values and names are short: a byte at a time is faster for them.)
inline __attribute__((always_inline)) const Byte* SkipPlainValue(const Byte* p, const Byte* end) {
  while (p < end && (kClasses.of[*p] & kAttribute) != 0) ++p;
  return p;
}

// The same for ASCII name characters.
inline __attribute__((always_inline)) const Byte* SkipAsciiName(const Byte* p, const Byte* end) {
  while (p < end && (kClasses.of[*p] & kNameChar) != 0) ++p;
  return p;
}

// Decodes one UTF-8 sequence at `p` (before `end`): its length, or 0 when it
// is not valid UTF-8 (overlong forms and encoded surrogates included).
std::size_t DecodeOne(const Byte* p, const Byte* end, char32_t& c) {
  Byte b0 = p[0];
  if (b0 < 0x80) {
    c = b0;
    return 1;
  }
  std::size_t left = static_cast<std::size_t>(end - p);
  auto cont = [&](std::size_t i) { return i < left && (p[i] & 0xC0) == 0x80; };
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    if (!cont(1)) return 0;
    c = (char32_t{b0} & 0x1F) << 6 | (p[1] & 0x3F);
    return 2;
  }
  if (b0 >= 0xE0 && b0 <= 0xEF) {
    if (!cont(1) || !cont(2)) return 0;
    if (b0 == 0xE0 && p[1] < 0xA0) return 0;  // overlong
    if (b0 == 0xED && p[1] > 0x9F) return 0;  // a surrogate
    c = (char32_t{b0} & 0x0F) << 12 | (char32_t{p[1]} & 0x3F) << 6 | (p[2] & 0x3F);
    return 3;
  }
  if (b0 >= 0xF0 && b0 <= 0xF4) {
    if (!cont(1) || !cont(2) || !cont(3)) return 0;
    if (b0 == 0xF0 && p[1] < 0x90) return 0;  // overlong
    if (b0 == 0xF4 && p[1] > 0x8F) return 0;  // beyond U+10FFFF
    c = (char32_t{b0} & 0x07) << 18 | (char32_t{p[1]} & 0x3F) << 12 | (char32_t{p[2]} & 0x3F) << 6 | (p[3] & 0x3F);
    return 4;
  }
  return 0;
}

const char kBadUtf8[] = "The text holds a byte sequence that is not valid UTF-8.";
const char kBadChar[] = "The text holds a character that XML does not allow.";
const char kUnexpectedEnd[] = "The document ends before its markup is complete.";
const char kBadDeclaration[] = "The XML declaration is not well-formed.";

class Checker {
 public:
  // The attributes of one element that are compared in turn for a repeat.
  static constexpr std::size_t kFewAttributes = 16;

  Checker(const char* text, std::size_t size)
      : m_begin(reinterpret_cast<const Byte*>(text)), m_p(m_begin), m_end(m_begin + size) {}

  XmlCheckResult Run() {
    if (Left() >= 3 && m_p[0] == 0xEF && m_p[1] == 0xBB && m_p[2] == 0xBF) m_p += 3;
    if (StartsWith("<?xml") && Left() > 5 && IsSpace(m_p[5])) {
      if (!Declaration()) return m_result;
    }
    bool seenRoot = false;
    while (true) {
      SkipSpace();
      if (m_p == m_end) break;
      if (*m_p != '<') {
        const Byte* q = m_p;
        if (!Char(q, m_end)) return m_result;  // a bad character says more than stray text
        return Fail(XmlFault::kTopLevelText, m_p, "Text is not allowed outside the top level element.");
      }
      if (StartsWith("<?")) {
        if (!ProcessingInstruction()) return m_result;
      } else if (StartsWith("<!--")) {
        if (!Comment()) return m_result;
      } else if (StartsWith("<!DOCTYPE")) {
        return Fail(XmlFault::kDoctype, m_p, "A document type declaration (DTD) is not allowed.");
      } else if (StartsWith("<![CDATA[")) {
        return Fail(XmlFault::kTopLevelText, m_p, "Text is not allowed outside the top level element.");
      } else if (Left() < 2) {
        return Fail(XmlFault::kSyntax, m_end, kUnexpectedEnd);
      } else if (m_p[1] != '/' && m_p[1] != '!') {
        if (seenRoot) {
          return Fail(XmlFault::kMultipleRoots, m_p, "Only one top level element is allowed in an XML document.");
        }
        seenRoot = true;
        if (!Element()) return m_result;
      } else {
        return Fail(XmlFault::kSyntax, m_p, "Markup that is not well-formed stands outside the top level element.");
      }
    }
    if (!seenRoot) return Fail(XmlFault::kNoRoot, m_end, "XML document must have a top level element.");
    return m_result;
  }

 private:
  std::size_t Left() const { return static_cast<std::size_t>(m_end - m_p); }
  template <std::size_t N>
  bool StartsWith(const char (&s)[N]) const {
    return Left() >= N - 1 && std::memcmp(m_p, s, N - 1) == 0;
  }
  XmlCheckResult Fail(XmlFault fault, const Byte* at, const char* reason) {
    m_result.fault = fault;
    m_result.offset = static_cast<std::size_t>(at - m_begin);
    m_result.reason = reason;
    return m_result;
  }
  bool Failed(XmlFault fault, const Byte* at, const char* reason) {
    Fail(fault, at, reason);
    return false;
  }
  bool End() { return Failed(XmlFault::kSyntax, m_end, kUnexpectedEnd); }

  void SkipSpace() {
    while (m_p < m_end && IsSpace(*m_p)) ++m_p;
  }
  // Requires at least one white-space character.
  bool Space(const char* reason) {
    if (m_p == m_end) return End();
    if (!IsSpace(*m_p)) return Failed(XmlFault::kSyntax, m_p, reason);
    SkipSpace();
    return true;
  }

  // Steps `q` past the one character at it (before `to`); false, with the
  // fault set, when it is no character XML allows.
  bool Char(const Byte*& q, const Byte* to) {
    Byte b = *q;
    if ((b >= 0x20 && b < 0x80) || b == '\t' || b == '\n' || b == '\r') {
      ++q;
      return true;
    }
    char32_t c;
    std::size_t n = DecodeOne(q, to, c);
    if (n == 0) return Failed(XmlFault::kInvalidCharacter, q, kBadUtf8);
    if (!IsXmlChar(c)) return Failed(XmlFault::kInvalidCharacter, q, kBadChar);
    q += n;
    return true;
  }

  // Checks that [from, to) holds only characters XML allows.
  bool CharsOk(const Byte* from, const Byte* to) {
    for (const Byte* q = from; q < to;) {
      if (!Char(q, to)) return false;
    }
    return true;
  }

  // A name at the current position; `name` receives it.
  bool Name(std::string_view& name, const char* reason) {
    const Byte* start = m_p;
    // Most names are ASCII.
    if (m_p < m_end && IsAsciiNameStart(*m_p)) {
      ++m_p;
      while (m_p < m_end && IsAsciiNameChar(*m_p)) ++m_p;
      if (m_p == m_end || *m_p < 0x80) {
        name = std::string_view(reinterpret_cast<const char*>(start), static_cast<std::size_t>(m_p - start));
        return true;
      }
      m_p = start;
    }
    bool first = true;
    while (m_p < m_end) {
      Byte b = *m_p;
      if (b < 0x80) {
        if (!(first ? IsAsciiNameStart(b) : IsAsciiNameChar(b))) break;
        ++m_p;
      } else {
        char32_t c;
        std::size_t n = DecodeOne(m_p, m_end, c);
        if (n == 0) return Failed(XmlFault::kInvalidCharacter, m_p, kBadUtf8);
        if (!(first ? IsNameStart(c) : IsNameChar(c))) {
          if (!IsXmlChar(c)) return Failed(XmlFault::kInvalidCharacter, m_p, kBadChar);
          break;
        }
        m_p += n;
      }
      first = false;
    }
    if (m_p == start) {
      if (m_p == m_end) return End();
      return Failed(XmlFault::kSyntax, m_p, reason);
    }
    name = std::string_view(reinterpret_cast<const char*>(start), static_cast<std::size_t>(m_p - start));
    return true;
  }

  // A reference after its "&".
  bool Reference() {
    const Byte* amp = m_p;
    ++m_p;
    if (m_p < m_end && *m_p == '#') {
      ++m_p;
      bool hex = m_p < m_end && *m_p == 'x';
      if (hex) ++m_p;
      std::uint32_t value = 0;
      const Byte* digits = m_p;
      for (; m_p < m_end; ++m_p) {
        Byte b = *m_p;
        int d = b >= '0' && b <= '9'                              ? b - '0'
                : hex && ((b | 0x20) >= 'a' && (b | 0x20) <= 'f') ? (b | 0x20) - 'a' + 10
                                                                  : -1;
        if (d < 0) break;
        value = value > 0x10FFFF ? value : value * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
      }
      if (m_p == m_end) return End();
      if (m_p == digits || *m_p != ';') {
        return Failed(XmlFault::kSyntax, amp, "A character reference is not well-formed.");
      }
      if (!IsXmlChar(value)) {
        return Failed(XmlFault::kInvalidCharacter, amp, "A character reference names a character XML does not allow.");
      }
      ++m_p;
      return true;
    }
    std::string_view name;
    if (!Name(name, "An '&' does not begin a reference; write it as &amp;.")) return false;
    if (m_p == m_end) return End();
    if (*m_p != ';') return Failed(XmlFault::kSyntax, amp, "An entity reference does not end with ';'.");
    ++m_p;
    if (name == "lt" || name == "gt" || name == "amp" || name == "apos" || name == "quot") return true;
    return Failed(XmlFault::kUndefinedEntity, amp, "A reference names an entity that is not defined.");
  }

  // Text between markup, up to the next '<' (or the end).
  bool CharData() {
    while (m_p < m_end) {
      m_p = SkipPlainText(m_p, m_end);
      if (m_p == m_end) break;
      Byte b = *m_p;
      if (b == '<') return true;
      if (b == '&') {
        if (!Reference()) return false;
        continue;
      }
      if (b == ']' && Left() >= 3 && m_p[1] == ']' && m_p[2] == '>') {
        return Failed(XmlFault::kSyntax, m_p, "The text ']]>' is not allowed in content.");
      }
      if (!Char(m_p, m_end)) return false;
    }
    return true;
  }

  // A quoted attribute value; after it, the position is past the closing
  // quote.
  bool AttributeValue() {
    if (m_p == m_end) return End();
    Byte quote = *m_p;
    if (quote != '"' && quote != '\'') return Failed(XmlFault::kSyntax, m_p, "An attribute value is not quoted.");
    ++m_p;
    while (true) {
      while (m_p < m_end && (kClasses.of[*m_p] & kAttribute) != 0) ++m_p;
      if (m_p == m_end) return End();
      Byte b = *m_p;
      if (b == quote) {
        ++m_p;
        return true;
      }
      if (b == '<') return Failed(XmlFault::kSyntax, m_p, "The character '<' is not allowed in an attribute value.");
      if (b == '&') {
        if (!Reference()) return false;
        continue;
      }
      if (!Char(m_p, m_end)) return false;
    }
  }

  // S? '=' S?
  bool Equals() {
    SkipSpace();
    if (m_p == m_end) return End();
    if (*m_p != '=') return Failed(XmlFault::kSyntax, m_p, "An attribute name is not followed by '='.");
    ++m_p;
    SkipSpace();
    return true;
  }

  // The text up to `terminator`, checked; the position ends past it.
  bool Until(const char* terminator, const char* unterminated) {
    std::size_t n = std::strlen(terminator);
    const Byte* start = m_p;
    for (const Byte* q = m_p; static_cast<std::size_t>(m_end - q) >= n; ++q) {
      q = static_cast<const Byte*>(std::memchr(q, terminator[0], static_cast<std::size_t>(m_end - q)));
      if (q == nullptr || static_cast<std::size_t>(m_end - q) < n) break;
      if (std::memcmp(q, terminator, n) == 0) {
        if (!CharsOk(start, q)) return false;
        m_p = q + n;
        return true;
      }
    }
    if (!CharsOk(start, m_end)) return false;
    return Failed(XmlFault::kSyntax, m_end, unterminated);
  }

  bool Comment() {
    m_p += 4;  // "<!--"
    const Byte* start = m_p;
    for (const Byte* q = m_p; q + 1 < m_end; ++q) {
      q = static_cast<const Byte*>(std::memchr(q, '-', static_cast<std::size_t>(m_end - q)));
      if (q == nullptr || q + 1 >= m_end) break;
      if (q[1] != '-') continue;
      if (!CharsOk(start, q)) return false;
      if (q + 2 >= m_end) break;
      if (q[2] != '>') return Failed(XmlFault::kSyntax, q, "A comment holds '--', which XML does not allow there.");
      m_p = q + 3;
      return true;
    }
    if (!CharsOk(start, m_end)) return false;
    return Failed(XmlFault::kSyntax, m_end, "A comment is not closed.");
  }

  bool ProcessingInstruction() {
    const Byte* start = m_p;
    m_p += 2;  // "<?"
    std::string_view target;
    if (!Name(target, "A processing instruction has no valid target name.")) return false;
    if (target.size() == 3 && (target[0] | 0x20) == 'x' && (target[1] | 0x20) == 'm' && (target[2] | 0x20) == 'l') {
      return Failed(XmlFault::kSyntax, start, "An XML declaration is allowed only at the start of the document.");
    }
    if (StartsWith("?>")) {
      m_p += 2;
      return true;
    }
    if (!Space("A processing instruction's target is not followed by white space.")) return false;
    return Until("?>", "A processing instruction is not closed.");
  }

  bool Quoted(std::string_view& value) {
    if (m_p == m_end) return End();
    Byte quote = *m_p;
    if (quote != '"' && quote != '\'') return Failed(XmlFault::kSyntax, m_p, "A declaration value is not quoted.");
    const Byte* start = ++m_p;
    while (m_p < m_end && *m_p != quote) ++m_p;
    if (m_p == m_end) return End();
    value = std::string_view(reinterpret_cast<const char*>(start), static_cast<std::size_t>(m_p - start));
    ++m_p;
    return true;
  }

  // "<?xml" S VersionInfo EncodingDecl? SDDecl? S? "?>"
  bool Declaration() {
    const Byte* start = m_p;
    m_p += 5;
    SkipSpace();
    std::string_view name, value;
    if (!Name(name, kBadDeclaration)) return false;
    if (name != "version")
      return Failed(XmlFault::kSyntax, start, "The XML declaration does not begin with a version.");
    if (!Equals() || !Quoted(value)) return false;
    bool versionOk = value.size() > 2 && value[0] == '1' && value[1] == '.';
    for (std::size_t i = 2; versionOk && i < value.size(); ++i) versionOk = value[i] >= '0' && value[i] <= '9';
    if (!versionOk) return Failed(XmlFault::kSyntax, start, "The XML declaration names a version other than 1.x.");
    int stage = 0;  // 0: encoding may follow, 1: standalone may follow, 2: only the end
    while (true) {
      bool spaced = m_p < m_end && IsSpace(*m_p);
      SkipSpace();
      if (StartsWith("?>")) {
        m_p += 2;
        return true;
      }
      if (m_p == m_end) return End();
      if (!spaced || stage == 2) return Failed(XmlFault::kSyntax, m_p, kBadDeclaration);
      if (!Name(name, kBadDeclaration)) return false;
      if (name == "encoding" && stage == 0) {
        if (!Equals() || !Quoted(value)) return false;
        bool encodingOk = !value.empty() && ((value[0] | 0x20) >= 'a' && (value[0] | 0x20) <= 'z');
        for (char c : value) {
          encodingOk = encodingOk && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                                      c == '.' || c == '_' || c == '-');
        }
        if (!encodingOk) return Failed(XmlFault::kSyntax, start, "The XML declaration names no valid encoding.");
        m_result.declaredEncoding = value;
        stage = 1;
      } else if (name == "standalone") {
        if (!Equals() || !Quoted(value)) return false;
        if (value != "yes" && value != "no") return Failed(XmlFault::kSyntax, start, kBadDeclaration);
        stage = 2;
      } else {
        return Failed(XmlFault::kSyntax, start, kBadDeclaration);
      }
    }
  }

  // A start tag at the current position; `empty` says whether it closed
  // itself.
  bool StartTag(std::string_view& name, bool& empty) {
    ++m_p;  // '<'
    if (!Name(name, "A tag does not begin with a valid name.")) return false;
    m_attributes.clear();
    if (!m_attributeSet.empty()) m_attributeSet.clear();
    while (true) {
      bool spaced = m_p < m_end && IsSpace(*m_p);
      SkipSpace();
      if (m_p == m_end) return End();
      if (*m_p == '>') {
        ++m_p;
        empty = false;
        return true;
      }
      if (*m_p == '/') {
        if (Left() < 2) return End();
        if (m_p[1] != '>') return Failed(XmlFault::kSyntax, m_p, "A '/' in a tag is not followed by '>'.");
        m_p += 2;
        empty = true;
        return true;
      }
      if (!spaced) return Failed(XmlFault::kSyntax, m_p, "Attributes must be separated by white space.");
      const Byte* at = m_p;
      std::string_view attribute;
      if (!Name(attribute, "An attribute does not begin with a valid name.")) return false;
      if (!AddAttribute(attribute)) {
        return Failed(XmlFault::kDuplicateAttribute, at, "An attribute appears twice in the same element.");
      }
      if (!Equals() || !AttributeValue()) return false;
    }
  }

  // False when the element already has this attribute.  A few attributes
  // are compared in turn; many go into a set, so that the check stays
  // linear.
  bool AddAttribute(std::string_view name) {
    if (m_attributes.size() < kFewAttributes) {
      for (std::string_view seen : m_attributes) {
        if (seen == name) return false;
      }
      m_attributes.push_back(name);
      return true;
    }
    if (m_attributeSet.empty()) m_attributeSet.insert(m_attributes.begin(), m_attributes.end());
    return m_attributeSet.insert(name).second;
  }

  // Reads on from the current position over content in the shape nearly
  // all of a reply has: text without references, characters beyond ASCII or
  // "]", start tags with ASCII names and at most kFewAttributes attributes
  // whose values hold no reference, quote or character beyond ASCII, and end
  // tags that plainly close the open element.  It accepts only what the full
  // reading (CharData, StartTag and the end tags of Element) accepts, and
  // the same way; it stops, with the position at the start of the text or
  // markup it does not read, at anything else, for the full reading to take
  // on from there, or once `open` is empty.
  void PlainContent(std::vector<std::string_view>& open) {
    const Byte* p = m_p;
    const Byte* const end = m_end;
    while (true) {
      p = SkipPlainText(p, end);
      if (p != end && *p != '<') break;  // a reference, "]", a character beyond ASCII or a fault
      if (end - p < 2) break;
      if (p[1] == '/') {
        std::string_view top = open.back();
        const Byte* q = p + 2;
        std::size_t size = top.size();
        if (static_cast<std::size_t>(end - q) <= size) break;
        if (size <= 8 && end - q >= 8) {
          // Eight bytes at once: the open name lies earlier in the text, so
          // eight bytes can be read there wherever they can be read here.
          std::uint64_t here, there;
          std::memcpy(&here, q, sizeof here);
          std::memcpy(&there, top.data(), sizeof there);
          std::uint64_t mask = size == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * size)) - 1;
          if (((here ^ there) & mask) != 0) break;
        } else {
          std::size_t i = 0;
          while (i < size && q[i] == static_cast<Byte>(top[i])) ++i;
          if (i != size) break;
        }
        q += size;
        // A longer name, or blanks before the '>', are for the full reading.
        if (*q != '>') break;
        p = q + 1;
        open.pop_back();
        if (open.empty()) break;
        continue;
      }
      // A start tag.
      const Byte* q = p + 1;
      if (!IsAsciiNameStart(*q)) break;
      const Byte* name = q;
      q = SkipAsciiName(q + 1, end);
      if (q == end || *q >= 0x80) break;
      std::size_t nameSize = static_cast<std::size_t>(q - name);
      // The attribute names seen so far (left uninitialised beyond `count`).
      const Byte* seenAt[kFewAttributes];
      std::size_t seenSize[kFewAttributes];
      std::size_t count = 0;
      bool closed = false;
      bool empty = false;
      while (true) {
        bool spaced = IsSpace(*q);
        while (q < end && IsSpace(*q)) ++q;
        if (q == end) break;
        Byte b = *q;
        if (b == '>') {
          ++q;
          closed = true;
          break;
        }
        if (b == '/') {
          if (end - q >= 2 && q[1] == '>') {
            q += 2;
            closed = empty = true;
          }
          break;
        }
        if (!spaced || !IsAsciiNameStart(b) || count == kFewAttributes) break;
        const Byte* attribute = q;
        q = SkipAsciiName(q + 1, end);
        if (q == end || *q >= 0x80) break;
        std::size_t size = static_cast<std::size_t>(q - attribute);
        bool repeated = false;
        for (std::size_t k = 0; k < count && !repeated; ++k) {
          repeated = seenSize[k] == size && std::memcmp(seenAt[k], attribute, size) == 0;
        }
        if (repeated) break;
        seenAt[count] = attribute;
        seenSize[count++] = size;
        while (q < end && IsSpace(*q)) ++q;
        if (q == end || *q != '=') break;
        ++q;
        while (q < end && IsSpace(*q)) ++q;
        if (q == end || (*q != '"' && *q != '\'')) break;
        Byte quote = *q++;
        q = SkipPlainValue(q, end);
        if (q == end || *q != quote) break;
        if (++q == end) break;
      }
      if (!closed) break;
      p = q;
      if (!empty) open.emplace_back(reinterpret_cast<const char*>(name), nameSize);
    }
    m_p = p;
  }

  // The top-level element, with all it holds; open elements are kept on a
  // stack of their own.
  bool Element() {
    std::vector<std::string_view> open;
    open.reserve(32);
    std::string_view name;
    bool empty = false;
    if (!StartTag(name, empty)) return false;
    if (empty) return true;
    open.push_back(name);
    while (!open.empty()) {
      PlainContent(open);
      if (open.empty()) break;
      if (!CharData()) return false;
      if (m_p == m_end) {
        return Failed(XmlFault::kSyntax, m_end, "The document ends before all its elements are closed.");
      }
      // At a '<'.
      Byte next = Left() >= 2 ? m_p[1] : 0;
      if (next != '/' && next != '!' && next != '?') {
        if (!StartTag(name, empty)) return false;
        if (!empty) open.push_back(name);
      } else if (next == '/') {
        const Byte* at = m_p;
        m_p += 2;
        std::string_view closing;
        if (!Name(closing, "An end tag does not hold a valid name.")) return false;
        SkipSpace();
        if (m_p == m_end) return End();
        if (*m_p != '>') return Failed(XmlFault::kSyntax, m_p, "An end tag is not closed by '>'.");
        if (closing != open.back()) {
          return Failed(XmlFault::kSyntax, at, "An end tag does not match the start tag of its element.");
        }
        ++m_p;
        open.pop_back();
      } else if (StartsWith("<!--")) {
        if (!Comment()) return false;
      } else if (StartsWith("<![CDATA[")) {
        m_p += 9;
        if (!Until("]]>", "A CDATA section is not closed.")) return false;
      } else if (StartsWith("<?")) {
        if (!ProcessingInstruction()) return false;
      } else {
        return Failed(XmlFault::kSyntax, m_p, "Markup that is not well-formed stands inside an element.");
      }
    }
    return true;
  }

  const Byte* m_begin;
  const Byte* m_p;
  const Byte* m_end;
  XmlCheckResult m_result;
  std::vector<std::string_view> m_attributes;
  std::unordered_set<std::string_view> m_attributeSet;
};

}  // namespace

XmlCheckResult CheckXmlDocument(const char* text, std::size_t size) {
  if (text == nullptr) size = 0;
  static const char kNothing = 0;
  return Checker(text != nullptr ? text : &kNothing, size).Run();
}

}  // namespace korvex::standin
