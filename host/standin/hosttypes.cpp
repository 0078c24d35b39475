#include "host/hosttypes.h"

#include "host/standin/civildate.h"

namespace {

using korvex::standin::DaysFromCivil;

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
  std::int64_t y = 0;
  unsigned m = 0, d = 0;
  korvex::standin::CivilFromDays(static_cast<std::int64_t>(m_day) - 1 + kDay1, y, m, d);
  year = static_cast<int>(y);
  month = static_cast<int>(m);
  day = static_cast<int>(d);
}
