// EditionCoreLib's edition check, on the flavor that FeaturesLib reports.
#include "host/editioncorelib.h"

#include "host/featureslib.h"

namespace EditionCore {

bool IsAccountantEdition() { return GetKXEditionFlavor() == "accountant"; }

}  // namespace EditionCore
