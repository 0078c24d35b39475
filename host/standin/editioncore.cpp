// EditionCoreLib's edition checks: the accountant editions on the flavor
// that FeaturesLib reports, the edition tier as the sim sets it (none at
// start).
#include <string>

#include "host/editioncorelib.h"
#include "host/featureslib.h"
#include "host/sim.h"

namespace {
std::string& Stratum() {
  static std::string stratum;
  return stratum;
}
}  // namespace

void korvex::sim::SetEditionStratum(const std::string& stratum) {
  Stratum() = stratum;
}

namespace EditionCore {

bool IsAccountantEdition() {
  return GetKXEditionFlavor() == "accountant";
}

}  // namespace EditionCore

bool CActiveSKU::IsCurrentStratum(const char* stratum) {
  return stratum != nullptr && *stratum != 0 && Stratum() == stratum;
}
