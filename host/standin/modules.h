// Starting and stopping loaded libraries, for the sim.
#pragma once

#include "host/platform.h"

namespace korvex::standin {

// The instance handle of a library opened with dlopen, or null.
HINSTANCE InstanceOfLibrary(void* dlHandle);
// Runs InitInstance of the library's application objects with the library's
// module state current; false when one of them refused.
bool StartLibrary(HINSTANCE instance);
// Runs ExitInstance of the library's application objects.
void StopLibrary(HINSTANCE instance);

}  // namespace korvex::standin
