// The Windows base calls the module makes beyond host/platform.h: events and
// timed waits, handles, temporary file names, and deleting files and making
// and removing folders.  Each failing call sets the calling thread's last
// error (GetLastError) to the number Windows would set.
#pragma once

#include "host/platform.h"

#define INFINITE 0xFFFFFFFFu
#define WAIT_OBJECT_0 0x00000000u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu

#define ERROR_INVALID_HANDLE 6
#define ERROR_INVALID_PARAMETER 87
#define ERROR_BUFFER_OVERFLOW 111
#define ERROR_DIR_NOT_EMPTY 145
#define ERROR_GEN_FAILURE 31
#define ERROR_FILE_EXISTS 80
#define ERROR_NOT_SAME_DEVICE 17
#define ERROR_SHARING_VIOLATION 32
#define ERROR_DISK_FULL 112
#define ERROR_FILENAME_EXCED_RANGE 206

extern "C" {

// ---- Events, waits and handles -------------------------------------------

// Makes an event, signalled or not (`initialState`).  A manual-reset event
// stays signalled until ResetEvent; an auto-reset one is reset by the wait it
// releases.  Security attributes and names are not supported: pass null.
// Returns the event's handle, or null with the last error set.
HANDLE CreateEventA(void* securityAttributes, BOOL manualReset, BOOL initialState, const char* name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

// Waits until `handle` is signalled or `milliseconds` have passed (INFINITE:
// no limit).  Returns WAIT_OBJECT_0, WAIT_TIMEOUT, or WAIT_FAILED with the
// last error set (ERROR_INVALID_HANDLE for a handle that is not open).
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);

// Closes a handle.  A handle is closed once; closing it again (or closing a
// handle that was never open) fails with ERROR_INVALID_HANDLE.  A thread
// waiting on a handle that another thread closes is not released by it.
BOOL CloseHandle(HANDLE handle);

// ---- Temporary names, files and folders ------------------------------------

// Makes a unique file name "<path>/<prefix><XXXX>.tmp" (the first three
// characters of `prefix`, four hexadecimal digits) into `tempFileName`
// (MAX_PATH characters).  With `unique` 0 the name is found by creating the
// file, empty, so no other caller can get it, and the number used is
// returned; otherwise `unique` is used and no file is made.  Returns 0 on
// failure with the last error set (3 when `path` does not exist).
UINT GetTempFileNameA(const char* path, const char* prefix, UINT unique, char* tempFileName);

// Deletes a file (not a folder).  Fails with 2 when it does not exist, 3
// when its folder does not exist, 5 when it may not be deleted.
BOOL DeleteFileA(const char* fileName);

// Makes one folder; its parent must exist (3 otherwise).  Fails with 183
// when anything of that name exists.  A folder made inside a private folder
// (one that only its owner may enter) is private too, as a folder inherits
// its parent's access rights on Windows.
BOOL CreateDirectoryA(const char* pathName, void* securityAttributes);

// Removes an empty folder: 145 when it is not empty, 2 or 3 when it is not
// there.
BOOL RemoveDirectoryA(const char* pathName);

// Moves (renames) a file or folder; never replaces anything: fails with 183
// when `newName` exists, 2 or 3 when `existingName` or the new folder is not
// there.  A file moved to another file system is copied and then deleted.
BOOL MoveFileA(const char* existingName, const char* newName);
// Copies a file, replacing a file at `newName` unless `copyFlags` holds
// COPY_FILE_FAIL_IF_EXISTS (80 then).  No progress routine, data or cancel
// flag is supported: pass null.  A copy that fails leaves no new file.
#define COPY_FILE_FAIL_IF_EXISTS 0x00000001u
BOOL CopyFileExA(const char* existingName, const char* newName, void* progressRoutine, void* data, BOOL* cancel,
                 DWORD copyFlags);
// Sets a file's attributes: FILE_ATTRIBUTE_NORMAL (0x80) makes it writable,
// FILE_ATTRIBUTE_READONLY (1) read-only; other bits are ignored.  Fails with
// 2 or 3 when the file is not there.
BOOL SetFileAttributesA(const char* fileName, DWORD attributes);

// The system's text for an error number.  With FORMAT_MESSAGE_ALLOCATE_BUFFER
// `buffer` is a char** that receives a text made for the caller, who frees
// it with LocalFree; otherwise the text is copied into `buffer` of `size`
// characters.  Only FORMAT_MESSAGE_FROM_SYSTEM is supported (the source and
// the arguments are ignored, inserts never made).  Returns the text's
// length, or 0 with the last error set.
#define FORMAT_MESSAGE_ALLOCATE_BUFFER 0x00000100u
#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200u
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000u
#define LANG_NEUTRAL 0x00
#define SUBLANG_DEFAULT 0x01
#define MAKELANGID(primary, sub) ((((WORD)(sub)) << 10) | (WORD)(primary))
DWORD FormatMessageA(DWORD flags, const void* source, DWORD messageId, DWORD languageId, char* buffer, DWORD size,
                     void* arguments);
// Frees a block the system made for the caller; returns null.
void* LocalFree(void* block);

}  // extern "C"
