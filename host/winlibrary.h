// Loading a library by name and finding its exports, as the module asks
// Windows for them.  The stand-in loads no code from disk: a library exists
// only when the host has registered it under its file name with its exports
// (korvex::sim::RegisterLibrary), and any other name fails to load.  Each
// failing call sets the calling thread's last error (GetLastError).
#pragma once

#include <cstdint>

#include "host/platform.h"

typedef std::intptr_t (*FARPROC)();

#ifndef ERROR_INVALID_HANDLE
#define ERROR_INVALID_HANDLE 6
#endif
#ifndef ERROR_MOD_NOT_FOUND
#define ERROR_MOD_NOT_FOUND 126
#endif
#ifndef ERROR_PROC_NOT_FOUND
#define ERROR_PROC_NOT_FOUND 127
#endif

extern "C" {

// Loads the registered library `fileName` (compared without regard to
// case; ".dll" is added to a name without an extension).  Every load counts
// and is undone by one FreeLibrary.  Returns the library's handle, or null
// with ERROR_MOD_NOT_FOUND (126) for a name that is not registered (a path
// included).
HMODULE LoadLibraryA(const char* fileName);

// The export `name` (compared as given) of a loaded library, or null with
// ERROR_PROC_NOT_FOUND (127) when it has none, ERROR_INVALID_HANDLE (6) for a
// handle that names no loaded library.  Exports by ordinal are not supported.
FARPROC GetProcAddress(HMODULE module, const char* name);

// Undoes one LoadLibraryA.  FALSE with ERROR_INVALID_HANDLE (6) for a handle
// that names no loaded library.
BOOL FreeLibrary(HMODULE module);

}  // extern "C"
