// AppCoreLib: the host's notifications, application messages, server mode,
// launch approval of program features, permissions and the data file name.
#pragma once

#include "host/platform.h"
#include "host/utilitieslib.h"

// ---- The company file --------------------------------------------------

// ---- Server mode and launch approval -----------------------------------

// ---- Notifications and application messages ----------------------------
