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

  // Whether online record updates may be sent now.
  static bool IsCloudUpdateEnabled();
  // Sets the switch and the value it returns to when the outermost block of
  // updates ends, also while a block is open.  Called when a company file
  // opens and when the activated state changes.
  static void SetIsCloudUpdateEnabledByDefault(bool enabled);

  static bool s_isCloudUpdateEnabled;           // true at start
  static bool s_isCloudUpdateEnabledByDefault;  // true at start
};
