// EditionCoreLib: the edition of the running host, as the module asks for
// it.
#pragma once

namespace EditionCore {

// True when the running host is one of the accountant editions (the
// edition flavor "accountant").
bool IsAccountantEdition();

}  // namespace EditionCore

// The edition (SKU) the running host was sold as.
class CActiveSKU {
 public:
  // True when the running host belongs to the edition tier named
  // `stratum` (such as "tam_stratum"); false for a null or empty name.
  static bool IsCurrentStratum(const char* stratum);
};
