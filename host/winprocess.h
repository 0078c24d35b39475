// The Windows process calls the module makes: starting another program as a
// process of its own, and reading its exit code.
//
// A program is started with an argument vector, never with a command line:
// each argument reaches the program as one argument of its own, whatever it
// holds (blanks, quotes, a leading "-"), and no command interpreter reads
// any of them.  The new process starts with no signal blocked (the host
// blocks SIGINT in all its threads, and a child would inherit that), with
// its standard input, output and error on /dev/null, and with none of the
// host's other open files.  It inherits the host's environment.
#pragma once

#include "host/platform.h"

// The exit code GetExitCodeProcess reports while the process runs.
#define STILL_ACTIVE 259

// The start-up information of a new process.  `cb` must be its size; no
// other member is looked at.
typedef struct _STARTUPINFOA {
  DWORD cb;
  char* lpReserved;
  char* lpDesktop;
  char* lpTitle;
  DWORD dwX;
  DWORD dwY;
  DWORD dwXSize;
  DWORD dwYSize;
  DWORD dwXCountChars;
  DWORD dwYCountChars;
  DWORD dwFillAttribute;
  DWORD dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  BYTE* lpReserved2;
  HANDLE hStdInput;
  HANDLE hStdOutput;
  HANDLE hStdError;
} STARTUPINFOA;

// What CreateProcessA hands back: a handle of the process and one of its
// main thread (each closed with CloseHandle), and their ids.
typedef struct _PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
} PROCESS_INFORMATION;

extern "C" {

// Starts the program at the path `applicationName` (null: `arguments[0]`)
// with `arguments`, a vector ended by null whose first entry is the name the
// program sees as its own.  The path is used as it is: no folder is
// searched for a bare name.  The attributes, the environment and the
// current folder must be null, `inheritHandles` FALSE and `creationFlags`
// 0; `startupInfo->cb` must be sizeof(STARTUPINFOA).
// On success fills `processInformation` and returns TRUE; the process runs
// on its own until it ends, whether or not its handles are still open.  On
// failure returns FALSE with the last error set: ERROR_FILE_NOT_FOUND (no
// such file), ERROR_PATH_NOT_FOUND (its folder does not exist),
// ERROR_ACCESS_DENIED (not a program this user may run),
// ERROR_INVALID_PARAMETER (a bad argument), ERROR_GEN_FAILURE (the system
// could not start it).
BOOL CreateProcessA(const char* applicationName, const char* const* arguments, void* processAttributes,
                    void* threadAttributes, BOOL inheritHandles, DWORD creationFlags, void* environment,
                    const char* currentDirectory, STARTUPINFOA* startupInfo, PROCESS_INFORMATION* processInformation);

// Stores the exit code of the process into `exitCode`: STILL_ACTIVE while it
// runs; once it has ended, the code it passed to exit, or 128 plus the
// number of the signal that ended it.  FALSE with ERROR_INVALID_HANDLE for a
// handle that is not an open process handle.
BOOL GetExitCodeProcess(HANDLE process, DWORD* exitCode);

// The id of the calling process.
DWORD GetCurrentProcessId();

}  // extern "C"
