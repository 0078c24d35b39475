// Loading a library and finding its exports, as the module asks Windows for
// them.  Two kinds of library load:
// - libraries the host has registered under a file name with their exports
//   (korvex::sim::RegisterLibrary), which live in a folder (the host's
//   program folder unless registered elsewhere) and load no code;
// - the host's own helper libraries built for this platform, loaded from
//   disk only by a full path that ends in "<Name>.dll": the file opened is
//   the platform's shared library of that name in that folder,
//   "lib<Name>.so".
// A bare file name is searched for among the registered libraries alone,
// in whatever folder they were registered, as Windows searches several
// folders for one; nothing is ever loaded from disk by a bare name.  Each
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
#ifndef ERROR_INSUFFICIENT_BUFFER
#define ERROR_INSUFFICIENT_BUFFER 122
#endif
#ifndef ERROR_PROC_NOT_FOUND
#define ERROR_PROC_NOT_FOUND 127
#endif

extern "C" {

// Loads the library `fileName`: a bare file name (compared without regard
// to case; ".dll" is added to a name without an extension) names a
// registered library; a path names the registered library of that file
// name in that folder, else the helper library built for this platform at
// that path (see above).  Every load counts and is undone by one
// FreeLibrary.  Returns the library's handle, or null with
// ERROR_MOD_NOT_FOUND (126) when there is no such library or it cannot be
// loaded (logged).
HMODULE LoadLibraryA(const char* fileName);

// The export `name` (compared as given) of a loaded library, or null with
// ERROR_PROC_NOT_FOUND (127) when it has none, ERROR_INVALID_HANDLE (6) for a
// handle that names no loaded library.  Exports by ordinal are not supported.
FARPROC GetProcAddress(HMODULE module, const char* name);

// Copies the full path of `module` (null: the host's program file) into
// `buffer` of `size` characters with its terminator, and returns its length.
// A path that does not fit is cut to size - 1 characters; the call then
// returns `size` with ERROR_INSUFFICIENT_BUFFER.  0 with
// ERROR_INVALID_HANDLE for a handle that names no loaded library.
DWORD GetModuleFileNameA(HMODULE module, char* buffer, DWORD size);

// Undoes one LoadLibraryA.  FALSE with ERROR_INVALID_HANDLE (6) for a handle
// that names no loaded library.
BOOL FreeLibrary(HMODULE module);

}  // extern "C"
