/*
 * Converts between raw bytes or text and the forms used on the wire: base64, percent-escapes,
 * query strings, decimal integers, dates and timestamps. The functions keep no state between
 * calls; each works on its arguments and returns a new value, and the parsers report bad input as
 * nullopt instead of throwing. Larger parsers are built from smaller ones: a query string is split
 * first and decoded piece by piece, and a date is trimmed, tried as an integer, then read digit by
 * digit, checked against the calendar and turned into a day count.
 */
#include "testserver/wireutil.h"

#include <openssl/rand.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <random>

namespace vaultrix::internal {

namespace {

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Base64Value(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Counting years from March puts the leap day at the end of the year, so month lengths follow
  // one formula. For 1970-01-01, y becomes 1969, era 4, yoe 369, doy 306 and doe 135080; 4 *
  // 146097 + 135080 - 719468 gives day 0.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

bool ValidDate(std::int64_t y, int m, int d) {
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
  // The table allows 29 days in February for every year; the leap test below then takes that day
  // back, so 2000-02-29 passes and 1900-02-29 does not.
  if (d > kDays[m - 1]) return false;
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return !(m == 2 && d == 29 && !leap);
}

// Reads 1 to max_digits decimal digits at text[pos]; advances pos.
std::optional<int> ReadDigits(std::string_view text, std::size_t& pos, std::size_t min_digits, std::size_t max_digits) {
  std::size_t start = pos;
  int value = 0;
  while (pos < text.size() && pos - start < max_digits && std::isdigit(static_cast<unsigned char>(text[pos]))) {
    value = value * 10 + (text[pos] - '0');
    ++pos;
  }
  // On failure pos stays behind the digits already read, so callers must give up and not retry
  // from it.
  if (pos - start < min_digits) return std::nullopt;
  return value;
}

}  // namespace

std::string Base64Encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // The casts to unsigned char keep bytes of 0x80 and above from being sign-extended into the
    // neighbouring bits.
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += kBase64Alphabet[(v >> 18) & 63];
    out += kBase64Alphabet[(v >> 12) & 63];
    out += kBase64Alphabet[(v >> 6) & 63];
    out += kBase64Alphabet[v & 63];
  }
  const std::size_t rest = bytes.size() - i;
  // One or two bytes are left over; missing bits count as zero and '=' fills the group to four
  // characters. The single byte "M" (0x4D) gives the indexes 19 and 16, hence "TQ==".
  if (rest > 0) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kBase64Alphabet[(v >> 18) & 63];
    out += kBase64Alphabet[(v >> 12) & 63];
    out += rest == 2 ? kBase64Alphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::optional<std::string> Base64Decode(std::string_view text) {
  std::string out;
  out.reserve(text.size() / 4 * 3);
  unsigned accumulator = 0;
  int bits = 0;
  std::size_t symbols = 0;
  std::size_t padding = 0;
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (std::isspace(c)) continue;
    if (c == '=') {
      ++padding;
      ++symbols;
      continue;
    }
    const int value = Base64Value(c);
    // Once a '=' was seen, only more '=' or white space may follow, so "TQ==TQ==" is rejected.
    if (value < 0 || padding > 0) return std::nullopt;
    accumulator = (accumulator << 6) | static_cast<unsigned>(value);
    bits += 6;
    ++symbols;
    // At most 6 bits wait here between symbols, so one new symbol completes at most one byte.
    // Older bits shifted out of the accumulator were already written.
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((accumulator >> bits) & 0xFF);
    }
  }
  // Padding is required: "TQ" has two symbols and fails, while "TQ==" has four and passes. Empty
  // text decodes to an empty string, which differs from nullopt.
  if (symbols % 4 != 0 || padding > 2) return std::nullopt;
  return out;
}

std::string UrlDecode(std::string_view text, bool plus_is_space) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // An escape that is cut off or has non-hex digits is not an error; its '%' is copied as it
    // stands, so "%zz" and a final "%4" come out unchanged.
    if (c == '%' && i + 2 < text.size()) {
      const int hi = HexValue(text[i + 1]);
      const int lo = HexValue(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += (plus_is_space && c == '+') ? ' ' : c;
  }
  return out;
}

std::string UrlEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string UrlPathSegment(std::string_view text) {
  // UrlEncode leaves dots alone, so only a segment made up entirely of dots needs the loop below:
  // ".." becomes "%2E%2E", but "a.b" stays as it is.
  if (text.empty() || text.find_first_not_of('.') != std::string_view::npos) return UrlEncode(text);
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) out += "%2E";
  return out;
}

