// DocManFieldMap: one online record by numeric field id, as the reply
// parsers return it and as contexts and maintenance code read it.  Maps are
// made with 8 buckets (`DocManFieldMap map(8);`), enough for most records.
#pragma once

#include <unordered_map>

#include "host/utilitieslib.h"

typedef std::unordered_map<int, Util::TString> DocManFieldMap;
