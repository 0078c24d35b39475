// KXDecimal64: a coefficient of at most 18 decimal digits and a decimal
// exponent, computed through 128-bit intermediates.
#include <cstdio>
#include <cstring>
#include <string>

#include "host/hosttypes.h"

namespace {

// Eighteen digits fit a 64-bit integer, and the product of two such coefficients has at most 36
// digits, which fits 128 bits.
constexpr int kMaxDigits = 18;
constexpr int kMaxExponent = 300;
constexpr std::int64_t kMaxCoefficient = 999999999999999999LL;  // 18 nines

__int128 Pow10(int n) {
  __int128 p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

// Counts decimal digits; zero has none, so Digits(0) is 0.
int Digits(__int128 v) {
  if (v < 0) v = -v;
  int n = 0;
  while (v != 0) {
    v /= 10;
    ++n;
  }
  return n;
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace

KXDecimal64 KXDecimal64::Invalid() {
  KXDecimal64 d;
  d.m_valid = false;
  return d;
}

// Cuts the coefficient to 18 digits, drops trailing zeros, checks the
// exponent.
KXDecimal64::KXDecimal64(__int128 coefficient, int exponent) {
  // The surplus digits are cut toward zero, not rounded: 1999999999999999999 becomes
  // 199999999999999999 with the exponent raised by 1.
  while (coefficient > kMaxCoefficient || coefficient < -kMaxCoefficient) {
    coefficient /= 10;
    ++exponent;
  }
  // Zero needs its own branch, since the loop below would never end on it. Its fixed exponent of 0
  // also makes zeros compare equal.
  if (coefficient == 0) {
    exponent = 0;
  } else {
    // Gives each value one form, which operator== relies on: 1200 and 12E2 both become 12 with
    // exponent 2.
    while (coefficient % 10 == 0) {
      coefficient /= 10;
      ++exponent;
    }
  }
  m_coefficient = static_cast<std::int64_t>(coefficient);
  m_exponent = exponent;
  m_valid = exponent <= kMaxExponent && exponent >= -kMaxExponent;
  if (!m_valid) m_coefficient = 0, m_exponent = 0;
}

KXDecimal64::KXDecimal64(std::int64_t value) : KXDecimal64(static_cast<__int128>(value), 0) {}

// The value starts out invalid and is replaced at the very end, so each early return leaves an
// invalid number. Blanks around the number are accepted, but not between the sign and the digits.
KXDecimal64::KXDecimal64(const char* text) {
  *this = Invalid();
  if (text == nullptr) return;
  const char* p = text;
  while (IsBlank(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  __int128 coefficient = 0;
  int exponent = 0, digits = 0, significant = 0;
  bool point = false;
  for (;; ++p) {
    if (*p == '.' && !point) {
      point = true;
      continue;
    }
    if (*p < '0' || *p > '9') break;
    ++digits;
    // Two digits more than the precision are gathered, which still fits 128 bits, and the
    // constructor cuts them. Leading zeros do not count as significant but still move the point:
    // "0.05" gives 5 with exponent -2.
    if (significant < kMaxDigits + 2) {
      coefficient = coefficient * 10 + (*p - '0');
      if (coefficient != 0) ++significant;
      if (point) --exponent;
    } else if (!point) {
      ++exponent;  // digits beyond the precision only scale the value
    }
  }
  if (digits == 0) return;
  if (*p == 'e' || *p == 'E') {
    ++p;
    bool negativeExponent = false;
    if (*p == '+' || *p == '-') negativeExponent = *p++ == '-';
    if (*p < '0' || *p > '9') return;
    long e = 0;
    while (*p >= '0' && *p <= '9') {
      // Stops growing at six digits, so a long exponent cannot overflow; the constructor then
      // judges whether it is in range.
      if (e < 100000) e = e * 10 + (*p - '0');
      ++p;
    }
    exponent += static_cast<int>(negativeExponent ? -e : e);
  }
  while (IsBlank(*p)) ++p;
  // Anything left over makes the whole text invalid: "12abc" is not read as 12.
  if (*p != 0) return;
  *this = KXDecimal64(negative ? -coefficient : coefficient, exponent);
}

KXDecimal64 KXDecimal64::operator+(const KXDecimal64& other) const {
  if (!m_valid || !other.m_valid) return Invalid();
  if (m_coefficient == 0) return other;
  if (other.m_coefficient == 0) return *this;
  // Both values are brought to the lower exponent: for 20 + 1.5, 2E1 becomes 200E-1, and adding
  // 15E-1 gives 215E-1, or 21.5.
  const KXDecimal64& high = m_exponent >= other.m_exponent ? *this : other;
  const KXDecimal64& low = m_exponent >= other.m_exponent ? other : *this;
  int shift = high.m_exponent - low.m_exponent;
  if (shift > 2 * kMaxDigits) return high;  // the smaller value lies beyond the precision
  __int128 sum = static_cast<__int128>(high.m_coefficient) * Pow10(shift) + low.m_coefficient;
  return KXDecimal64(sum, low.m_exponent);
}

// Adds the negated value. An invalid left side is caught by operator+.
KXDecimal64 KXDecimal64::operator-(const KXDecimal64& other) const {
  if (!other.m_valid) return Invalid();
  KXDecimal64 negated = other;
  negated.m_coefficient = -negated.m_coefficient;
  return *this + negated;
}

KXDecimal64 KXDecimal64::operator*(const KXDecimal64& other) const {
  if (!m_valid || !other.m_valid) return Invalid();
  return KXDecimal64(static_cast<__int128>(m_coefficient) * other.m_coefficient, m_exponent + other.m_exponent);
}

KXDecimal64 KXDecimal64::operator/(const KXDecimal64& other) const {
  if (!m_valid || !other.m_valid || other.m_coefficient == 0) return Invalid();
  // Scale the dividend to 37 digits so that the quotient keeps at least 18.
  int scale = 37 - Digits(m_coefficient);
  // For 1 / 3 the scale is 36, so the quotient is 36 threes with exponent -36, which the
  // constructor cuts to 18 threes with exponent -18.
  __int128 quotient = static_cast<__int128>(m_coefficient) * Pow10(scale) / other.m_coefficient;
  return KXDecimal64(quotient, m_exponent - scale - other.m_exponent);
}

bool KXDecimal64::operator==(const KXDecimal64& other) const {
  // Comparing the fields is enough because the constructor gives equal values the same form. An
  // invalid number equals nothing, not even itself.
  return m_valid && other.m_valid && m_coefficient == other.m_coefficient && m_exponent == other.m_exponent;
}

bool KXDecimal64::operator<(const KXDecimal64& other) const {
  if (!m_valid || !other.m_valid) return false;
  KXDecimal64 difference = *this - other;
  return difference.m_valid && difference.m_coefficient < 0;
}

bool KXDecimal64::ToInt64(std::int64_t& out) const {
  if (!m_valid) return false;
  __int128 whole = m_coefficient;
  if (m_exponent < 0) {
    // The fraction is cut toward zero, so -1.9 gives -1. With more than 18 places, nothing of an
    // 18-digit coefficient is left before the point.
    whole = -m_exponent > kMaxDigits ? 0 : whole / Pow10(-m_exponent);
  } else if (m_exponent > 0) {
    // Stops before the multiplication could overflow. A coefficient other than zero with an
    // exponent of 20 or more is beyond 64 bits anyway.
    if (m_exponent > kMaxDigits + 1) return false;
    whole *= Pow10(m_exponent);
  }
  if (whole > INT64_MAX || whole < INT64_MIN) return false;
  out = static_cast<std::int64_t>(whole);
  return true;
}

bool KXDecimal64::ToUInt32(std::uint32_t& out) const {
  std::int64_t whole;
  // The sign is tested on the coefficient, since -0.5 has the whole part 0 and would otherwise
  // pass.
  if (!ToInt64(whole) || m_coefficient < 0 || whole > UINT32_MAX) return false;
  out = static_cast<std::uint32_t>(whole);
  return true;
}

Util::TString KXDecimal64::ToText() const {
  // The constructor finds no digits in "NaN", so reading this text back gives an invalid number
  // again.
  if (!m_valid) return Util::TString("NaN");
  std::string digits = std::to_string(m_coefficient < 0 ? -m_coefficient : m_coefficient);
  std::string text = m_coefficient < 0 ? "-" : "";
  int length = static_cast<int>(digits.size());
  // The number of digits before the decimal point: 12345E-2 has 3 and prints as 123.45, while 5E-3
  // has -2 and prints as 0.005, with two zeros after the point.
  int integerDigits = length + m_exponent;
  // Very large and very small values switch to one digit before the point and an exponent: 12E20
  // has 22 integer digits and prints as 1.2E+21.
  if (integerDigits > 20 || integerDigits < -19) {
    text.append(digits, 0, 1);
    if (length > 1) text.append(1, '.').append(digits, 1, std::string::npos);
    char exponent[16];
    std::snprintf(exponent, sizeof exponent, "E%+d", integerDigits - 1);
    text += exponent;
  } else if (m_exponent >= 0) {
    text.append(digits).append(static_cast<std::size_t>(m_exponent), '0');
  } else if (integerDigits > 0) {
    text.append(digits, 0, static_cast<std::size_t>(integerDigits))
        .append(1, '.')
        .append(digits, static_cast<std::size_t>(integerDigits), std::string::npos);
  } else {
    text.append("0.").append(static_cast<std::size_t>(-integerDigits), '0').append(digits);
  }
  return Util::TString(text.c_str());
}
