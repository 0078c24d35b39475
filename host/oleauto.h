// The platform's automation texts and values as the module and the XML DOM
// call them: BSTR allocation, the VARIANT that carries a value of one of a
// few kinds, locale comparison of BSTRs, and the narrow-to-UTF-16 conversion
// that makes a BSTR from a text of the ANSI code page (UTF-8 here).
//
// A BSTR points at the first UTF-16 unit of a block that stores the text's
// length in bytes in the four bytes before it and ends with a 16-bit zero.
// A null BSTR counts as the empty text everywhere.
#pragma once

#include <cstdint>

#include "host/platform.h"

typedef DWORD LCID;
typedef unsigned short VARTYPE;

#define LOCALE_USER_DEFAULT ((LCID)0x0400)

// Results of VarBstrCmp.
#define VARCMP_LT 0
#define VARCMP_EQ 1
#define VARCMP_GT 2
#define VARCMP_NULL 3

// The kinds of value a VARIANT holds (the few the host uses).
enum VARENUM : VARTYPE {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_BSTR = 8,
  VT_BOOL = 11,
  VT_UI4 = 19,
};

struct VARIANT {
  VARTYPE vt;
  WORD wReserved1;
  WORD wReserved2;
  WORD wReserved3;
  union {
    LONG lVal;
    ULONG ulVal;
    short iVal;
    VARIANT_BOOL boolVal;
    BSTR bstrVal;
  };
};

extern "C" {

// A new BSTR holding a copy of `text` (up to its terminator); null for a
// null `text` or when no memory is left.
BSTR SysAllocString(const OLECHAR* text);
// A new BSTR of `count` units copied from `text`, or left uninitialised
// (but terminated) when `text` is null.  Null when no memory is left.
BSTR SysAllocStringLen(const OLECHAR* text, UINT count);
// Frees a BSTR made by the calls above; null is ignored.
void SysFreeString(BSTR text);

}  // extern "C"

// Length in bytes (0 for null), read from before the text.
inline UINT SysStringByteLen(BSTR text) {
  if (text == nullptr) return 0;
  std::uint32_t bytes;
  __builtin_memcpy(&bytes, reinterpret_cast<const char*>(text) - sizeof bytes, sizeof bytes);
  return bytes;
}
// Length in UTF-16 units (0 for null).
inline UINT SysStringLen(BSTR text) {
  return SysStringByteLen(text) / sizeof(OLECHAR);
}

extern "C" {

// Compares two BSTRs under `locale` (the stand-in has one locale: the texts
// are ordered by their UTF-16 units, case-sensitively); `flags` is accepted
// and must be 0.  Returns VARCMP_LT, VARCMP_EQ or VARCMP_GT.
HRESULT VarBstrCmp(BSTR left, BSTR right, LCID locale, ULONG flags);

void VariantInit(VARIANT* value);
// Frees what the value owns (the BSTR of VT_BSTR) and makes it VT_EMPTY.
HRESULT VariantClear(VARIANT* value);

// Converts `text` (`count` bytes, or up to and including its terminator when
// -1) of the code page (UTF-8 for both CP_ACP and CP_UTF8 here) to UTF-16.
// With `outCount` 0 returns the units needed; otherwise writes at most
// `outCount` units and returns the units written, or 0 when they do not
// fit.  Malformed sequences become U+FFFD.
int MultiByteToWideChar(UINT codePage, DWORD flags, const char* text, int count, OLECHAR* out, int outCount);
}

// Converts `count` UTF-16 units of `text` (or up to and including its
// terminator when -1) to the code page (UTF-8 for both CP_ACP and CP_UTF8
// here), as the platform's call of this name does for 16-bit texts.  With
// `outSize` 0 returns the bytes needed; otherwise writes at most `outSize`
// bytes and returns the bytes written, or 0 when they do not fit.  A lone
// surrogate becomes U+FFFD.
int WideCharToMultiByte(UINT codePage, DWORD flags, const OLECHAR* text, int count, char* out, int outSize,
                        const char* defaultChar, BOOL* usedDefault);

// Owner of one BSTR, made from a narrow text of the ANSI code page or from
// UTF-16.  The BSTR is freed with the object.
class CComBSTR {
 public:
  CComBSTR() = default;
  CComBSTR(const char* text);  // NOLINT: converts like the platform's class
  CComBSTR(const OLECHAR* text) : m_str(SysAllocString(text)) {}
  CComBSTR(const CComBSTR& other) : m_str(other.m_str ? SysAllocStringLen(other.m_str, other.Length()) : nullptr) {}
  CComBSTR& operator=(const CComBSTR& other) {
    if (&other != this) {
      Empty();
      if (other.m_str) m_str = SysAllocStringLen(other.m_str, other.Length());
    }
    return *this;
  }
  ~CComBSTR() { SysFreeString(m_str); }

  operator BSTR() const { return m_str; }
  // The address of the owned BSTR, for a call that stores a new one; any
  // BSTR held before is freed first.
  BSTR* operator&() {
    Empty();
    return &m_str;
  }
  UINT Length() const { return SysStringLen(m_str); }
  void Empty() {
    SysFreeString(m_str);
    m_str = nullptr;
  }
  // Gives up ownership of the BSTR.
  BSTR Detach() {
    BSTR s = m_str;
    m_str = nullptr;
    return s;
  }

  BSTR m_str = nullptr;
};

inline CComBSTR::CComBSTR(const char* text) {
  if (text == nullptr) return;
  int units = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  if (units <= 0) return;
  m_str = SysAllocStringLen(nullptr, static_cast<UINT>(units - 1));
  if (m_str != nullptr) MultiByteToWideChar(CP_ACP, 0, text, -1, m_str, units);
}
