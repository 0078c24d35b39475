// The context field table: the seventeen fields of a document record that
// say which object (transaction, name, account, item, company) the document
// is attached to.  A record persisted with one context clears the fields of
// every other kind by writing them empty, and the reconciliation's record
// query lists the same fields in the same order.
#pragma once

#include <array>

#include "host/utilitieslib.h"

// One context field: its name, its id as text and as a number.  The texts
// are the shared constants of DocManConstants.
struct ContextFieldDescriptor {
  const Util::TString* fieldName;
  const Util::TString* fieldIdText;
  const int* fieldId;
};

enum { kContextFieldCount = 17 };

// The table, in its fixed order; made on first use, read-only.
const std::array<ContextFieldDescriptor, kContextFieldCount>& GetContextFieldTable();
