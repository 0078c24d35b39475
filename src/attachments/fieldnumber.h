// The numbers of an online record's fields, read from and written as their
// texts.
#pragma once

#include <cctype>
#include <cstdint>

#include "host/utilitieslib.h"

// The number in the text of a field, read as the C library's atoi reads it
// (leading blanks, a sign, decimal digits up to the first other character;
// 0 when there are none), but held to the range of a 32-bit number instead
// of overflowing.
inline std::int32_t FieldNumber(const Util::TString& text) {
  const char* p = text.c_str();
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  std::int64_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + (*p - '0');
    if (value > INT64_C(0x80000000)) value = INT64_C(0x80000000);
  }
  if (negative) value = -value;
  if (value > INT32_MAX) value = INT32_MAX;
  return static_cast<std::int32_t>(value);
}

// The text of a field's number: its decimal digits, with a sign when it is
// negative.
inline Util::TString FieldText(std::int32_t value) {
  Util::TString text;
  text.Format("%d", static_cast<int>(value));
  return text;
}
