// UTF-8 and UTF-16 conversions shared by the BSTR calls and the XML DOM of
// the stand-in.  Malformed input never fails: each bad UTF-8 byte and each
// lone surrogate becomes U+FFFD.
#pragma once

#include <cstddef>
#include <string>

#include "host/oleauto.h"

namespace korvex::standin {

// Decodes `size` bytes of UTF-8 into `out`, which has room for `size`
// units (never more are needed); returns the units written.
std::size_t DecodeUtf8(const char* text, std::size_t size, char16_t* out);

// Writes the UTF-8 form of `count` UTF-16 units into `out`, which has room
// for 3 bytes a unit; returns the bytes written.
std::size_t EncodeUtf8(const char16_t* text, std::size_t count, char* out);

// Appends the UTF-8 form of `count` UTF-16 units.
void AppendUtf8(std::string& out, const char16_t* text, std::size_t count);

// A new BSTR of the UTF-8 text; null when no memory is left.
BSTR BstrFromUtf8(const char* text, std::size_t size);
inline BSTR BstrFromUtf8(const std::string& text) {
  return BstrFromUtf8(text.data(), text.size());
}

// The UTF-8 form of a BSTR ("" for null).
std::string Utf8FromBstr(BSTR text);

// True when the BSTR holds exactly the UTF-8 text `text` (compared without
// converting either side into a new buffer).
bool BstrEqualsUtf8(BSTR bstr, const char* text);

}  // namespace korvex::standin
