/*
 * Populating the base context info from a field map changes nothing.
 */
#include "paperdeck/contextinfo.h"

ContextInfo::~ContextInfo() = default;

void ContextInfo::PopulateFromFieldMap(const DocManFieldMap& /*map*/) {}
