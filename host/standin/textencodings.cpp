// UtilitiesLib's text encodings: XML entities and URI components.
#include <cstring>
#include <string>

#include "host/utilitieslib.h"

namespace Util {
namespace {

// Escapes text for XML and encodes or decodes URI components, byte by byte. The encoders return
// new text, while the decoder changes its argument in place and leaves malformed escapes as they
// stand.
bool IsUriUnreserved(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  // strchr also finds the terminating null, so a zero byte has to be ruled out first.
  return c != 0 && std::strchr("-_.!~*'()", c) != nullptr;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

TString XMLEncode(const TString& text) {
  const char* s = text.c_str();
  if (std::strpbrk(s, "&<>\"'") == nullptr) return text;
  // One buffer of the final size, wiped before it goes: the text may be a
  // password.
  std::size_t size = 0;
  // Counts the size the second loop will produce: "a<b" needs 1 + 4 + 1 = 6. The two switches must
  // agree.
  for (const char* c = s; *c; ++c) {
    switch (*c) {
      case '&':
        size += 5;
        break;
      case '<':
      case '>':
        size += 4;
        break;
      case '"':
      case '\'':
        size += 6;
        break;
      default:
        ++size;
        break;
    }
  }
  std::string out;
  // Without this, growing the string could leave earlier buffers behind that the wipe below does
  // not reach.
  out.reserve(size);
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
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        out += *s;
        break;
    }
  }
  TString encoded(out.c_str());
  explicit_bzero(out.data(), out.size());
  return encoded;
}

TString EncodeURIComponent(const TString& text, int /*rules*/) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  // The worst case is three characters for each byte.
  out.reserve(static_cast<std::size_t>(text.GetLength()) * 3);
  for (const char* s = text.c_str(); *s; ++s) {
    unsigned char c = static_cast<unsigned char>(*s);
    if (IsUriUnreserved(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return TString(out.c_str());
}

void DecodeURIComponent(TString& text, int /*option*/) {
  const char* s = text.c_str();
  if (std::strchr(s, '%') == nullptr) return;
  std::string out;
  out.reserve(static_cast<std::size_t>(text.GetLength()));
  while (*s) {
    // The second digit is looked at only if the first is valid, so a text ending in "%" or "%4" is
    // not read past its end.
    int high = s[0] == '%' ? HexValue(s[1]) : -1;
    int low = high >= 0 ? HexValue(s[2]) : -1;
    // "%41" gives 4 * 16 + 1 = 65, an "A". "%00" stays as written, since a null would cut the text
    // short at the assignment below.
    if (low >= 0 && (high | low) != 0) {
      out += static_cast<char>(high * 16 + low);
      s += 3;
    } else {
      out += *s++;
    }
  }
  text = out.c_str();
}

}  // namespace Util
