// The Windows shell calls the module makes: opening a document with the
// program the user's desktop associates with it, the "open with" choice,
// the user's desktop folder, and deleting a folder with everything in it.
//
// Here the desktop's opener is a program (xdg-open unless the host's
// settings name another) started with an argument vector: the document's
// path is one argument of its own and never passes through a command
// interpreter.  The host can be told to record what it would open and run
// nothing (korvex::sim::SetShellOpenRecordOnly).
#pragma once

#include <cstdint>

#include "host/platform.h"

// ShowWindow values the module passes.
#define SW_SHOWNORMAL 1
#define SW_SHOWDEFAULT 10

// ShellExecuteA's failure results (32 and below).
#define SE_ERR_FNF 2
#define SE_ERR_PNF 3
#define SE_ERR_ACCESSDENIED 5
#define SE_ERR_OOM 8
#define SE_ERR_SHARE 26
#define SE_ERR_ASSOCINCOMPLETE 27
#define SE_ERR_DDETIMEOUT 28
#define SE_ERR_DDEFAIL 29
#define SE_ERR_DDEBUSY 30
#define SE_ERR_NOASSOC 31
#define SE_ERR_DLLNOTFOUND 32

// The last error of a launch the user cancelled.
#define ERROR_CANCELLED 1223
// The last error of a launch for which no program is associated.
#define ERROR_NO_ASSOCIATION 1155

// Folder numbers of SHGetSpecialFolderPathA.
#define CSIDL_DESKTOPDIRECTORY 0x0010

// The record of ShellExecuteExA.  `cbSize` must be sizeof(SHELLEXECUTEINFOA);
// `fMask` 0 is the only mask known here.
typedef struct _SHELLEXECUTEINFOA {
  DWORD cbSize;
  ULONG fMask;
  HWND hwnd;
  const char* lpVerb;
  const char* lpFile;
  const char* lpParameters;
  const char* lpDirectory;
  int nShow;
  HINSTANCE hInstApp;  // set by the call: a value above 32 on success, else the failure result
  void* lpIDList;
  const char* lpClass;
  void* hkeyClass;
  DWORD dwHotKey;
  HANDLE hIcon;
  HANDLE hProcess;
} SHELLEXECUTEINFOA;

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

// Carries out `operation` on the document `file`: "open" (or null) opens it
// with the program the desktop associates with it; "explore" shows the
// folder `file` in the desktop's file manager.  `parameters` and
// `directory` must be empty or null; `owner` and `show` are accepted as
// given.  Returns a value above 32 once the opener has started; otherwise
// SE_ERR_FNF when the document does not exist, SE_ERR_PNF when its folder
// does not, SE_ERR_ACCESSDENIED when it cannot be read, SE_ERR_NOASSOC when
// the desktop has no opener, SE_ERR_OOM when no process can be started, 0
// for a null file, and sets the last error.  A folder is not a document
// and a document not a folder (SE_ERR_ACCESSDENIED).
HINSTANCE ShellExecuteA(HWND owner, const char* operation, const char* file, const char* parameters,
                        const char* directory, int show);

// The same with a record: the verb "open" or "openas" (the desktop's choice
// of a program for the document).  Returns TRUE once the program has
// started, with `hInstApp` above 32; FALSE with `hInstApp` the failure
// result and the last error set (ERROR_NO_ASSOCIATION when no program can
// be offered, ERROR_CANCELLED when the user cancelled the choice).
BOOL ShellExecuteExA(SHELLEXECUTEINFOA* info);

// Copies the path of the user's folder `folder` (CSIDL_DESKTOPDIRECTORY:
// the desktop folder) into `path` (MAX_PATH characters), without a closing
// separator.  FALSE, leaving `path` empty, when the folder does not exist
// (with `create`, it is made first) or `folder` is not one known here.
BOOL SHGetSpecialFolderPathA(HWND owner, char* path, int folder, BOOL create);

// With FO_DELETE deletes each path of `pFrom`: a file, or a folder with
// everything below it.  A symbolic link is deleted, never followed.  A path
// that does not exist is skipped.  Returns 0 when every path is gone;
// otherwise the system's error number of the first failure (the paths
// after it are still tried), ERROR_INVALID_PARAMETER for another operation
// or an empty list.
int SHFileOperationA(SHFILEOPSTRUCTA* operation);

}  // extern "C"
