// BSTRs, VARIANTs and the UTF conversions behind them.
#include "host/oleauto.h"

#include <cstdlib>
#include <cstring>

#include "host/standin/xmldom_text.h"

namespace korvex::standin {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

// The block of a BSTR of room for `units` units: the byte length, the
// units, the terminator.  The stored length is set by the caller.
BSTR AllocateBstr(std::size_t units) {
  if (units > 0x3FFFFFF0u) return nullptr;
  void* block = std::malloc(sizeof(std::uint32_t) + (units + 1) * sizeof(char16_t));
  if (block == nullptr) return nullptr;
  BSTR text = reinterpret_cast<BSTR>(static_cast<char*>(block) + sizeof(std::uint32_t));
  text[units] = 0;
  return text;
}

void SetByteLength(BSTR text, std::size_t units) {
  std::uint32_t bytes = static_cast<std::uint32_t>(units * sizeof(char16_t));
  std::memcpy(reinterpret_cast<char*>(text) - sizeof(std::uint32_t), &bytes, sizeof bytes);
  text[units] = 0;
}

// The code point of the UTF-8 sequence at `p` (at most `left` bytes) and its
// length; a malformed sequence gives U+FFFD and length 1.
char32_t NextCodePoint(const unsigned char* p, std::size_t left, std::size_t& length) {
  unsigned char c = p[0];
  length = 1;
  if (c < 0x80) return c;
  std::size_t need;
  char32_t cp;
  char32_t min;
  if ((c & 0xE0) == 0xC0) {
    need = 2, cp = c & 0x1F, min = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    need = 3, cp = c & 0x0F, min = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    need = 4, cp = c & 0x07, min = 0x10000;
  } else {
    return kReplacement;
  }
  if (left < need) return kReplacement;
  for (std::size_t i = 1; i < need; ++i) {
    if ((p[i] & 0xC0) != 0x80) return kReplacement;
    cp = (cp << 6) | (p[i] & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kReplacement;
  length = need;
  return cp;
}

}  // namespace

std::size_t DecodeUtf8(const char* text, std::size_t size, char16_t* out) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  std::size_t i = 0, n = 0;
  while (i < size) {
    if (p[i] < 0x80) {
      out[n++] = p[i++];
      continue;
    }
    std::size_t length;
    char32_t cp = NextCodePoint(p + i, size - i, length);
    i += length;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out[n++] = static_cast<char16_t>(0xD800 + (cp >> 10));
      out[n++] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out[n++] = static_cast<char16_t>(cp);
    }
  }
  return n;
}

void AppendUtf8(std::string& out, const char16_t* text, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    char32_t cp = text[i];
    if (cp < 0x80) {
      out += static_cast<char>(cp);
      continue;
    }
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < count && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = kReplacement;
    }
    if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
}

BSTR BstrFromUtf8(const char* text, std::size_t size) {
  BSTR b = AllocateBstr(size);
  if (b == nullptr) return nullptr;
  SetByteLength(b, size ? DecodeUtf8(text, size, b) : 0);
  return b;
}

std::string Utf8FromBstr(BSTR text) {
  std::string out;
  if (text != nullptr) AppendUtf8(out, text, SysStringLen(text));
  return out;
}

bool BstrEqualsUtf8(BSTR bstr, const char* text) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text ? text : "");
  UINT units = SysStringLen(bstr);
  UINT i = 0;
  while (*p) {
    if (*p < 0x80) {
      if (i >= units || bstr[i] != *p) return false;
      ++i, ++p;
      continue;
    }
    std::size_t length;
    char32_t cp = NextCodePoint(p, std::strlen(reinterpret_cast<const char*>(p)), length);
    p += length;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      if (i + 1 >= units || bstr[i] != 0xD800 + (cp >> 10) || bstr[i + 1] != 0xDC00 + (cp & 0x3FF)) return false;
      i += 2;
    } else {
      if (i >= units || bstr[i] != cp) return false;
      ++i;
    }
  }
  return i == units;
}

}  // namespace korvex::standin

using korvex::standin::AllocateBstr;
using korvex::standin::SetByteLength;

extern "C" {

BSTR SysAllocString(const OLECHAR* text) {
  if (text == nullptr) return nullptr;
  std::size_t n = 0;
  while (text[n] != 0) ++n;
  return SysAllocStringLen(text, static_cast<UINT>(n));
}

BSTR SysAllocStringLen(const OLECHAR* text, UINT count) {
  BSTR b = AllocateBstr(count);
  if (b == nullptr) return nullptr;
  if (text != nullptr) std::memcpy(b, text, count * sizeof(OLECHAR));
  SetByteLength(b, count);
  return b;
}

void SysFreeString(BSTR text) {
  if (text != nullptr) std::free(reinterpret_cast<char*>(text) - sizeof(std::uint32_t));
}

UINT SysStringByteLen(BSTR text) {
  if (text == nullptr) return 0;
  std::uint32_t bytes;
  std::memcpy(&bytes, reinterpret_cast<const char*>(text) - sizeof(std::uint32_t), sizeof bytes);
  return bytes;
}

UINT SysStringLen(BSTR text) {
  return SysStringByteLen(text) / sizeof(OLECHAR);
}

HRESULT VarBstrCmp(BSTR left, BSTR right, LCID /*locale*/, ULONG flags) {
  if (flags != 0) return E_INVALIDARG;
  UINT a = SysStringLen(left), b = SysStringLen(right);
  UINT n = a < b ? a : b;
  for (UINT i = 0; i < n; ++i) {
    if (left[i] != right[i]) return left[i] < right[i] ? VARCMP_LT : VARCMP_GT;
  }
  if (a == b) return VARCMP_EQ;
  return a < b ? VARCMP_LT : VARCMP_GT;
}

void VariantInit(VARIANT* value) {
  if (value == nullptr) return;
  std::memset(value, 0, sizeof *value);
  value->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANT* value) {
  if (value == nullptr) return E_INVALIDARG;
  if (value->vt == VT_BSTR) SysFreeString(value->bstrVal);
  VariantInit(value);
  return S_OK;
}

int MultiByteToWideChar(UINT /*codePage*/, DWORD /*flags*/, const char* text, int count, OLECHAR* out, int outCount) {
  if (text == nullptr || outCount < 0) return 0;
  std::size_t size = count < 0 ? std::strlen(text) + 1 : static_cast<std::size_t>(count);
  if (outCount == 0) {
    // Count without writing: decode in pieces into a small buffer.
    char16_t piece[256];
    std::size_t units = 0, done = 0;
    while (done < size) {
      std::size_t take = size - done < 128 ? size - done : 128;
      // Never split a sequence: back off to the start of the last one.
      while (take < size - done && take > 0 && (static_cast<unsigned char>(text[done + take]) & 0xC0) == 0x80) --take;
      if (take == 0) take = size - done < 4 ? size - done : 4;
      units += korvex::standin::DecodeUtf8(text + done, take, piece);
      done += take;
    }
    return static_cast<int>(units);
  }
  if (static_cast<std::size_t>(outCount) >= size) {
    return static_cast<int>(korvex::standin::DecodeUtf8(text, size, out));
  }
  std::u16string all(size, u'\0');
  std::size_t units = korvex::standin::DecodeUtf8(text, size, all.data());
  if (units > static_cast<std::size_t>(outCount)) return 0;
  std::memcpy(out, all.data(), units * sizeof(OLECHAR));
  return static_cast<int>(units);
}

}  // extern "C"
