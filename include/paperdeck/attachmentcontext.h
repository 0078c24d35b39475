// AttachmentContext: the exported base of everything a document can be
// attached to (a transaction, a list entry, the company file), with the
// module-wide helpers that read an online record's fields.
#pragma once

#include "host/utilitieslib.h"
#include "online/docmanfieldmap.h"

class AttachmentContext {
 public:
  // The text stored under `id` in `map`, or the shared empty string when the
  // map has no such id.  The reference stays valid while the map entry does.
  static const Util::TString& ValueForField(int id, const DocManFieldMap& map);
};
