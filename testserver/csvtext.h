// CSV rows of API_ImportFromCSV.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vaultrix::internal {

// Splits CSV text into rows of values. Values are separated by ",", rows by
// CR LF or LF; a value in double quotes may hold commas, line breaks and
// doubled quotes (""), which stand for one quote. Lines holding nothing are
// skipped. Returns false with a reason for an unterminated quote or text
// after a closing quote.
bool ParseCsv(std::string_view text, std::vector<std::vector<std::string>>* rows, std::string* error);

}  // namespace vaultrix::internal
