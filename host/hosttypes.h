// Data types shared by the host's libraries: the host date and the link
// record of a document.
#pragma once

#include <cstdint>

#include "host/utilitieslib.h"

// The host's date: a day number, 1 for 1 January 1900; 0 is the null date.
class DateType32 {
 public:
  DateType32() = default;
  explicit DateType32(std::int32_t dayNumber) : m_day(dayNumber) {}

  static DateType32 TheNullDate() { return DateType32(); }
  static DateType32 FromYMD(int year, int month, int day);

  bool IsZero() const { return m_day == 0; }
  std::int32_t DayNumber() const { return m_day; }
  // With flag 1, sets the date of `seconds` since 1970 (UTC); other flags are
  // not used.  Returns false when the date cannot be represented.
  bool Set(std::uint32_t seconds, int flag);
  // The calendar date; all 0 for the null date.
  void GetYMD(int& year, int& month, int& day) const;

  bool operator==(const DateType32& o) const { return m_day == o.m_day; }
  bool operator!=(const DateType32& o) const { return m_day != o.m_day; }
  bool operator<(const DateType32& o) const { return m_day < o.m_day; }
  bool operator>(const DateType32& o) const { return m_day > o.m_day; }

 private:
  std::int32_t m_day = 0;
};

inline DateType32 NullDate() { return DateType32::TheNullDate(); }

// The host's link to a document: six texts and three numbers.  A document
// window opens or fetches the file through it.
struct LinkMsgTag {
  Util::TString linkKind;   // "LOCALFILE" or "WEBFILE"
  Util::TString fileName;   // the file name without a folder
  Util::TString path;       // local path, or download address; may be held URI-encoded
  Util::TString text4;
  Util::TString text5;
  Util::TString text6;
  std::int32_t number7 = -1;
  std::int32_t number8 = -1;
  std::int32_t number9 = -1;
};

// ---- The host's decimal type (KXDecimal64) ------------------------------

// The host's decimal number: up to 18 significant decimal digits and a
// decimal exponent, so that decimal texts such as epoch milliseconds
// compute exactly.  Results are cut (toward zero) to 18 digits.  A text that
// is no number, a division by zero or an exponent beyond 300 gives an
// invalid value, and every result computed from it is invalid too.
class KXDecimal64 {
 public:
  KXDecimal64() = default;          // 0
  KXDecimal64(std::int64_t value);  // NOLINT: numbers convert as the host's type does
  KXDecimal64(int value) : KXDecimal64(static_cast<std::int64_t>(value)) {}  // NOLINT
  // A decimal text: optional blanks, sign, digits with an optional point,
  // an optional exponent ("E" or "e", sign, digits), optional blanks.
  explicit KXDecimal64(const char* text);

  bool IsValid() const { return m_valid; }

  KXDecimal64 operator+(const KXDecimal64& other) const;
  KXDecimal64 operator-(const KXDecimal64& other) const;
  KXDecimal64 operator*(const KXDecimal64& other) const;
  KXDecimal64 operator/(const KXDecimal64& other) const;
  // Equal values compare equal whatever their digits ("1.50" and "1.5");
  // an invalid value equals nothing.
  bool operator==(const KXDecimal64& other) const;
  bool operator<(const KXDecimal64& other) const;

  // The whole part (cut toward zero).  False, leaving `out` alone, for an
  // invalid or negative value or one beyond the target's range.
  bool ToUInt32(std::uint32_t& out) const;
  bool ToInt64(std::int64_t& out) const;
  // The value as decimal text: plain digits with a point when needed
  // ("1700000000.123", "-5", "0.001"); beyond 20 integer digits or 20
  // leading zeros an exponent form ("1.5E+30", "2E-25"); "NaN" when invalid.
  Util::TString ToText() const;

 private:
  KXDecimal64(__int128 coefficient, int exponent);
  static KXDecimal64 Invalid();

  std::int64_t m_coefficient = 0;
  int m_exponent = 0;
  bool m_valid = true;
};
