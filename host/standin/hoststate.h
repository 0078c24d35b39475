// State of the stand-in host shared by its libraries: the data folder, the
// INI file names, the host frame window and the fault switches.  Only the
// stand-in's own sources include this; the sim control panel sets it.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "host/platform.h"

namespace korvex::standin {

// Kinds of call that a test can make fail.
enum class FaultKind {
  kStringAllocation,  // the string allocator returns no block
  kFileOperation,     // a file-system call of the host fails
  kFileCopy,          // CopyFileExA alone fails
  kFileMove,          // MoveFileA alone fails
  kPreferenceWrite,   // a company or user preference write fails
  kAttachedDocWrite,  // a write to the attached-document table fails
  kFileValueWrite,    // a write of the company file's own values (its store ids) fails
  kQuery,             // a data query of the company file fails when it runs
  // A call of the internet client fails (the code it fails with is the
  // internet client's, ic::SetCallFaultCode).
  kICInitialize,
  kICOpenInet,
  kICConnect,
  kICSendRequest,  // ICSendDataRequest, ICSendFileRequest, ICGetFileRequest
  kICSetHTTPInfo,
  kICSetSSLInfo,
  kICInitiate,
  kICDisconnect,
  kICCloseInet,
  kCount
};

// Counts one call of `kind`; returns true when this call is to fail.
bool ConsumeFault(FaultKind kind);
void SetFault(FaultKind kind, int nth, bool fromThenOn);
void ClearFaults();
// The last error a file call fails with when its fault is switched on
// (ERROR_ACCESS_DENIED unless set).
DWORD FileFaultError();
void SetFileFaultError(DWORD error);

// Points a test may watch: a call that changed files, a preference or the
// attached-document table has just succeeded, or a fetched file has just
// been written whole.  The observer runs on the thread of the call.
enum class Seam { kFileOperation, kPreferenceWrite, kAttachedDocWrite, kDownloadCompleted };
void PassSeam(Seam seam);
void SetSeamObserver(std::function<void(Seam)> observer);

// The host's data folder (log, INI files, temporary files); made on first
// use, per user by default.
std::filesystem::path DataFolder();
void SetDataFolder(const std::filesystem::path& folder);

// The platform's memory-backed folder shared by all users ("/dev/shm"), in
// which a user without a runtime folder gets a private folder of its own.
std::filesystem::path SharedMemoryFolder();
void SetSharedMemoryFolder(const std::filesystem::path& folder);

// The host's debug and data INI files.
std::string DebugIniPath();
std::string DataIniPath();
void SetDebugIniPath(const std::string& path);
void SetDataIniPath(const std::string& path);
// A value this process reads for `key` of `section` of the INI file `file`
// where the file does not hold the key; an empty value takes it back.
void SetSessionProfileValue(const std::string& file, const std::string& section, const std::string& key,
                            const std::string& value);

HWND HostFrameWindow();

}  // namespace korvex::standin
