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

namespace korvex::standin {
namespace {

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
std::uintptr_t g_nextHandle = 0x1000;
std::size_t g_badCloses = 0;

std::atomic<DWORD> g_waitLimitMs{0};

std::shared_ptr<Event> FindEvent(HANDLE handle) {
  std::lock_guard<std::mutex> lock(g_handlesMutex);
  auto it = g_events.find(reinterpret_cast<std::uintptr_t>(handle));
  return it == g_events.end() ? nullptr : it->second;
}

std::string ParentOf(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A fault switched on by the sim fails the call as a refused access would.
bool FileFault() {
  if (!ConsumeFault(FaultKind::kFileOperation)) return false;
  SetLastError(ERROR_ACCESS_DENIED);
  return true;
}

}  // namespace

std::size_t OpenEventCount() {
  std::lock_guard<std::mutex> lock(g_handlesMutex);
  return g_events.size();
}

std::size_t BadHandleCloses() {
  std::lock_guard<std::mutex> lock(g_handlesMutex);
  return g_badCloses;
}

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
    default:
      return ERROR_GEN_FAILURE;
  }
}

}  // namespace korvex::standin

using korvex::standin::Event;
using korvex::standin::FindEvent;

extern "C" {

HANDLE CreateEventA(void* securityAttributes, BOOL manualReset, BOOL initialState, const char* name) {
  if (securityAttributes != nullptr || (name != nullptr && *name != 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto event = std::make_shared<Event>();
  event->manualReset = manualReset != FALSE;
  event->signalled = initialState != FALSE;
  std::lock_guard<std::mutex> lock(korvex::standin::g_handlesMutex);
  std::uintptr_t value = korvex::standin::g_nextHandle;
  korvex::standin::g_nextHandle += 4;
  korvex::standin::g_events.emplace(value, std::move(event));
  return reinterpret_cast<HANDLE>(value);
}

BOOL SetEvent(HANDLE handle) {
  std::shared_ptr<Event> event = FindEvent(handle);
  if (event == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  {
    std::lock_guard<std::mutex> lock(event->mutex);
    event->signalled = true;
  }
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

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  std::shared_ptr<Event> event = FindEvent(handle);
  if (event == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  DWORD limit = korvex::standin::TimedWaitLimitMs();
  if (milliseconds != INFINITE && limit != 0 && milliseconds > limit) milliseconds = limit;
  std::unique_lock<std::mutex> lock(event->mutex);
  auto ready = [&] { return event->signalled; };
  if (milliseconds == INFINITE) {
    event->changed.wait(lock, ready);
  } else if (!event->changed.wait_for(lock, std::chrono::milliseconds(milliseconds), ready)) {
    return WAIT_TIMEOUT;
  }
  if (!event->manualReset) event->signalled = false;
  return WAIT_OBJECT_0;
}

BOOL CloseHandle(HANDLE handle) {
  {
    std::lock_guard<std::mutex> lock(korvex::standin::g_handlesMutex);
    if (korvex::standin::g_events.erase(reinterpret_cast<std::uintptr_t>(handle)) != 0) return TRUE;
    ++korvex::standin::g_badCloses;
  }
  char text[96];
  std::snprintf(text, sizeof text, "CloseHandle: the handle 0x%jX is not open (closed twice, or never opened)",
                static_cast<std::uintmax_t>(reinterpret_cast<std::uintptr_t>(handle)));
  korvex::standin::WriteLogEntry(Util::Ops::kLevelError, Util::Ops::kEventGeneral, __FILE__, __LINE__, __func__,
                                 __PRETTY_FUNCTION__, text);
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}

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
    std::snprintf(digits, sizeof digits, "%04X", number & 0xFFFFu);
    std::string name = folder;
    name += pre;
    name += digits;
    name += ".tmp";
    return name;
  };
  auto store = [&](const std::string& name) {
    if (name.size() + 1 > MAX_PATH) {
      SetLastError(ERROR_BUFFER_OVERFLOW);
      return false;
    }
    std::memcpy(tempFileName, name.c_str(), name.size() + 1);
    return true;
  };

  if (unique != 0) return store(nameFor(unique)) ? (unique & 0xFFFFu) : 0;

  // Start at a random number so that callers in other processes seldom
  // collide; the exclusive creation makes the name ours either way.
  std::random_device random;
  UINT number = (random() % 0xFFFFu) + 1;
  for (UINT tries = 0; tries < 0xFFFFu; ++tries, number = (number % 0xFFFFu) + 1) {
    std::string name = nameFor(number);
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
  if (::rmdir(pathName) != 0) {
    SetLastError(korvex::standin::WindowsErrorFromErrno(errno, pathName));
    return FALSE;
  }
  return TRUE;
}

}  // extern "C"
