// FeaturesLib: the busy animation shown while an online request runs, the
// file-backup notification, the product version and edition flavor.
#pragma once

#include "host/platform.h"
#include "host/utilitieslib.h"

// ---- The busy animation (CSessionAnim) ---------------------------------

// ---- Product version and flavor ----------------------------------------
