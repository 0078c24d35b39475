// Processes of the Windows base over posix_spawn: a program starts from an
// argument vector (no command interpreter), with an empty signal mask, its
// standard streams on /dev/null and no other file of the host open.  Its
// handle reads its exit status without waiting; a process whose handle is
// closed while it runs is waited for by a thread of its own, so that it
// leaves nothing behind when it ends.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/standin/log.h"
#include "host/standin/winbasestate.h"
#include "host/utilitieslib.h"
#include "host/winbase.h"
#include "host/winprocess.h"

extern char** environ;

namespace korvex::standin {
namespace {

void Log(int level, const std::string& text) {
  WriteLogEntry(level, Util::Ops::kEventGeneral, __FILE__, __LINE__, __func__, __PRETTY_FUNCTION__, text.c_str());
}

// A child process and what is known of its end.
class Process : public HandleObject {
 public:
  explicit Process(pid_t pid) : m_pid(pid) {}

  pid_t Pid() const { return m_pid; }

  // STILL_ACTIVE while it runs, else its exit code.
  DWORD ExitCode() {
    std::lock_guard<std::mutex> lock(m_mutex);
    Collect(WNOHANG);
    return m_ended ? m_exitCode : STILL_ACTIVE;
  }

  // The last handle of the process is gone: a process still running is
  // waited for on a thread of its own, which collects its end.
  void Closed() override {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      Collect(WNOHANG);
      if (m_ended) return;
    }
    pid_t pid = m_pid;
    std::thread([pid] {
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  }

 private:
  // Collects the end of the process when it has ended (`options` WNOHANG:
  // without waiting).  Called with the lock held.
  void Collect(int options) {
    if (m_ended) return;
    int status = 0;
    pid_t got = 0;
    do {
      got = ::waitpid(m_pid, &status, options);
    } while (got < 0 && errno == EINTR);
    if (got == 0) return;
    m_ended = true;
    if (got < 0) {
      // Another part of the process collected it: its code is lost.
      m_exitCode = static_cast<DWORD>(ERROR_GEN_FAILURE);
    } else if (WIFEXITED(status)) {
      m_exitCode = static_cast<DWORD>(WEXITSTATUS(status));
    } else if (WIFSIGNALED(status)) {
      m_exitCode = static_cast<DWORD>(128 + WTERMSIG(status));
    }
  }

  const pid_t m_pid;
  std::mutex m_mutex;
  bool m_ended = false;
  DWORD m_exitCode = 0;
};

// The main thread of a process: a handle of its own that only has to be
// closed.
class ProcessThread : public HandleObject {};

bool IsProcessHandle(const HandleObject& object) {
  return dynamic_cast<const Process*>(&object) != nullptr || dynamic_cast<const ProcessThread*>(&object) != nullptr;
}

// Why `path` cannot be started, as a Windows error; 0 when it can.
DWORD CheckProgram(const char* path) {
  struct stat st {};
  if (::stat(path, &st) != 0) return WindowsErrorFromErrno(errno, path);
  if (!S_ISREG(st.st_mode) || ::access(path, X_OK) != 0) return ERROR_ACCESS_DENIED;
  return 0;
}

}  // namespace

std::size_t OpenProcessHandleCount() {
  return OpenHandleObjectCount(IsProcessHandle);
}

}  // namespace korvex::standin

using korvex::standin::Log;

extern "C" {

BOOL CreateProcessA(const char* applicationName, const char* const* arguments, void* processAttributes,
                    void* threadAttributes, BOOL inheritHandles, DWORD creationFlags, void* environment,
                    const char* currentDirectory, STARTUPINFOA* startupInfo, PROCESS_INFORMATION* processInformation) {
  if (arguments == nullptr || arguments[0] == nullptr || processAttributes != nullptr || threadAttributes != nullptr ||
      inheritHandles != FALSE || creationFlags != 0 || environment != nullptr || currentDirectory != nullptr ||
      startupInfo == nullptr || startupInfo->cb != sizeof(STARTUPINFOA) || processInformation == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const char* program = applicationName != nullptr ? applicationName : arguments[0];
  if (*program == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (DWORD why = korvex::standin::CheckProgram(program); why != 0) {
    Log(Util::Ops::kLevelError,
        std::string("CreateProcessA: ") + program + " cannot be started (error " + std::to_string(why) + ")");
    SetLastError(why);
    return FALSE;
  }

  std::vector<char*> argv;
  for (const char* const* a = arguments; *a != nullptr; ++a) argv.push_back(const_cast<char*>(*a));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  // Signals the host ignores are not ignored by the program either.
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int signal : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD}) sigaddset(&defaults, signal);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, program, &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    Log(Util::Ops::kLevelError,
        std::string("CreateProcessA: ") + program + " could not be started: " + std::strerror(rc));
    SetLastError(rc == ENOENT ? ERROR_FILE_NOT_FOUND : rc == EACCES ? ERROR_ACCESS_DENIED : ERROR_GEN_FAILURE);
    return FALSE;
  }

  auto process = std::make_shared<korvex::standin::Process>(pid);
  processInformation->hProcess = korvex::standin::OpenHandleObject(process);
  processInformation->hThread = korvex::standin::OpenHandleObject(std::make_shared<korvex::standin::ProcessThread>());
  processInformation->dwProcessId = static_cast<DWORD>(pid);
  processInformation->dwThreadId = static_cast<DWORD>(pid);
  return TRUE;
}

BOOL GetExitCodeProcess(HANDLE process, DWORD* exitCode) {
  std::shared_ptr<korvex::standin::Process> p = korvex::standin::FindHandleObject<korvex::standin::Process>(process);
  if (p == nullptr || exitCode == nullptr) {
    SetLastError(p == nullptr ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *exitCode = p->ExitCode();
  return TRUE;
}

DWORD GetCurrentProcessId() {
  return static_cast<DWORD>(::getpid());
}

}  // extern "C"
