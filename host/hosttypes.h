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
