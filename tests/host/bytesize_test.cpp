// The byte-size texts of the platform's formatter, which the module shows
// for document sizes and the online storage usage.
#include <gtest/gtest.h>

#include "host/platform.h"

namespace {

TEST(ByteSizeTest, ThreeSignificantDigitsCutNotRounded) {
  struct Case {
    LONGLONG bytes;
    const char* text;
  } cases[] = {
      {0, "0 bytes"},
      {532, "532 bytes"},
      {1023, "1023 bytes"},
      {1024, "1.00 KB"},
      {1340, "1.30 KB"},   // 1.3086 cut, not rounded up
      {23506, "22.9 KB"},  // 22.955
      {153600, "150 KB"},
      {1023999, "999 KB"},
      {1024000, "0.97 MB"},  // 1000 KB and more are shown in the next unit
      {2400016, "2.28 MB"},
      {5 * 1048576LL, "5.00 MB"},
      {20 * 1048576LL, "20.0 MB"},
      {2400000000LL, "2.23 GB"},
      {1099511627776LL, "1.00 TB"},
  };
  for (const Case& c : cases) {
    char buffer[64];
    ASSERT_EQ(StrFormatByteSize64A(c.bytes, buffer, sizeof buffer), buffer) << c.bytes;
    EXPECT_STREQ(buffer, c.text) << c.bytes;
    if (c.bytes <= 0xFFFFFFFFLL) {
      ASSERT_EQ(StrFormatByteSizeA(static_cast<DWORD>(c.bytes), buffer, sizeof buffer), buffer);
      EXPECT_STREQ(buffer, c.text) << c.bytes;
    }
  }
}

TEST(ByteSizeTest, ATextThatDoesNotFitIsAFailure) {
  char buffer[8];
  EXPECT_EQ(StrFormatByteSizeA(532, buffer, 10 - 2), nullptr);  // "532 bytes" needs 10
  EXPECT_EQ(StrFormatByteSizeA(532, buffer, 0), nullptr);
  char big[10];
  EXPECT_EQ(StrFormatByteSizeA(532, big, sizeof big), big);
}

}  // namespace
