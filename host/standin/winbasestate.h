// Settings of the stand-in's Windows base calls that the sim changes.
#pragma once

#include <cstddef>
#include <memory>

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

// An object behind a handle of another kind than an event (a process, a
// thread).  Its handle shares the values and CloseHandle of the events:
// closing the handle calls Closed() once and lets the table's reference go.
class HandleObject {
 public:
  virtual ~HandleObject() = default;
  virtual void Closed() {}
};
// Gives `object` a new handle value, never used before.
HANDLE OpenHandleObject(std::shared_ptr<HandleObject> object);
// The object behind an open handle, or null (a closed handle or an event).
std::shared_ptr<HandleObject> FindAnyHandleObject(HANDLE handle);
// The same when the object is a T; null for an object of another kind.
template <class T>
std::shared_ptr<T> FindHandleObject(HANDLE handle) {
  return std::dynamic_pointer_cast<T>(FindAnyHandleObject(handle));
}
// The open handles of other kinds whose object `isKind` answers true for.
std::size_t OpenHandleObjectCount(bool (*isKind)(const HandleObject&));

// Process and thread handles (CreateProcessA) open now.
std::size_t OpenProcessHandleCount();

// The Windows error number for a C library errno value of a file call on
// `path` (ENOENT becomes 3 rather than 2 when the folder holding `path`
// does not exist either).
DWORD WindowsErrorFromErrno(int error, const char* path);

}  // namespace korvex::standin
