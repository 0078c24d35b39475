// The host string: its edges, copy-on-write sharing and buffer growth.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/sim.h"
#include "host/utilitieslib.h"

using Util::TString;

namespace {

// Reads how many strings share the buffer. The string must have a header, which one whose
// allocation failed has not.
std::uint32_t Refs(const TString& s) {
  return s.GetHeader()->refs;
}

// One row of the table: op is applied to a string made from text, and its result is compared by
// content. The lambdas capture nothing, so they convert to the plain function pointer.
struct PartCase {
  const char* name;
  std::string (*op)(const TString&);
  const char* text;
  const char* expected;
};

// In the Mid rows a count of -1 means the rest of the string, while -2 gives an empty result. A
// count past the end is clipped, so Mid(1, 10) of "abc" is "bc", but a negative start is not moved
// up to 0: it gives an empty string.
TEST(TString, PartsAndEdits) {
  const PartCase cases[] = {
      {"Right beyond length", [](const TString& s) { return std::string(s.Right(5)); }, "abc", ""},
      {"Right of 2", [](const TString& s) { return std::string(s.Right(2)); }, "abc", "bc"},
      {"Left beyond length", [](const TString& s) { return std::string(s.Left(5)); }, "abc", "abc"},
      {"Left of 0", [](const TString& s) { return std::string(s.Left(0)); }, "abc", ""},
      {"Mid rest", [](const TString& s) { return std::string(s.Mid(1, -1)); }, "abc", "bc"},
      {"Mid clipped", [](const TString& s) { return std::string(s.Mid(1, 10)); }, "abc", "bc"},
      {"Mid negative start", [](const TString& s) { return std::string(s.Mid(-1, 2)); }, "abc", ""},
      {"Mid at end", [](const TString& s) { return std::string(s.Mid(3, 1)); }, "abc", ""},
      {"Mid count -2", [](const TString& s) { return std::string(s.Mid(0, -2)); }, "abc", ""},
      {"Mid of empty", [](const TString& s) { return std::string(s.Mid(0, 1)); }, "", ""},
      {"Mid one argument", [](const TString& s) { return std::string(s.Mid(1)); }, "abcd", "bcd"},
      {"Delete inside",
       [](const TString& s) {
         TString t(s);
         // Delete returns the new length: 6 - 2 = 4. When the index equals the length nothing is
         // removed and the old length comes back.
         EXPECT_EQ(t.Delete(3, 2), 4);
         return std::string(t);
       },
       "abcdef", "abcf"},
      {"Delete at length",
       [](const TString& s) {
         TString t(s);
         EXPECT_EQ(t.Delete(6, 1), 6);
         return std::string(t);
       },
       "abcdef", "abcdef"},
      {"Delete through end",
       [](const TString& s) {
         TString t(s);
         t.Delete(2, 100);
         return std::string(t);
       },
       "abcdef", "ab"},
      {"Replace longer",
       [](const TString& s) {
         TString t(s);
         // Two characters go out and four come in, so the string grows from 6 to 8 and its tail
         // "def" has to move right.
         t.Replace(1, 2, "XYZW");
         return std::string(t);
       },
       "abcdef", "aXYZWdef"},
      {"Replace past end",
       [](const TString& s) {
         TString t(s);
         // The count is clipped to the two characters left after index 4, and the new text still
         // goes in.
         t.Replace(4, 10, "!");
         return std::string(t);
       },
       "abcdef", "abcd!"},
      {"Replace at length does nothing",
       [](const TString& s) {
         TString t(s);
         t.Replace(6, 1, "!");
         return std::string(t);
       },
       "abcdef", "abcdef"},
      {"Replace null does nothing",
       [](const TString& s) {
         TString t(s);
         t.Replace(0, 1, nullptr);
         return std::string(t);
       },
       "abcdef", "abcdef"},
      {"Positional reordered",
       [](const TString&) {
         TString t;
         t.FormatPositional("%2 of %1", "a", "b");
         return std::string(t);
       },
       "", "b of a"},
      {"Positional null argument",
       [](const TString&) {
         TString t;
         // A null argument counts as not given, so its mark stays in the text.
         t.FormatPositional("%2 of %1", "a", static_cast<const char*>(nullptr));
         return std::string(t);
       },
       "", "%2 of a"},
      {"Positional percent alone",
       [](const TString&) {
         TString t;
         t.FormatPositional("100%", "a");
         return std::string(t);
       },
       "", "100%"},
      {"Positional repeats, %0, %% and one digit",
       [](const TString&) {
         TString t;
         // An argument number is a single digit, so "%12" is argument 1 followed by a "2". "%0"
         // names no argument and "%%" is not an escape; both are copied unchanged.
         t.FormatPositional("%1%1 %0 %% %12", "x");
         return std::string(t);
       },
       "", "xx %0 %% x2"},
      {"Positional inserted text not searched again",
       [](const TString&) {
         TString t;
         // The first argument is itself "%2". It stays as inserted, because the search goes on
         // after the inserted text.
         t.FormatPositional("%1 %2", "%2", "b");
         return std::string(t);
       },
       "", "%2 b"},
      {"Positional missing argument stays",
       [](const TString&) {
         TString t;
         t.FormatPositional("%1 %3", "a");
         return std::string(t);
       },
       "", "a %3"},
  };
  for (const PartCase& c : cases) {
    EXPECT_EQ(c.op(TString(c.text)), c.expected) << c.name;
  }
}

TEST(TString, ReplaceAllDoesNotRescanReplacement) {
  TString s("a\"b\"");
  // The result is the number of matches replaced. The replacement contains the text being searched
  // for, so a search that went over it again would find a new match each time and not end.
  EXPECT_EQ(s.ReplaceAll("\"", "\"\"", Util::kCaseSensitive), 2);
  EXPECT_EQ(std::string(s), "a\"\"b\"\"");
  TString t("xAx");
  // The capital A matches without regard to case, and the replacement goes in exactly as given.
  EXPECT_EQ(t.ReplaceAll("a", "aa", Util::kCaseInsensitive), 1);
  EXPECT_EQ(std::string(t), "xaax");
  // An empty search text matches nowhere and changes nothing.
  EXPECT_EQ(t.ReplaceAll("", "z", Util::kCaseSensitive), 0);
}

TEST(TString, TrimAndTokenize) {
  TString s("  a b \t");
  // Taken before trimming, so both trims start from a shared buffer and must leave this copy's
  // spaces alone.
  TString shared(s);
  s.TrimLeft();
  s.TrimRight();
  EXPECT_EQ(std::string(s), "a b");
  EXPECT_EQ(std::string(shared), "  a b \t");
  std::vector<TString> tokens;
  // Separators at the ends or next to each other produce no empty tokens, so this text yields just
  // "a" and "bc", and the count is returned.
  EXPECT_EQ(TString(",,a,,bc,").Tokenize(",", tokens), 2);
  ASSERT_EQ(tokens.size(), 2u);
  EXPECT_EQ(std::string(tokens[1]), "bc");
}

TEST(TString, CopiesShareAndWritesSeparate) {
  TString a("hello");
  TString b(a);
  // Equal text pointers show that the copy took no buffer of its own.
  EXPECT_EQ(a.c_str(), b.c_str());
  EXPECT_EQ(Refs(a), 2u);
  // The write moves b to a buffer of its own and gives back its share, so the count for a falls to
  // 1 again.
  b += " world";
  EXPECT_EQ(std::string(a), "hello");
  EXPECT_EQ(std::string(b), "hello world");
  EXPECT_EQ(Refs(a), 1u);

  TString c(a);
  // Emptying and deleting are writes too: each must leave the shared buffer as it is, or a would
  // change with the copy.
  c.Empty();
  EXPECT_EQ(std::string(a), "hello");
  EXPECT_TRUE(c.IsEmpty());

  TString d(a);
  d.Delete(0, 1);
  EXPECT_EQ(std::string(a), "hello");
  EXPECT_EQ(std::string(d), "ello");
}

TEST(TString, AppendingToEmptySharesTheOthersBuffer) {
  TString empty;
  TString other("text");
  // With nothing to keep in front, the append takes a share of the other buffer instead of copying
  // the text. Later writes on either side must then separate the two.
  empty += other;
  EXPECT_EQ(empty.c_str(), other.c_str());
  other += "!";
  EXPECT_EQ(std::string(empty), "text");
  empty += "?";
  EXPECT_EQ(std::string(other), "text!");
  EXPECT_EQ(std::string(empty), "text?");
}

TEST(TString, SelfAppendAndAssignFromOwnText) {
  TString s("ab");
  // The text to append lies in the buffer that is being extended, so its length and content must
  // not be taken from a half-written result.
  s += s;
  EXPECT_EQ(std::string(s), "abab");
  // The source is the tail of the string's own buffer: "abab" from index 2 is "ab". It has to be
  // read before that buffer is overwritten or released.
  s = s.c_str() + 2;
  EXPECT_EQ(std::string(s), "ab");
  TString shared(s);
  // Here the source lies in a buffer that s also uses, so s must still read "ab" afterwards.
  shared = shared.c_str() + 1;
  EXPECT_EQ(std::string(shared), "b");
  EXPECT_EQ(std::string(s), "ab");
}

// The format and the arguments may be the string being formatted, or texts
// inside it.  Freed buffers are overwritten while the cases run, as a
// debugging heap does, so a text read after its buffer went back shows.
TEST(TString, FormatPositionalWithItselfAsFormatOrArgument) {
  // The observer stays in place for the whole process until it is set to null at the end. The loop
  // uses EXPECT rather than ASSERT, so a failing case does not return before that reset.
  korvex::sim::SetReleasedMemoryObserver(
      [](const void* bytes, std::size_t size) { std::memset(const_cast<void*>(bytes), 0xDD, size); });
  // With its terminator this text needs 41 bytes, which is capacity class 64. Three copies need
  // 121 bytes, class 128, so the last case cannot finish in the buffer its argument points into.
  const std::string longText(40, 'q');
  struct Case {
    const char* name;
    std::string (*run)(TString& s);
    const char* text;
    std::string expected;
  };
  const Case cases[] = {
      {"itself as the argument",
       [](TString& s) {
         s.FormatPositional("<%1>", s);
         return std::string(s);
       },
       "abc", "<abc>"},
      {"itself as two arguments",
       [](TString& s) {
         s.FormatPositional("%2-%1", s, s);
         return std::string(s);
       },
       "abc", "abc-abc"},
      {"itself as the format and the argument",
       [](TString& s) {
         // Both marks in the format are replaced by the format's own text, and the marks that this
         // brings in are not expanded again.
         s.FormatPositional(s, s);
         return std::string(s);
       },
       "%1 and %1", "%1 and %1 and %1 and %1"},
      {"its own tail as the argument",
       [](TString& s) {
         s.FormatPositional("[%1]", s.c_str() + 1);
         return std::string(s);
       },
       "xyz", "[yz]"},
      {"a format that shares its buffer",
       [](TString& s) {
         TString format(s);
         // The result must not be written into the buffer while format still shares it, so the
         // returned text also shows format, which has to remain "%1%1".
         s.FormatPositional(format, s);
         return std::string(s) + "|" + std::string(format);
       },
       "%1%1", "%1%1%1%1|%1%1"},
      {"a result that outgrows the buffer",
       [](TString& s) {
         s.FormatPositional("%1%1%1", s.c_str());
         return std::string(s);
       },
       nullptr, longText + longText + longText},
  };
  for (const Case& c : cases) {
    // A null text in the table stands for longText.
    TString s(c.text != nullptr ? c.text : longText.c_str());
    EXPECT_EQ(c.run(s), c.expected) << c.name;
  }
  korvex::sim::SetReleasedMemoryObserver(nullptr);
}
TEST(TString, EmptyStringsShareOneStaticBuffer) {
  // No argument, empty text, a null pointer and a NUL character all lead to the same static
  // buffer, so an empty string needs no allocation. Its used count is 1, for the terminator.
  TString a, b(""), c(static_cast<const char*>(nullptr)), d('\0');
  EXPECT_EQ(a.c_str(), b.c_str());
  EXPECT_EQ(a.c_str(), c.c_str());
  EXPECT_EQ(a.c_str(), d.c_str());
  EXPECT_TRUE(a.GetHeader()->flags & TString::kFlagStatic);
  EXPECT_EQ(a.GetHeader()->used, 1u);
  TString e("x");
  e = "";
  // Assigning empty text goes back to the shared buffer instead of keeping the old one with a
  // length of zero.
  EXPECT_EQ(e.c_str(), a.c_str());
}

// The used count includes the terminator, so "abc" gives 4. A block has 20 bytes beyond its text
// capacity, and its last four bytes repeat the guard value from the header, which lets a write
// past the end be noticed.
TEST(TString, BufferLayout) {
  TString s("abc");
  const TString::Header* h = s.GetHeader();
  EXPECT_EQ(h->refs, 1u);
  EXPECT_EQ(h->flags, TString::kFlagMade);
  EXPECT_EQ(h->overhead, 20u);
  EXPECT_EQ(h->used, 4u);
  EXPECT_EQ(h->guard, TString::kGuard);
  EXPECT_GE(h->blockSize, 4u + 20u);
  std::uint32_t closing;
  std::memcpy(&closing, reinterpret_cast<const char*>(h) + h->blockSize - 4, 4);
  EXPECT_EQ(closing, TString::kGuard);
}

TEST(TString, CapacityClasses) {
  struct {
    // Up to 4096 a size that fits exactly keeps its class, as 32 does. Above that the class is the
    // next multiple of 4096 beyond the size, even for an exact multiple: 8192 / 4096 + 1 = 3
    // steps, or 12288.
    std::uint32_t need, klass;
  } cases[] = {{1, 32}, {32, 32}, {33, 64}, {100, 128}, {4096, 4096}, {4097, 8192}, {8192, 12288}, {10000, 12288}};
  for (auto c : cases) EXPECT_EQ(TString::CapacityClass(c.need), c.klass) << c.need;
}

TEST(TString, RepeatedAppendsReallocateRarely) {
  TString s("x");
  // The counters run on across tests, so the difference between two readings is what counts.
  auto before = Util::GetTStringAllocatorCounters();
  for (int i = 0; i < 10000; ++i) s += "0123456789";
  auto after = Util::GetTStringAllocatorCounters();
  EXPECT_EQ(s.GetLength(), 100001);
  // Growth goes by capacity classes: powers of two up to 4096, then steps of
  // 4096, so 100 kB of appends take a few dozen reallocations, not 10000.
  std::uint64_t growths = (after.reallocations - before.reallocations) + (after.allocations - before.allocations);
  // By those classes, growing from 32 to 4096 takes 7 steps and from there to 102400, the class
  // for 100002 bytes, another 24. That makes 31, with some room left below the limit.
  EXPECT_LT(growths, 40u);
  EXPECT_GE(s.GetHeader()->blockSize - 20, 100002u);
}

TEST(TString, SaturatedShareCountCopiesInsteadOfWrapping) {
  TString original("shared");
  std::vector<TString> copies;
  // Reserved in advance so that the vector does not grow during the loop and copy its strings
  // again, which could disturb the share counts.
  copies.reserve(TString::kMaxShares + 10);
  for (int i = 0; i < TString::kMaxShares + 5; ++i) copies.push_back(original);
  // The original holds one share itself, so kMaxShares - 1 copies fill the count and the last six
  // get buffers of their own.
  EXPECT_EQ(Refs(original), TString::kMaxShares);
  // The copies beyond the count's range got buffers of their own.
  EXPECT_NE(copies.back().c_str(), original.c_str());
  EXPECT_EQ(std::string(copies.back()), "shared");
  copies.clear();
  // The count can be trusted after reaching its limit: the copies that shared give back exactly
  // what they took, and the original is the sole owner again.
  EXPECT_EQ(Refs(original), 1u);
  EXPECT_EQ(std::string(original), "shared");
}

TEST(TString, FormatAndComparison) {
  TString s;
  // The value has its top bit set and must print as eight hex digits, without a sign or extended
  // digits.
  s.Format("%lX-%ld", static_cast<unsigned long>(0x8000002Au), 1000L);
  EXPECT_EQ(std::string(s), "8000002A-1000");
  TString fmt("%s=%d");
  TString t;
  t.Format(fmt, "n", 5);
  EXPECT_EQ(std::string(t), "n=5");
  EXPECT_TRUE(TString("Abc") == "Abc");
  EXPECT_FALSE(TString("Abc") == "abc");
  EXPECT_TRUE(TString("a") != TString("b"));
}

TEST(TString, WideAndBstrConversion) {
  // Wide text is stored as UTF-8, so the single character U+00F6 becomes the two bytes C3 B6.
  TString w(L"K\u00f6rvex");
  EXPECT_EQ(std::string(w), "K\xc3\xb6rvex");
  TString none(static_cast<const wchar_t*>(nullptr));
  EXPECT_TRUE(none.IsEmpty());
  char16_t bstr[] = u"\u20acuro";
  TString b("old");
  b.AssignBSTR(bstr);
  EXPECT_EQ(std::string(b),
            "\xe2\x82\xac"
            "uro");
  // A null BSTR empties the string instead of leaving the old text.
  b.AssignBSTR(nullptr);
  EXPECT_TRUE(b.IsEmpty());
}

TEST(TString, AssignCopiesAtMostCount) {
  TString s("keep");
  // The count is an upper limit: copying also stops at the terminator, so a count of 10 on "ab"
  // takes two characters. A count of 0 empties the string.
  s.Assign("abcdef", 3);
  EXPECT_EQ(std::string(s), "abc");
  s.Assign("ab", 10);
  EXPECT_EQ(std::string(s), "ab");
  s.Assign("ab", 0);
  EXPECT_TRUE(s.IsEmpty());
  char buffer[8];
  // CopyTo is given no size, so the buffer must have room for the length plus the terminator, here
  // 5 of its 8 bytes.
  TString("copy").CopyTo(buffer);
  EXPECT_STREQ(buffer, "copy");
}

TEST(TString, FailedAllocationLeavesAnEmptyString) {
  // Making a string first gets the shared empty string set up, so the failure armed next strikes
  // the buffer of s and not that setup.
  TString warm("makes the shared empty string first");
  korvex::sim::FailNthCall(korvex::sim::Fault::kStringAllocation, 1);
  TString s("this needs a buffer");
  EXPECT_TRUE(s.IsEmpty());
  // After a failed allocation there is no header at all, which differs from an ordinary empty
  // string that points to the static buffer. IsEmpty and the append below have to work in this
  // state.
  EXPECT_EQ(s.GetHeader(), nullptr);
  // The next write starts again from the shared empty string.
  s += "works again";
  EXPECT_EQ(std::string(s), "works again");
}

}  // namespace
