// The host field codes the query engine knows: each names one column of one
// table of the company file and says how its values are typed.  Queries are
// written only from these fixed names.
#pragma once

#include <cstdint>

namespace korvex::standin {

enum class DqeType {
  kInt,            // a 32-bit number
  kShort,          // a 16-bit number
  kBool,           // 0 or 1
  kText,           // text
  kDateTime,       // date-time text of the attached-document table
  kDate,           // host date (day number)
  kTViewType,      // transaction view type
  kTransPtr,       // transaction record number
  kListElementID,  // list element record number, 0 for none
};

struct DqeField {
  std::int32_t code;
  const char* table;
  const char* column;
  DqeType type;
};

// The field of `code`, or null when the engine does not know it.
const DqeField* FindDqeField(std::int32_t code);

// True for the types whose values are numbers.
inline bool IsNumeric(DqeType type) {
  return type != DqeType::kText && type != DqeType::kDateTime;
}

}  // namespace korvex::standin
