// The product version and edition flavor of FeaturesLib: this stand-in is
// release 28, the Pro edition unless the sim names another flavor.
#include <string>

#include "host/featureslib.h"
#include "host/sim.h"

namespace {
std::string& Flavor() {
  static std::string flavor = "pro";
  return flavor;
}
}  // namespace

void korvex::sim::SetEditionFlavor(const std::string& flavor) { Flavor() = flavor; }

int GetKXProductVersion() {
  return 28;
}

Util::TString GetKXEditionFlavor() {
  return Util::TString(Flavor().c_str());
}
