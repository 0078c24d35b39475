// The product version and edition flavor of FeaturesLib: this stand-in is
// the Pro edition of release 28.
#include "host/featureslib.h"

int GetKXProductVersion() {
  return 28;
}

Util::TString GetKXEditionFlavor() {
  return Util::TString("pro");
}