std::vector<std::pair<std::string, std::string>> ParseQueryString(std::string_view query) {
  std::vector<std::pair<std::string, std::string>> out;
  // Splitting comes before decoding so that an escaped "%26" or "%3D" ends up inside a name or
  // value and does not act as a separator.
  for (const std::string& part : Split(query, '&')) {
    if (part.empty()) continue;
    // Only the first '=' separates, so "a=b=c" gives the value "b=c"; a part without '=' becomes a
    // name with an empty value. Repeated names are all kept.
    const std::size_t eq = part.find('=');
    if (eq == std::string::npos) {
      out.emplace_back(UrlDecode(part, true), std::string());
    } else {
      out.emplace_back(UrlDecode(std::string_view(part).substr(0, eq), true),
                       UrlDecode(std::string_view(part).substr(eq + 1), true));
    }
  }
  return out;
}

std::string RandomToken(std::size_t count, std::string_view alphabet) {
  std::string out;
  out.reserve(count);
  std::vector<unsigned char> bytes(count);
  if (count > 0 && RAND_bytes(bytes.data(), static_cast<int>(count)) != 1) {
    // The strong source failed: fall back to the platform's random device,
    // which is still unpredictable enough for a test service.
    std::random_device device;
    for (auto& b : bytes) b = static_cast<unsigned char>(device());
  }
  // The remainder maps each byte to a character, so alphabet must not be empty. The default 16
  // characters divide 256 evenly and are equally likely.
  for (unsigned char b : bytes) out += alphabet[b % alphabet.size()];
  return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  // The length test must come first: substr would shorten the prefix-sized piece of a shorter
  // text. An empty prefix matches any text.
  return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

std::string Trim(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  return std::string(text.substr(begin, end - begin));
}

// Returns one piece more than there are separators, empty ones included: "a&&b" gives "a", "" and
// "b", and empty text gives one empty piece.
std::vector<std::string> Split(std::string_view text, char separator) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t at = text.find(separator, start);
    if (at == std::string_view::npos) {
      out.emplace_back(text.substr(start));
      return out;
    }
    out.emplace_back(text.substr(start, at - start));
    start = at + 1;
  }
}

std::optional<std::int64_t> ParseInteger(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::size_t i = 0;
  bool negative = false;
  if (text[0] == '-' || text[0] == '+') {
    negative = text[0] == '-';
    i = 1;
  }
  // Eighteen digits always fit in 64 bits, so the loop cannot overflow. Leading zeros count
  // towards the limit, and a lone sign is refused.
  if (i == text.size() || text.size() - i > 18) return std::nullopt;
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return negative ? -value : value;
}

std::optional<std::int64_t> ParseDateValue(std::string_view raw) {
  const std::string text = Trim(raw);
  // Integers are tried first, so bare digits such as "20240115" are milliseconds and never a
  // compact date.
  if (auto number = ParseInteger(text)) return number;
  std::size_t pos = 0;
  std::int64_t year = 0;
  int month = 0;
  int day = 0;
  if (text.size() == 10 && text[4] == '-' && text[7] == '-') {
    auto y = ReadDigits(text, pos, 4, 4);
    // Steps over the dash checked above. If a read fell short, pos may be off here, but the
    // combined test after the three reads rejects the text.
    ++pos;
    auto m = ReadDigits(text, pos, 2, 2);
    ++pos;
    auto d = ReadDigits(text, pos, 2, 2);
    if (!y || !m || !d || pos != text.size()) return std::nullopt;
    year = *y;
    month = *m;
    day = *d;
  } else {
    auto m = ReadDigits(text, pos, 1, 2);
    if (!m || pos >= text.size() || text[pos] != '/') return std::nullopt;
    ++pos;
    auto d = ReadDigits(text, pos, 1, 2);
    if (!d || pos >= text.size() || text[pos] != '/') return std::nullopt;
    ++pos;
    const std::size_t year_start = pos;
    auto y = ReadDigits(text, pos, 2, 4);
    // Years have two or four digits; three are refused.
    if (!y || pos != text.size() || pos - year_start == 3) return std::nullopt;
    year = *y;
    // Two-digit years pivot at 70: "69" becomes 2069 and "70" becomes 1970.
    if (pos - year_start == 2) year += year < 70 ? 2000 : 1900;
    month = *m;
    day = *d;
  }
  if (!ValidDate(year, month, day)) return std::nullopt;
  return DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400000LL;
}

std::string FormatTimestamp(std::int64_t milliseconds) {
  const std::time_t seconds = static_cast<std::time_t>(milliseconds / 1000);
  std::tm parts{};
  // gmtime_r breaks the time down in UTC, matching the "Z" suffix, and fills the caller's own
  // struct, so threads do not share a buffer.
  gmtime_r(&seconds, &parts);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", parts.tm_year + 1900, parts.tm_mon + 1,
                parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec, static_cast<int>(milliseconds % 1000));
  return buffer;
}

}  // namespace vaultrix::internal
