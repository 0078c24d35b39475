// Settings of the stand-in's Windows base calls that the sim changes.
#pragma once

#include <cstddef>

#include "host/platform.h"

namespace korvex::standin {

// Finite timed waits longer than this end after it; 0 (the default) leaves
// every wait as asked.
void SetTimedWaitLimitMs(DWORD milliseconds);
DWORD TimedWaitLimitMs();

// Events open now, and closes of a handle that was not open (closed twice,
// or never opened), since the process started.
std::size_t OpenEventCount();
std::size_t BadHandleCloses();

// The Windows error number for a C library errno value of a file call on
// `path` (ENOENT becomes 3 rather than 2 when the folder holding `path`
// does not exist either).
DWORD WindowsErrorFromErrno(int error, const char* path);

}  // namespace korvex::standin
