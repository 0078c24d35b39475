// DocManFieldMap: one online record as the query-results parser hands it to
// its clients, and as contexts and maintenance read it: the texts of the
// record's fields by numeric field id.  An absent id means an empty field.
#pragma once

#include <unordered_map>

#include "host/utilitieslib.h"

typedef std::unordered_map<int, Util::TString> DocManFieldMap;

// Empties `map` and gives it the shape the parser makes it with: 8 buckets
// and a maximum load factor of 1.0.
inline void ResetDocManFieldMap(DocManFieldMap& map) {
  map.clear();
  map.max_load_factor(1.0f);
  map.rehash(8);
}
