// The host user's rights on the documents of an attached-to object, shared
// by the document lists' view filter and the edit check.
#pragma once

#include <cstdint>

// Whether the current host user may take `action` (2 view, 5 change) on
// the documents of the object (kind, type, ident) of a table row.  With
// `legalOnly` a name, account or item must be a legal record.  The Inbox
// (kind 6) is always allowed; `otherKinds` answers for any other kind.
bool ObjectPermission(short kind, short type, std::int32_t ident, int action, bool legalOnly, bool otherKinds);
