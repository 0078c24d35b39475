// Record selection of the test service: query clauses, column and sort lists,
// and query options, as API_DoQuery, API_PurgeRecords and API_GetNumRecords
// take them.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "testserver/servicestate.h"

namespace vaultrix::internal {

struct Clause {
  const FieldDef* field = nullptr;
  std::string op;  // upper case: EX XEX GT GTE LT LTE CT XCT SW XSW
  std::string value;
};

// Clauses "{'fid'.OP.'value'}" joined by AND and OR; AND binds closer than OR.
// The field is named by id or by name.
class Query {
 public:
  // Reads a query text; an empty text selects every record. Returns false with
  // a reason for a text that is not a query.
  bool Parse(std::string_view text, Table table, std::string* error);
  // Whether a record whose field texts `value` gives is selected.
  bool Matches(const std::function<std::string(int)>& value) const;

 private:
  std::vector<std::vector<Clause>> m_anyOf;  // OR of ANDs
};

struct QueryOptions {
  std::string sort_order;  // one letter A or D per sort field; the last applies to the rest; default A
  std::optional<std::size_t> num;
  std::optional<std::size_t> skip;

  bool Descending(std::size_t sort_field) const;
};

// Options joined by ".": "sortorder-D", "sortorder-AD", "num-N", "skp-N";
// others are ignored. Returns false with a reason for a bad number.
bool ParseOptions(std::string_view text, QueryOptions* out, std::string* error);

// Field ids or names joined by "."; "a" means every field of the table. An
// empty entry is skipped. Returns false with a reason for a field the table
// does not have.
bool ParseFieldList(std::string_view text, Table table, std::vector<const FieldDef*>* out, std::string* error);

// Orders two field texts: the empty text first, then whole numbers by value,
// then every other text byte by byte. One order over all texts, so that a
// sort by it is well defined whatever a field holds, and records sorted by
// ids such as "8000002A-1000" come in the order the client compares those
// ids in. Negative, 0 or positive.
int CompareFieldValues(const std::string& a, const std::string& b);

}  // namespace vaultrix::internal
