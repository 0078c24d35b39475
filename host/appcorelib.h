// AppCoreLib: the host's notifications, application messages, server mode,
// launch approval of program features, permissions and the data file name.
#pragma once

#include "host/platform.h"
#include "host/utilitieslib.h"

// ---- The company file --------------------------------------------------

// ---- Server mode and launch approval -----------------------------------

// True when the host runs as a server, with no user at the screen to answer
// messages.  `reserved` is 0.
bool IsServerMode(int reserved = 0);

// ---- Notifications and application messages ----------------------------
