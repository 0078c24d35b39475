// HostToolsLib: the host's tools as the module calls them: data queries on
// the company file, database transactions, the working display, paths and
// files, the debug and data INI file names, date formatting.
#pragma once

#include <cstdint>

#include "host/hosttypes.h"
#include "host/platform.h"
#include "host/utilitieslib.h"

// ---- The debug and data INI files --------------------------------------
// Full paths of the host's debug INI file and data INI file.
Util::TString GetKXDebugIniFileName();
Util::TString GetKXDataIniFileName();

// ---- Data queries (DQEWrapper) -----------------------------------------

// ---- Working display ---------------------------------------------------

// ---- Paths and files ---------------------------------------------------

// ---- Dates -------------------------------------------------------------
