// The Windows registry calls the module makes: reading a text value of a
// key of the machine's settings.  The stand-in's registry holds the values
// the host's installers would have written (korvex::sim::SetMachineRegistryValue);
// it is read-only to the module.
#pragma once

#include <cstdint>

#include "host/platform.h"

typedef struct HKEY__* HKEY;
typedef DWORD REGSAM;

// The machine's settings, the only root the stand-in knows.
#define HKEY_LOCAL_MACHINE ((HKEY)(std::uintptr_t)0x80000002u)

// Access rights of RegOpenKeyExA.
#define KEY_QUERY_VALUE 0x0001u
#define KEY_READ 0x20019u

// Value types.
#define REG_SZ 1u

// More data than the caller's buffer holds.
#define ERROR_MORE_DATA 234

extern "C" {

// Opens the key `subKey` ("Software\\Maker\\Product", separators "\\",
// compared without regard to case) of `root` for reading; `options` must be
// 0.  Returns ERROR_SUCCESS with the key in `*result`, which the caller
// closes with RegCloseKey; ERROR_FILE_NOT_FOUND when no value of the key is
// set; ERROR_ACCESS_DENIED for access other than reading;
// ERROR_INVALID_PARAMETER for a bad argument.
LONG RegOpenKeyExA(HKEY root, const char* subKey, DWORD options, REGSAM access, HKEY* result);

// Reads the value `name` of an open key.  `reserved` must be null.  With
// `data` null, stores the size the value needs (its terminating zero
// included) into `*size`.  Otherwise copies the text and its terminating
// zero into `data` of `*size` bytes and stores the bytes copied; a text that
// does not fit copies nothing and returns ERROR_MORE_DATA with the size it
// needs in `*size`.  `*type` (when given) receives REG_SZ.  Returns
// ERROR_FILE_NOT_FOUND for a value the key does not hold,
// ERROR_INVALID_HANDLE for a key that is not open.
LONG RegQueryValueExA(HKEY key, const char* name, DWORD* reserved, DWORD* type, BYTE* data, DWORD* size);

// Closes a key that RegOpenKeyExA opened: ERROR_SUCCESS, or
// ERROR_INVALID_HANDLE for a key that is not open.
LONG RegCloseKey(HKEY key);

}  // extern "C"
