// Events, timed waits, handles, temporary names and the file and folder calls
// of the Windows base, over the C++ thread library and POSIX file calls.
#include "host/winbase.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>

#include "host/standin/hoststate.h"
#include "host/standin/log.h"
#include "host/standin/winbasestate.h"
#include "host/utilitieslib.h"
#include "host/winfind.h"

namespace korvex::standin {
namespace {

// One event object. mutex guards signalled, and changed wakes its waiters. manualReset is set
// before the handle is given out and not changed after, so SetEvent may read it without the lock.
struct Event {
  std::mutex mutex;
  std::condition_variable changed;
  bool signalled = false;
  bool manualReset = true;
};

// Open handles by value.  Values are never used twice, so a stale handle
// can only fail, never reach another object.
std::mutex g_handlesMutex;
std::map<std::uintptr_t, std::shared_ptr<Event>> g_events;
std::map<std::uintptr_t, std::shared_ptr<HandleObject>> g_objects;
// Serves both tables, so a value is in one of them at most. It grows by 4 for each handle and is
// guarded by g_handlesMutex.
std::uintptr_t g_nextHandle = 0x1000;
std::size_t g_badCloses = 0;

// Longest time in milliseconds that a timed wait may last; 0 sets no limit.
std::atomic<DWORD> g_waitLimitMs{0};

// Returns shared ownership, so the event outlives a CloseHandle made while another thread still
// waits on it. The table lock is let go before the caller takes the event's own.
std::shared_ptr<Event> FindEvent(HANDLE handle) {
  std::lock_guard<std::mutex> lock(g_handlesMutex);
  auto it = g_events.find(reinterpret_cast<std::uintptr_t>(handle));
  return it == g_events.end() ? nullptr : it->second;
}

// "a/b" gives "a", "/x" gives "/" and "x" gives ".". A closing slash counts as a separator, so
// "a/b/" gives "a/b"; CreateDirectoryA strips it first for that reason.
std::string ParentOf(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Uses stat, so a link to a folder counts as a folder.
bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A fault switched on by the sim fails the call as a refused access would.
bool FileFault() {
  if (!ConsumeFault(FaultKind::kFileOperation)) return false;
  SetLastError(FileFaultError());
  return true;
}

// The same for the fault of one kind of call (a copy, a move) only.
bool FileFault(FaultKind only) {
  // The general fault is tried first; if it fires, the fault of this kind is not consumed and
  // stays for a later call.
  if (FileFault()) return true;
  if (!ConsumeFault(only)) return false;
  SetLastError(FileFaultError());
  return true;
}

// Copies the open file `from` into the open file `to`; false with errno set.
bool CopyContents(int from, int to) {
  // The kernel copies without a trip through this process where it can.
  for (;;) {
    // The null offsets make the kernel use and advance both files' own positions. If it gives up
    // partway, the loop below goes on from where it stopped.
    ssize_t n = ::copy_file_range(from, nullptr, to, nullptr, 1 << 30, 0);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      // These errors mean that this call cannot serve these files, not that copying is impossible,
      // so they lead to the plain read and write loop.
      if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) break;
      return false;
    }
  }
  static constexpr std::size_t kBufferSize = 1 << 20;
  std::unique_ptr<char[]> buffer(new char[kBufferSize]);
  for (;;) {
    ssize_t n = ::read(from, buffer.get(), kBufferSize);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // write may take less than it was given, so the rest is offered again until the whole block is
    // out.
    for (ssize_t done = 0; done < n;) {
      ssize_t w = ::write(to, buffer.get() + done, static_cast<std::size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      done += w;
    }
  }
}

// Copies a regular file; a failed copy removes what it made.  Sets the last
// error on failure.
bool CopyRegularFile(const char* existingName, const char* newName, bool failIfExists) {
  int from = ::open(existingName, O_RDONLY | O_CLOEXEC);
  if (from < 0) {
    SetLastError(WindowsErrorFromErrno(errno, existingName));
    return false;
  }
  struct stat source {};
  // Opening a folder for reading succeeds, so it has to be turned away here. Asking the open
  // descriptor rather than the name checks the very file that will be read.
  if (::fstat(from, &source) != 0 || !S_ISREG(source.st_mode)) {
    ::close(from);
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  struct stat target {};
  if (::stat(newName, &target) == 0) {
    // Device and inode find the same file under another name or through a link. Going on would let
    // O_TRUNC empty the source before it is read.
    if (target.st_dev == source.st_dev && target.st_ino == source.st_ino) {
      ::close(from);
      SetLastError(ERROR_SHARING_VIOLATION);
      return false;
    }
    if (S_ISDIR(target.st_mode)) {
      ::close(from);
      SetLastError(ERROR_ACCESS_DENIED);
      return false;
    }
  }
  // O_EXCL leaves the test for an existing target to the open itself, so a file that appears after
  // the stat above is still refused.
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (failIfExists ? O_EXCL : O_TRUNC);
  // Carries over the read and write permissions, less the process's umask; execute and special
  // bits are dropped.
  int to = ::open(newName, flags, source.st_mode & 0666);
  if (to < 0) {
    // Kept at once, because closing the source may change errno.
    int error = errno;
    ::close(from);
    SetLastError(error == EEXIST ? ERROR_FILE_EXISTS : WindowsErrorFromErrno(error, newName));
    return false;
  }
  bool copied = CopyContents(from, to);
  int error = errno;
  ::close(from);
  // Closing can report a write that failed late, so it counts as part of the copy. If the copy had
  // already failed, its own error is kept.
  if (::close(to) != 0 && copied) {
    copied = false;
    error = errno;
  }
  if (!copied) {
    ::unlink(newName);
    SetLastError(WindowsErrorFromErrno(error, newName));
    return false;
  }
  return true;
}

// One row of the table that FormatMessageA searches. An error without a row has no message.
struct ErrorText {
  DWORD error;
  const char* text;
};

// The system's texts of the errors the stand-in's calls set.
const ErrorText kErrorTexts[] = {
    {ERROR_SUCCESS, "The operation completed successfully."},
    {ERROR_FILE_NOT_FOUND, "The file cannot be found."},
    {ERROR_PATH_NOT_FOUND, "The path cannot be found."},
    {ERROR_ACCESS_DENIED, "Access is denied."},
    {ERROR_INVALID_HANDLE, "The handle is not valid."},
    {ERROR_NOT_SAME_DEVICE, "The file cannot be moved to another disk."},
    {ERROR_NO_MORE_FILES, "There are no more files."},
    {ERROR_GEN_FAILURE, "The device does not work."},
    {ERROR_SHARING_VIOLATION, "The file is being used by another process."},
    {ERROR_FILE_EXISTS, "The file exists."},
    {ERROR_INVALID_PARAMETER, "The parameter is not right."},
    {ERROR_BUFFER_OVERFLOW, "The file name is too long."},
    {ERROR_DISK_FULL, "There is not enough space on the disk."},
    {ERROR_DIR_NOT_EMPTY, "The folder is not empty."},
    {ERROR_ALREADY_EXISTS, "A file of that name exists already."},
    {ERROR_FILENAME_EXCED_RANGE, "The file name or extension is too long."},
};

}  // namespace

// Counts events only; other handle objects have their own count.
std::size_t OpenEventCount() {
  std::lock_guard<std::mutex> lock(g_handlesMutex);
  return g_events.size();
}

// The table shares ownership of the object until CloseHandle takes it out.
HANDLE OpenHandleObject(std::shared_ptr<HandleObject> object) {
  std::lock_guard<std::mutex> lock(g_handlesMutex);
  std::uintptr_t value = g_nextHandle;
  g_nextHandle += 4;
  g_objects.emplace(value, std::move(object));
  return reinterpret_cast<HANDLE>(value);
}

// Looks among the handle objects only, so the handle of an event gives null here.
std::shared_ptr<HandleObject> FindAnyHandleObject(HANDLE handle) {
  std::lock_guard<std::mutex> lock(g_handlesMutex);
  auto it = g_objects.find(reinterpret_cast<std::uintptr_t>(handle));
  return it == g_objects.end() ? nullptr : it->second;
}

// isKind runs with the table locked, so it must not open, find or close handles: the mutex cannot
// be taken twice by one thread.
std::size_t OpenHandleObjectCount(bool (*isKind)(const HandleObject&)) {
  std::lock_guard<std::mutex> lock(g_handlesMutex);
  std::size_t count = 0;
  for (const auto& entry : g_objects) count += isKind(*entry.second) ? 1 : 0;
  return count;
}

std::size_t BadHandleCloses() {
  std::lock_guard<std::mutex> lock(g_handlesMutex);
  return g_badCloses;
}

// Waits with INFINITE are not shortened by this limit. A wait already begun keeps the limit it
// read.
void SetTimedWaitLimitMs(DWORD milliseconds) {
  g_waitLimitMs = milliseconds;
}
DWORD TimedWaitLimitMs() {
  return g_waitLimitMs;
}

DWORD WindowsErrorFromErrno(int error, const char* path) {
  switch (error) {
    case 0:
      return ERROR_SUCCESS;
    case ENOENT:
      // Windows tells a missing file from a missing folder, but ENOENT stands for both. With a
      // path, the parent decides: for "/a/b/c" the answer is ERROR_PATH_NOT_FOUND when "/a/b" is
      // not a folder. Without a path it is ERROR_FILE_NOT_FOUND.
      return (path != nullptr && !IsFolder(ParentOf(path))) ? ERROR_PATH_NOT_FOUND : ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
    case ENAMETOOLONG:
      return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case EBUSY:
      return ERROR_ACCESS_DENIED;
    case EEXIST:
      return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY:
      return ERROR_DIR_NOT_EMPTY;
    case EINVAL:
      return ERROR_INVALID_PARAMETER;
    case ENOSPC:
    case EDQUOT:
      return ERROR_DISK_FULL;
    case EXDEV:
      return ERROR_NOT_SAME_DEVICE;
    default:
      return ERROR_GEN_FAILURE;
  }
}

}  // namespace korvex::standin

using korvex::standin::Event;
using korvex::standin::FindEvent;

namespace korvex::standin {
namespace {

// Moves without replacing a target. It tries three ways in turn: the rename that refuses an
// existing name, a plain rename where the file system lacks that, and for a regular file on
// another device a copy followed by removal of the source.
BOOL MoveFileImpl(const char* existingName, const char* newName) {
  if (existingName == nullptr || *existingName == 0 || newName == nullptr || *newName == 0) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  if (korvex::standin::FileFault(korvex::standin::FaultKind::kFileMove)) return FALSE;
  struct stat source {};
  // lstat looks at a link itself, as the rename moves the link and not what it points to. The type
  // found here decides later whether copying is allowed.
  if (::lstat(existingName, &source) != 0) {
    SetLastError(korvex::standin::WindowsErrorFromErrno(errno, existingName));
    return FALSE;
  }
  if (::renameat2(AT_FDCWD, existingName, AT_FDCWD, newName, RENAME_NOREPLACE) == 0) return TRUE;
  int error = errno;
  if (error == EINVAL || error == ENOSYS) {
    // A file system without the no-replace rename.
    struct stat target {};
    if (::lstat(newName, &target) == 0) {
      SetLastError(ERROR_ALREADY_EXISTS);
      return FALSE;
    }
    if (::rename(existingName, newName) == 0) return TRUE;
    error = errno;
  }
  if (error == EEXIST) {
    SetLastError(ERROR_ALREADY_EXISTS);
    return FALSE;
  }
  // A rename cannot cross devices. Anything but a regular file falls through and ends as
  // ERROR_NOT_SAME_DEVICE.
  if (error == EXDEV && S_ISREG(source.st_mode)) {
    if (!korvex::standin::CopyRegularFile(existingName, newName, true)) return FALSE;
    if (::unlink(existingName) != 0) {
      // Worked out before the copy is removed, since that unlink may change errno. Removing the
      // copy leaves the source as the one file, as before the call.
      DWORD unlinkError = korvex::standin::WindowsErrorFromErrno(errno, existingName);
      ::unlink(newName);
      SetLastError(unlinkError);
      return FALSE;
    }
    return TRUE;
  }
  SetLastError(korvex::standin::WindowsErrorFromErrno(error, newName));
  return FALSE;
}

}  // namespace
}  // namespace korvex::standin

extern "C" {

// Supports unnamed events without security attributes; anything else is refused with null rather
// than made without the feature asked for.
HANDLE CreateEventA(void* securityAttributes, BOOL manualReset, BOOL initialState, const char* name) {
  if (securityAttributes != nullptr || (name != nullptr && *name != 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto event = std::make_shared<Event>();
  event->manualReset = manualReset != FALSE;
  event->signalled = initialState != FALSE;
  // The event is fully set up before it enters the table, so no thread can find it half made.
  std::lock_guard<std::mutex> lock(korvex::standin::g_handlesMutex);
  std::uintptr_t value = korvex::standin::g_nextHandle;
  korvex::standin::g_nextHandle += 4;
  korvex::standin::g_events.emplace(value, std::move(event));
  return reinterpret_cast<HANDLE>(value);
}

// Setting an event that is already signalled adds nothing: two calls before a wait release one
// waiter of an auto-reset event, not two.
BOOL SetEvent(HANDLE handle) {
  std::shared_ptr<Event> event = FindEvent(handle);
  if (event == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  {
    // The flag changes under the lock a waiter holds while testing it, so the wake-up cannot fall
    // between a waiter's test and its sleep.
    std::lock_guard<std::mutex> lock(event->mutex);
    event->signalled = true;
  }
  // A manual-reset event lets all waiters through. With auto-reset the first one clears the flag,
  // so waking more would only send them back to sleep.
  if (event->manualReset) {
    event->changed.notify_all();
  } else {
    event->changed.notify_one();
  }
  return TRUE;
}

BOOL ResetEvent(HANDLE handle) {
  std::shared_ptr<Event> event = FindEvent(handle);
  if (event == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(event->mutex);
  event->signalled = false;
  return TRUE;
}

// Waits on events only; the handle of another object fails with ERROR_INVALID_HANDLE.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  std::shared_ptr<Event> event = FindEvent(handle);
  if (event == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  DWORD limit = korvex::standin::TimedWaitLimitMs();
  // With a limit of 50, a wait of 5000 lasts 50 at most and a wait of 20 is unchanged.
  if (milliseconds != INFINITE && limit != 0 && milliseconds > limit) milliseconds = limit;
  std::unique_lock<std::mutex> lock(event->mutex);
  // Tested on each wake-up, so a spurious one, or one whose signal another thread has already used
  // up, goes back to waiting.
  auto ready = [&] { return event->signalled; };
  if (milliseconds == INFINITE) {
    event->changed.wait(lock, ready);
  } else if (!event->changed.wait_for(lock, std::chrono::milliseconds(milliseconds), ready)) {
    return WAIT_TIMEOUT;
  }
  // Still under the event's lock, so exactly one waiter uses up the signal of an auto-reset event.
  if (!event->manualReset) event->signalled = false;
  return WAIT_OBJECT_0;
}

// Tries the events, then the other objects. A value in neither table is counted as a bad close,
// logged and refused.
BOOL CloseHandle(HANDLE handle) {
  std::shared_ptr<korvex::standin::HandleObject> object;
  {
    std::lock_guard<std::mutex> lock(korvex::standin::g_handlesMutex);
    const auto value = reinterpret_cast<std::uintptr_t>(handle);
    // Removes only the table's share; a thread inside a wait keeps the event alive through its
    // own.
    if (korvex::standin::g_events.erase(value) != 0) return TRUE;
    auto it = korvex::standin::g_objects.find(value);
    if (it != korvex::standin::g_objects.end()) {
      object = std::move(it->second);
      korvex::standin::g_objects.erase(it);
    } else {
      ++korvex::standin::g_badCloses;
    }
  }
  if (object != nullptr) {
    // Outside the lock: closing may start or end work of its own.
    object->Closed();
    return TRUE;
  }
  char text[96];
  std::snprintf(text, sizeof text, "CloseHandle: the handle 0x%jX is not open (closed twice, or never opened)",
                static_cast<std::uintmax_t>(reinterpret_cast<std::uintptr_t>(handle)));
  korvex::standin::WriteLogEntry(Util::Ops::kLevelError, Util::Ops::kEventGeneral, __FILE__, __LINE__, __func__,
                                 __PRETTY_FUNCTION__, text);
  // Set after the log entry is written, so nothing done there can replace the error the caller
  // reads.
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}

// Names have the form folder, up to three characters of prefix, four hex digits, ".tmp". With
// unique 0 it searches for a free number and creates an empty file, which the caller must remove;
// otherwise it only builds the name. tempFileName must have room for MAX_PATH characters. A return
// of 0 means failure.
UINT GetTempFileNameA(const char* path, const char* prefix, UINT unique, char* tempFileName) {
  if (path == nullptr || tempFileName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (korvex::standin::FileFault()) return 0;
  std::string folder(*path != 0 ? path : ".");
  if (!korvex::standin::IsFolder(folder)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return 0;
  }
  if (folder.back() != '/') folder += '/';
  std::string pre = prefix ? std::string(prefix).substr(0, 3) : std::string();

  auto nameFor = [&](UINT number) {
    char digits[8];
    // Only the low 16 bits are used, so the digits and their terminator fit: 0x1A becomes "001A".
    std::snprintf(digits, sizeof digits, "%04X", number & 0xFFFFu);
    std::string name = folder;
    name += pre;
    name += digits;
    name += ".tmp";
    return name;
  };
  auto store = [&](const std::string& name) {
    // MAX_PATH counts the terminator, hence the 1.
    if (name.size() + 1 > MAX_PATH) {
      SetLastError(ERROR_BUFFER_OVERFLOW);
      return false;
    }
    std::memcpy(tempFileName, name.c_str(), name.size() + 1);
    return true;
  };

  // A number chosen by the caller is used as given; no file is created and none is looked for.
  if (unique != 0) return store(nameFor(unique)) ? (unique & 0xFFFFu) : 0;

  // Start at a random number so that callers in other processes seldom
  // collide; the exclusive creation makes the name ours either way.
  std::random_device random;
  // The remainder is 0 to 0xFFFE, so number runs from 1 to 0xFFFF and is never the 0 that means
  // failure.
  UINT number = (random() % 0xFFFFu) + 1;
  // After 0xFFFF the step gives 0 + 1 = 1, so the tries cover each number once, wherever they
  // begin.
  for (UINT tries = 0; tries < 0xFFFFu; ++tries, number = (number % 0xFFFFu) + 1) {
    std::string name = nameFor(number);
    // Tested before the file is created; otherwise a name too long to return would leave a file
    // that the caller knows nothing of.
    if (name.size() + 1 > MAX_PATH) {
      SetLastError(ERROR_BUFFER_OVERFLOW);
      return 0;
    }
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      store(name);
      return number;
    }
    // Only a name already taken is worth another try. Any other error would meet the next number
    // too.
    if (errno != EEXIST) {
      SetLastError(korvex::standin::WindowsErrorFromErrno(errno, name.c_str()));
      return 0;
    }
  }
  SetLastError(ERROR_FILE_EXISTS);
  return 0;
}

BOOL DeleteFileA(const char* fileName) {
  if (fileName == nullptr || *fileName == 0) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  if (korvex::standin::FileFault()) return FALSE;
  if (::unlink(fileName) != 0) {
    // A folder is no file: the platform refuses to delete it.
    SetLastError(errno == EISDIR ? ERROR_ACCESS_DENIED : korvex::standin::WindowsErrorFromErrno(errno, fileName));
    return FALSE;
  }
  // Passed only after the file is gone; the failed paths return earlier.
  korvex::standin::PassSeam(korvex::standin::Seam::kFileOperation);
  return TRUE;
}

BOOL CreateDirectoryA(const char* pathName, void* /*securityAttributes*/) {
  if (pathName == nullptr || *pathName == 0) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  if (korvex::standin::FileFault()) return FALSE;
  std::string path = pathName;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  struct stat parent {};
  mode_t mode = 0777;
  // Below a folder closed to group and others, the new one is closed as well: parent 0700 gives
  // 0700, parent 0755 gives 0777 less the umask. If the parent cannot be read, mkdir reports the
  // error.
  if (::stat(korvex::standin::ParentOf(path).c_str(), &parent) == 0 && (parent.st_mode & 077) == 0) mode = 0700;
  if (::mkdir(path.c_str(), mode) != 0) {
    SetLastError(korvex::standin::WindowsErrorFromErrno(errno, path.c_str()));
    return FALSE;
  }
  return TRUE;
}

BOOL RemoveDirectoryA(const char* pathName) {
  if (pathName == nullptr || *pathName == 0) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  if (korvex::standin::FileFault()) return FALSE;
  // rmdir takes only an empty folder, so contents are never removed along with it.
  if (::rmdir(pathName) != 0) {
    SetLastError(korvex::standin::WindowsErrorFromErrno(errno, pathName));
    return FALSE;
  }
  return TRUE;
}

// Wrapping MoveFileImpl lets each of its successful ways pass the same seam once.
BOOL MoveFileA(const char* existingName, const char* newName) {
  BOOL moved = korvex::standin::MoveFileImpl(existingName, newName);
  if (moved) korvex::standin::PassSeam(korvex::standin::Seam::kFileOperation);
  return moved;
}

BOOL CopyFileExA(const char* existingName, const char* newName, void* progressRoutine, void* data, BOOL* cancel,
                 DWORD copyFlags) {
  // Progress reports and cancelling are not offered, so a caller that asks for them is refused
  // before a file is touched.
  if (progressRoutine != nullptr || data != nullptr || cancel != nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (existingName == nullptr || *existingName == 0 || newName == nullptr || *newName == 0) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  // Comes after the argument checks, so a call with bad arguments does not use up a fault that was
  // set.
  if (korvex::standin::FileFault(korvex::standin::FaultKind::kFileCopy)) return FALSE;
  if (!korvex::standin::CopyRegularFile(existingName, newName, (copyFlags & COPY_FILE_FAIL_IF_EXISTS) != 0)) {
    return FALSE;
  }
  korvex::standin::PassSeam(korvex::standin::Seam::kFileOperation);
  return TRUE;
}

// Only the lowest attribute bit has an effect, carried over to the write permissions; other bits
// are ignored without an error.
BOOL SetFileAttributesA(const char* fileName, DWORD attributes) {
  if (fileName == nullptr || *fileName == 0) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  if (korvex::standin::FileFault()) return FALSE;
  struct stat st {};
  if (::stat(fileName, &st) != 0) {
    SetLastError(korvex::standin::WindowsErrorFromErrno(errno, fileName));
    return FALSE;
  }
  mode_t mode = st.st_mode & 07777;
  if (attributes & 0x00000001u) {
    // Setting takes write permission from everyone, clearing gives it back to the owner alone:
    // 0664 becomes 0444, and from there 0644.
    mode &= static_cast<mode_t>(~0222);
  } else {
    mode |= S_IWUSR;
  }
  // chmod is skipped when nothing would change, so such a call succeeds even on a file the process
  // may not change.
  if (mode != (st.st_mode & 07777) && ::chmod(fileName, mode) != 0) {
    SetLastError(korvex::standin::WindowsErrorFromErrno(errno, fileName));
    return FALSE;
  }
  return TRUE;
}

// Looks the text up in kErrorTexts. The returned length leaves out the terminator, and 0 means
// failure.
DWORD FormatMessageA(DWORD flags, const void* /*source*/, DWORD messageId, DWORD /*languageId*/, char* buffer,
                     DWORD size, void* /*arguments*/) {
  if ((flags & FORMAT_MESSAGE_FROM_SYSTEM) == 0 || buffer == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const char* text = nullptr;
  for (const auto& entry : korvex::standin::kErrorTexts)
    if (entry.error == messageId) text = entry.text;
  if (text == nullptr) {
    SetLastError(317);  // no text for this number
    return 0;
  }
  std::size_t length = std::strlen(text);
  // In this mode buffer is really the address of a char pointer, which receives a new block, and
  // size is not used. The caller frees the block with LocalFree, so it must come from malloc.
  if (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
    char* made = static_cast<char*>(std::malloc(length + 1));
    if (made == nullptr) {
      SetLastError(8);  // not enough memory
      return 0;
    }
    std::memcpy(made, text, length + 1);
    *reinterpret_cast<char**>(buffer) = made;
    return static_cast<DWORD>(length);
  }
  if (length + 1 > size) {
    SetLastError(122);  // the buffer is too small
    return 0;
  }
  std::memcpy(buffer, text, length + 1);
  return static_cast<DWORD>(length);
}

// Frees what FormatMessageA allocated. Null is the platform's sign of success, and a null block is
// allowed.
void* LocalFree(void* block) {
  std::free(block);
  return nullptr;
}

}  // extern "C"
