// Small text helpers of the test server: base64, URL coding, random tokens,
// dates, numbers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vaultrix::internal {

std::string Base64Encode(std::string_view bytes);
// Decodes standard base64; white space is skipped. Returns nullopt for any
// other character outside the alphabet or a bad length.
std::optional<std::string> Base64Decode(std::string_view text);

// Decodes %XX escapes (and '+' as a blank when plus_is_space is set).
std::string UrlDecode(std::string_view text, bool plus_is_space);
// Escapes every byte but A-Z a-z 0-9 - _ . ~ as %XX.
std::string UrlEncode(std::string_view text);
// UrlEncode for one segment of an address's path: a segment that is only
// dots ("." or "..") has them escaped too, since clients remove such
// segments from an address before they send it.
std::string UrlPathSegment(std::string_view text);
// Splits a query string ("a=1&b=2") into decoded name/value pairs, in order.
std::vector<std::pair<std::string, std::string>> ParseQueryString(std::string_view query);

// `count` random characters from `alphabet`, from the system's strong source.
std::string RandomToken(std::size_t count, std::string_view alphabet = "0123456789abcdef");

bool EqualsNoCase(std::string_view a, std::string_view b);
bool StartsWithNoCase(std::string_view text, std::string_view prefix);
std::string Trim(std::string_view text);
std::vector<std::string> Split(std::string_view text, char separator);

// A whole decimal integer (optional sign, no other character), or nullopt.
std::optional<std::int64_t> ParseInteger(std::string_view text);

// A date value as the service takes it: milliseconds since 1970 as an integer,
// or a date "YYYY-MM-DD", "MM/DD/YYYY", "M/D/YYYY" or "MM/DD/YY" (midnight UTC).
// Returns the milliseconds, or nullopt for anything else.
std::optional<std::int64_t> ParseDateValue(std::string_view text);

// "2024-05-01T12:00:00.123Z" for milliseconds since 1970.
std::string FormatTimestamp(std::int64_t milliseconds);

}  // namespace vaultrix::internal
