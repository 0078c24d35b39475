/*
 * Splits CSV text in one pass over its bytes: a value grows until a comma or line end moves it
 * into the current row, and a line end moves the row into *rows. The end of the text counts as a
 * line end, so the last row needs none. On failure the rows finished earlier stay in *rows.
 */
#include "testserver/csvtext.h"

namespace vaultrix::internal {

bool ParseCsv(std::string_view text, std::vector<std::vector<std::string>>* rows, std::string* error) {
  std::vector<std::string> row;
  std::string value;
  bool row_has_content = false;
  std::size_t line = 1;
  std::size_t i = 0;
  auto end_row = [&] {
    // A blank line leaves row_has_content false and is skipped, while a line of just "" gives one
    // empty value and "a," gives two, the second empty.
    if (row_has_content) {
      row.push_back(std::move(value));
      rows->push_back(std::move(row));
    }
    row.clear();
    value.clear();
    row_has_content = false;
  };
  while (i < text.size()) {
    const char c = text[i];
    // A quote after other characters is an ordinary character: 5" stays 5".
    if (c == '"' && value.empty()) {
      // A quoted value runs to the next quote that is not doubled.
      row_has_content = true;
      ++i;
      bool closed = false;
      while (i < text.size()) {
        if (text[i] == '"') {
          if (i + 1 < text.size() && text[i + 1] == '"') {
            value += '"';
            i += 2;
            continue;
          }
          closed = true;
          ++i;
          break;
        }
        // Line breaks inside quotes count too, so that an error names the right line of the text.
        if (text[i] == '\n') ++line;
        value += text[i++];
      }
      if (!closed) {
        *error = "Unterminated quoted value in CSV line " + std::to_string(line) + ".";
        return false;
      }
      if (i < text.size() && text[i] != ',' && text[i] != '\r' && text[i] != '\n') {
        *error = "Text after a closing quote in CSV line " + std::to_string(line) + ".";
        return false;
      }
      // The separator after a quoted value ends it here, so that an empty
      // quoted value is kept as a value of its own.
      if (i < text.size() && text[i] == ',') {
        row.push_back(std::move(value));
        value.clear();
        ++i;
      }
      continue;
    }
    if (c == ',') {
      row_has_content = true;
      row.push_back(std::move(value));
      value.clear();
      ++i;
    } else if (c == '\r' || c == '\n') {
      end_row();
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      ++i;
      ++line;
    } else {
      row_has_content = true;
      value += c;
      ++i;
    }
  }
  end_row();
  return true;
}

}  // namespace vaultrix::internal
