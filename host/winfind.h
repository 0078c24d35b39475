// Listing folders and testing paths, as the module asks Windows and the
// host's tools for them.  Each failing Windows call sets the calling
// thread's last error (GetLastError).
#pragma once

#include <cstdint>

#include "host/platform.h"

#ifndef INVALID_HANDLE_VALUE
#define INVALID_HANDLE_VALUE ((HANDLE)(std::intptr_t)-1)
#endif
#ifndef ERROR_INVALID_HANDLE
#define ERROR_INVALID_HANDLE 6
#endif
#ifndef ERROR_NO_MORE_FILES
#define ERROR_NO_MORE_FILES 18
#endif
#ifndef ERROR_INVALID_PARAMETER
#define ERROR_INVALID_PARAMETER 87
#endif

#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_HIDDEN 0x00000002u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u

// 100-nanosecond intervals since 1601-01-01 (UTC).
typedef struct _FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
} FILETIME;

// One entry of a folder listing.
typedef struct _WIN32_FIND_DATAA {
  DWORD dwFileAttributes;   // FILE_ATTRIBUTE_DIRECTORY for a folder, ARCHIVE (with READONLY) for a file
  FILETIME ftCreationTime;  // these three are the time of the last change
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  char cFileName[MAX_PATH];
  char cAlternateFileName[14];  // always empty
} WIN32_FIND_DATAA;

extern "C" {

// Starts listing the entries that match `pattern`: a folder path followed by
// a name in which "*" stands for any run of characters and "?" for one
// ("folder/*" lists everything; names are matched without regard to case).
// A folder's listing holds its "." and ".." entries as well (both folders),
// first, then the other entries sorted by name; the root folder has neither.
// Stores the first entry in `*data` and returns a handle for FindNextFileA,
// or INVALID_HANDLE_VALUE with ERROR_FILE_NOT_FOUND (2) when nothing
// matches, ERROR_PATH_NOT_FOUND (3) when the folder does not exist,
// ERROR_ACCESS_DENIED (5) when it cannot be read.  The listing is taken when
// the call is made.
HANDLE FindFirstFileA(const char* pattern, WIN32_FIND_DATAA* data);
// Stores the next entry; FALSE with ERROR_NO_MORE_FILES (18) after the last,
// ERROR_INVALID_HANDLE (6) for a handle that is not an open listing.
BOOL FindNextFileA(HANDLE find, WIN32_FIND_DATAA* data);
// Ends a listing; FALSE with ERROR_INVALID_HANDLE for a handle that is not
// an open listing.
BOOL FindClose(HANDLE find);

// True when a file or folder of that path exists.
BOOL PathFileExistsA(const char* path);

}  // extern "C"

// The host tools' test: true when a file or folder of that path exists.
bool GFileExists(const char* path);
