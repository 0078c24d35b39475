// The store's dates (decimal milliseconds since 1970) as host dates and
// seconds.
#include <gtest/gtest.h>

#include "online/docmanutil.h"

namespace {

TEST(EpochMilliseconds, ToHostDateAndSeconds) {
  const struct {
    const char* text;
    int year, month, day;  // 0: the null date
    std::uint32_t seconds;
  } kCases[] = {
      {"1700000000123", 2023, 11, 14, 1700000000u},
      {"999", 1970, 1, 1, 0u},
      {"86400000", 1970, 1, 2, 86400u},
      {" 1700000000999 ", 2023, 11, 14, 1700000000u},
      {"1.7E12", 2023, 11, 14, 1700000000u},
      {"4294967295999", 2106, 2, 7, 4294967295u},  // the last second that fits
      {"4294967296000", 0, 0, 0, 0u},              // one more does not
      {"00001700000000123", 2023, 11, 14, 1700000000u},
      {"0", 1970, 1, 1, 0u},
      {"999999999999999999", 0, 0, 0, 0u},   // 18 digits, far beyond 32 bits
      {"1000000000000000000", 0, 0, 0, 0u},  // 19 digits
      {"1700000000123.9", 2023, 11, 14, 1700000000u},
      {"-1000", 0, 0, 0, 0u},
      {"12abc", 0, 0, 0, 0u},
      {"abc", 0, 0, 0, 0u},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    std::uint32_t seconds = 77;
    DateType32 date = DocManUtil::DateFromEpochMilliseconds(c.text, &seconds);
    EXPECT_EQ(date, c.year ? DateType32::FromYMD(c.year, c.month, c.day) : DateType32::TheNullDate());
    EXPECT_EQ(seconds, c.seconds);
    EXPECT_EQ(DocManUtil::DateFromEpochMilliseconds(c.text, nullptr), date);
  }
  // No text: the null date, and the seconds are left alone.
  for (const char* none : {static_cast<const char*>(nullptr), ""}) {
    std::uint32_t seconds = 77;
    EXPECT_TRUE(DocManUtil::DateFromEpochMilliseconds(none, &seconds).IsZero());
    EXPECT_EQ(seconds, 77u);
  }
}

}  // namespace
