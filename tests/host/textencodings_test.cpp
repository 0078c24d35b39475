/*
 * Runs tables of text through the XML encoder and the URI component encoder and decoder, comparing
 * each result with its expected bytes. The first URI table is read in both directions, so each of
 * its rows must also decode back to the text it was made from.
 */
#include <gtest/gtest.h>

#include <string>

#include "host/utilitieslib.h"

namespace {

TEST(XMLEncodeTest, EscapesTheFiveMarkupCharactersAndCopiesTheRest) {
  struct Case {
    const char* text;
    const char* encoded;
  } cases[] = {
      {"", ""},
      {"plain text 123", "plain text 123"},
      {"a&b<c>d\"e'f", "a&amp;b&lt;c&gt;d&quot;e&apos;f"},
      {"&amp;", "&amp;amp;"},
      {"]]>", "]]&gt;"},
      {"Gr\xC3\xBC\xC3\x9F\x65", "Gr\xC3\xBC\xC3\x9F\x65"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(Util::XMLEncode(c.text).c_str(), c.encoded) << c.text;
  }
}

TEST(URIComponentTest, EncodesAllButTheUnreservedCharacters) {
  struct Case {
    const char* text;
    const char* encoded;
  } cases[] = {
      {"", ""},
      {"AZaz09-_.!~*'()", "AZaz09-_.!~*'()"},
      {"/home/ann/My Docs/a&b.pdf", "%2Fhome%2Fann%2FMy%20Docs%2Fa%26b.pdf"},
      {"?#=+%", "%3F%23%3D%2B%25"},
      {"\xC3\xA9", "%C3%A9"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(Util::EncodeURIComponent(c.text, 0).c_str(), c.encoded) << c.text;
    Util::TString decoded(c.encoded);
    Util::DecodeURIComponent(decoded, 0);
    EXPECT_STREQ(decoded.c_str(), c.text) << c.encoded;
  }
}

// A percent sign is decoded only when two hex digits follow it. Otherwise it is copied and the
// scan goes on at the next character, so "%%41" gives "%A". "%00" stays as text, since a decoded
// NUL would end the C string at "name".
TEST(URIComponentTest, DecodingLeavesBrokenEscapesAndNulAlone) {
  struct Case {
    const char* text;
    const char* decoded;
  } cases[] = {
      {"a+b", "a+b"},
      {"%41%62", "Ab"},
      {"%4", "%4"},
      {"%", "%"},
      {"%zz%4g", "%zz%4g"},
      {"%%41", "%A"},
      {"name%00.pdf", "name%00.pdf"},
  };
  for (const Case& c : cases) {
    Util::TString text(c.text);
    Util::DecodeURIComponent(text, 0);
    EXPECT_STREQ(text.c_str(), c.decoded) << c.text;
  }
}

}  // namespace
