// The host's decimal type: exact decimal texts, arithmetic and conversions.
#include <gtest/gtest.h>

#include <string>

#include "host/hosttypes.h"

namespace {

std::string Text(const KXDecimal64& d) {
  return d.ToText().c_str();
}

TEST(KXDecimal64, TextsInAndOut) {
  // A value keeps 18 significant digits and the rest is cut, not rounded: 12345678901234567890
  // loses its final 90 and ends in 7800. Text that is not wholly a number, or is out of range,
  // gives NaN.
  const struct {
    const char* in;
    const char* out;
  } kCases[] = {
      {"0", "0"},
      {"-0", "0"},
      {"007", "7"},
      {"1.50", "1.5"},
      {"  -12.5 ", "-12.5"},
      {".25", "0.25"},
      {"1e3", "1000"},
      {"1.5E+30", "1.5E+30"},
      {"2e-25", "2E-25"},
      {"0.001", "0.001"},
      {"12345678901234567890", "12345678901234567800"},
      {"123456789012345678901", "1.23456789012345678E+20"},
      {"", "NaN"},
      {"-", "NaN"},
      {"1.2.3", "NaN"},
      {"12abc", "NaN"},
      {"1e", "NaN"},
      {"1e999", "NaN"},
  };
  for (const auto& c : kCases) EXPECT_EQ(Text(KXDecimal64(c.in)), c.out) << c.in;
}

TEST(KXDecimal64, Arithmetic) {
  KXDecimal64 ms("1700000000123");
  EXPECT_EQ(Text(ms / KXDecimal64(1000)), "1700000000.123");
  EXPECT_EQ(Text(KXDecimal64(1) / KXDecimal64(3)), "0.333333333333333333");
  // 30 days are 2592000 seconds; 1700000000 less that is 1697408000, then times 1000.
  EXPECT_EQ(Text((KXDecimal64(1700000000) - KXDecimal64(30) * KXDecimal64(86400)) * KXDecimal64(1000)),
            "1697408000000");
  EXPECT_EQ(Text(KXDecimal64("0.1") + KXDecimal64("0.2")), "0.3");
  EXPECT_TRUE(KXDecimal64("1.50") == KXDecimal64("1.5"));
  EXPECT_TRUE(KXDecimal64(-2) < KXDecimal64("-1.5"));
  // Division by zero does not throw but gives an invalid value, and an invalid operand makes the
  // result invalid too.
  EXPECT_FALSE((KXDecimal64(1) / KXDecimal64(0)).IsValid());
  EXPECT_FALSE((KXDecimal64("x") + KXDecimal64(1)).IsValid());
}

TEST(KXDecimal64, Conversions) {
  std::uint32_t u = 5;
  // The fraction is cut toward zero, so this just fits the largest 32-bit value. A failed
  // conversion leaves the target alone, as the 5 shows, and -0.5 is refused although cutting it
  // would give 0.
  EXPECT_TRUE(KXDecimal64("4294967295.9").ToUInt32(u));
  EXPECT_EQ(u, 4294967295u);
  u = 5;
  EXPECT_FALSE(KXDecimal64("4294967296").ToUInt32(u));
  EXPECT_FALSE(KXDecimal64("-0.5").ToUInt32(u));
  EXPECT_FALSE(KXDecimal64("nope").ToUInt32(u));
  EXPECT_EQ(u, 5u);
  std::int64_t i = 0;
  EXPECT_TRUE(KXDecimal64("-9.99").ToInt64(i));
  EXPECT_EQ(i, -9);
  EXPECT_FALSE(KXDecimal64("1e30").ToInt64(i));
}

}  // namespace
