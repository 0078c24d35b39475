#include "host/hosttypes.h"

namespace {

// Days from 1970-01-01 of a civil date (proleptic Gregorian calendar).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void CivilFromDays(std::int64_t z, int& year, int& month, int& day) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(y + (month <= 2));
}

const std::int64_t kDay1 = DaysFromCivil(1900, 1, 1);  // day number 1

}  // namespace

DateType32 DateType32::FromYMD(int year, int month, int day) {
  if (month < 1 || month > 12 || day < 1 || day > 31) return DateType32();
  return DateType32(static_cast<std::int32_t>(DaysFromCivil(year, static_cast<unsigned>(month),
                                                            static_cast<unsigned>(day)) - kDay1 + 1));
}

bool DateType32::Set(std::uint32_t seconds, int flag) {
  if (flag != 1) return false;
  m_day = static_cast<std::int32_t>(static_cast<std::int64_t>(seconds / 86400u) - kDay1 + 1);
  return true;
}

void DateType32::GetYMD(int& year, int& month, int& day) const {
  if (m_day == 0) {
    year = month = day = 0;
    return;
  }
  CivilFromDays(static_cast<std::int64_t>(m_day) - 1 + kDay1, year, month, day);
}
