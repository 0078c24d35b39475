// Resource blocks of the loaded libraries, for the stand-in's resource
// manager and forms library.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "host/platform.h"

namespace korvex::standin {

struct ResourceBlock {
  std::string kind;
  int id = 0;
  std::string source;              // the resource file it came from
  std::vector<std::string> lines;  // the lines between its header and "end"
};

// The block of `kind` and `id` in `instance`'s resources, or null.
const ResourceBlock* FindResourceBlock(HINSTANCE instance, const std::string& kind, int id);

// A string-table text of `instance`; false when the table or entry does not
// exist.
bool LookupString(HINSTANCE instance, int table, int id, std::string& out);

// Splits a resource line into words; a word in double quotes is one word
// with its escapes resolved.  False when a quote is not closed or an escape
// is bad.
bool SplitResourceLine(const std::string& line, std::vector<std::string>& words);

}  // namespace korvex::standin
