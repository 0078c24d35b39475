// The Windows shell's file operations the module makes: deleting a file or
// a folder with everything in it.
#pragma once

#include "host/platform.h"

// Operations of SHFileOperationA; only deleting is known here.
#define FO_DELETE 0x0003
// Flags of SHFileOperationA.  The host shows no progress and asks no
// question in any case, so these only say what the caller wants.
#define FOF_SILENT 0x0004
#define FOF_NOCONFIRMATION 0x0010

// The record of SHFileOperationA.  `pFrom` is a list of paths, each ended
// by a zero byte, the list ended by a second one.
typedef struct _SHFILEOPSTRUCTA {
  HWND hwnd;
  UINT wFunc;
  const char* pFrom;
  const char* pTo;
  WORD fFlags;
  BOOL fAnyOperationsAborted;
  void* hNameMappings;
  const char* lpszProgressTitle;
} SHFILEOPSTRUCTA;

extern "C" {

// With FO_DELETE deletes each path of `pFrom`: a file, or a folder with
// everything below it.  A symbolic link is deleted, never followed.  A path
// that does not exist is skipped.  Returns 0 when every path is gone;
// otherwise the system's error number of the first failure (the paths
// after it are still tried), ERROR_INVALID_PARAMETER for another operation
// or an empty list.
int SHFileOperationA(SHFILEOPSTRUCTA* operation);

}  // extern "C"
