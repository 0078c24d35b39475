// PrefsLib: the current host user, owner and administrator tests, the
// company name.
#pragma once

#include "host/platform.h"
#include "host/utilitieslib.h"
