// AppCoreLib: the host's notifications, application messages, server mode,
// launch approval of program features, permissions and the data file name.
#pragma once

#include "host/platform.h"
#include "host/utilitieslib.h"

// ---- The company file --------------------------------------------------
// The open company file's full path; empty when no company file is open.
Util::TString GetDataFilename();

// ---- Server mode and launch approval -----------------------------------

// ---- Notifications and application messages ----------------------------
