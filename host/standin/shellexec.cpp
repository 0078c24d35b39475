// The Windows shell's document calls on this desktop: a document is opened
// by starting the desktop's opener program with the document's path as one
// argument of its own (posix_spawnp, no command interpreter), in a session
// of its own with no signal blocked, its standard input and output on
// /dev/null; the host does not wait for it.  The desktop folder is the
// user's XDG desktop folder.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/sim.h"
#include "host/standin/log.h"
#include "host/standin/winbasestate.h"
#include "host/utilitieslib.h"
#include "host/winbase.h"
#include "host/winshell.h"

// POSIX leaves it to the program to declare environ; Spawn hands it on, so the opener inherits the
// host's environment.
extern char** environ;

namespace korvex::standin {
namespace {

// One queued outcome: Open returns result and passes lastError to SetLastError. A result above 32
// reads as success to the callers, so a forced answer need not be a failure.
struct ForcedAnswer {
  int result;
  DWORD lastError;
};

// The mutex guards all the other members. Functions hold it just long enough to copy or change a
// member and let go before they touch the file system or start a program, so a slow disk never
// blocks another thread here.
struct ShellState {
  std::mutex mutex;
  bool recordOnly = false;
  std::map<std::string, std::vector<std::string>> openers;  // by verb
  std::map<std::string, std::deque<ForcedAnswer>> forced;   // by verb
  std::vector<sim::ShellOpen> opens;
  std::string desktop;  // empty: the user's own
};

// Created on first use and never deleted, so a call made while the program's static objects are
// being destroyed still finds a live mutex and maps.
ShellState& State() {
  static ShellState* state = new ShellState;
  return *state;
}

void Log(int level, const std::string& text) {
  WriteLogEntry(level, Util::Ops::kEventGeneral, __FILE__, __LINE__, __func__, __PRETTY_FUNCTION__, text.c_str());
}

// The opener of `verb`: the program and its leading arguments.
std::vector<std::string> OpenerOf(const std::string& verb) {
  ShellState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  auto it = s.openers.find(verb);
  if (it != s.openers.end()) return it->second;
  // A verb with no entry falls back to xdg-open, so open, openas and explore share one opener
  // until SetShellOpener gives them their own.
  return {"xdg-open"};
}

// True when `program` can be started: a path to an executable file, or the
// name of one on PATH.
bool CanStart(const std::string& program) {
  if (program.empty()) return false;
  // A name with a slash is not looked up on PATH, which is also how posix_spawnp treats it.
  if (program.find('/') != std::string::npos) return ::access(program.c_str(), X_OK) == 0;
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "/usr/bin:/bin";
  std::size_t from = 0;
  // The test is <= so that an empty last entry is still visited. With PATH "/bin:" the first pass
  // ends at colon 4, from becomes 5, which equals the size, and the empty folder is read as ".".
  // With "/bin" from also becomes 5, past the size of 4, and the loop ends.
  while (from <= folders.size()) {
    std::size_t colon = folders.find(':', from);
    if (colon == std::string::npos) colon = folders.size();
    std::string folder = folders.substr(from, colon - from);
    if (folder.empty()) folder = ".";
    std::string candidate = folder + "/" + program;
    struct stat st {};
    // The regular-file test is needed because X_OK on a folder means it may be searched, so a
    // folder with the program's name would otherwise pass.
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
      return true;
    from = colon + 1;
  }
  return false;
}

// Starts `argv` detached; false with errno's reason when it cannot be.
bool Spawn(const std::vector<std::string>& argv, int* error) {
  std::vector<char*> args;
  // The pointers borrow the strings in argv, which must stay unchanged until posix_spawnp returns.
  // The cast only satisfies the signature; the call does not write to the arguments.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Only descriptors 0 and 1 are redirected; the opener's standard error stays the host's.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // A child inherits the signal mask of the thread that starts it, and exec keeps it. Without the
  // empty set, an opener started from a thread that blocks SIGTERM would ignore that signal too.
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  short flags = POSIX_SPAWN_SETSIGMASK;
#ifdef POSIX_SPAWN_SETSID
  // In a session of its own the opener has no controlling terminal, so an interrupt typed at the
  // host's terminal does not reach it.
  flags |= POSIX_SPAWN_SETSID;
#endif
  posix_spawnattr_setflags(&attr, flags);
  pid_t pid = -1;
  // posix_spawnp returns the error number itself, so rc rather than errno holds the reason.
  int rc = posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    *error = rc;
    return false;
  }
  // The opener ends on its own; its exit is collected so it leaves nothing.
  std::thread([pid] {
    int status = 0;
    // A signal handler can interrupt the wait. Repeating it on EINTR makes sure the child is
    // reaped instead of staying a zombie for as long as the host runs.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

// A forced answer for `verb`, taken; false when none is queued.
bool TakeForced(const std::string& verb, ForcedAnswer& answer) {
  ShellState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  auto it = s.forced.find(verb);
  // A queue that has been used up stays in the map as an empty deque, so finding the verb is not
  // enough.
  if (it == s.forced.end() || it->second.empty()) return false;
  answer = it->second.front();
  it->second.pop_front();
  return true;
}

// Entries are added when an attempt is decided, so with several threads their order is that of
// completion, not of the calls.
void Record(const sim::ShellOpen& open) {
  ShellState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.opens.push_back(open);
}

// Opens `file` with the opener of `verb`.  Returns ShellExecuteA's result.
int Open(const std::string& verb, const char* file) {
  // A missing name returns before a forced answer is taken and leaves no record. The 0 is not
  // above 32, so callers see a failure.
  if (file == nullptr || *file == 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return 0;
  }
  sim::ShellOpen open;
  open.verb = verb;
  open.path = file;
  ForcedAnswer forced{};
  // Forced answers come before any look at the file, so the path need not exist. The attempt is
  // recorded without arguments, and nothing is started.
  if (TakeForced(verb, forced)) {
    Record(open);
    SetLastError(forced.lastError);
    return forced.result;
  }
  struct stat st {};
  if (::stat(file, &st) != 0) {
    // errno is turned into a Windows error at once, before another call can overwrite it.
    DWORD error = WindowsErrorFromErrno(errno, file);
    SetLastError(error);
    Record(open);
    // Errors other than a missing path or refused access are all reported as file not found.
    return error == ERROR_PATH_NOT_FOUND ? SE_ERR_PNF : error == ERROR_ACCESS_DENIED ? SE_ERR_ACCESSDENIED : SE_ERR_FNF;
  }
  // "explore" shows a folder; every other verb opens a document.
  if (S_ISDIR(st.st_mode) != (verb == "explore") || ::access(file, R_OK) != 0) {
    // Both mismatches end here: a folder with "open" (true against false) and a document with
    // "explore" (false against true). So does a file of the right kind that cannot be read.
    SetLastError(ERROR_ACCESS_DENIED);
    Record(open);
    return SE_ERR_ACCESSDENIED;
  }
  open.argv = OpenerOf(verb);
  // The path goes last, as one argument, so spaces or quotes in it need no escaping. An opener
  // {"viewer", "--new"} and the file "/tmp/a b.pdf" give three arguments.
  open.argv.push_back(file);
  bool recordOnly;
  {
    ShellState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    recordOnly = s.recordOnly;
  }
  // This test follows the file checks but precedes CanStart, so bad paths still fail in
  // record-only mode while the opener need not be installed. The record keeps the arguments that
  // would have been used.
  if (recordOnly) {
    Record(open);
    return 42;
  }
  if (!CanStart(open.argv[0])) {
    Log(Util::Ops::kLevelWarning, "No program opens documents on this desktop: " + open.argv[0] + " is not found.");
    // The arguments are cleared so that the record does not show a command that never started. The
    // log line above still needs argv[0], so the order matters.
    open.argv.clear();
    Record(open);
    SetLastError(ERROR_NO_ASSOCIATION);
    return SE_ERR_NOASSOC;
  }
  int error = 0;
  if (!Spawn(open.argv, &error)) {
    Log(Util::Ops::kLevelError, "The opener " + open.argv[0] + " could not be started: " + std::strerror(error));
    open.argv.clear();
    Record(open);
    SetLastError(8);
    return SE_ERR_OOM;
  }
  // Set on this path alone, once Spawn has succeeded. It says that the opener was started, not
  // that it managed to show the document.
  open.ran = true;
  Record(open);
  return 42;
}

// The user's desktop folder as the XDG user folders name it, else ~/Desktop.
std::string UserDesktopFolder() {
  const char* home = std::getenv("HOME");
  std::string homeText = home != nullptr ? home : "";
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // An XDG_CONFIG_HOME that is set but empty counts as unset.
  std::string dirs = (config != nullptr && *config != 0) ? std::string(config) : homeText + "/.config";
  std::ifstream in(dirs + "/user-dirs.dirs");
  std::string line;
  while (std::getline(in, line)) {
    const std::string key = "XDG_DESKTOP_DIR=\"";
    // The key must start in the first column, so commented-out or indented lines are passed over.
    if (line.compare(0, key.size(), key) != 0) continue;
    std::string value = line.substr(key.size());
    if (!value.empty() && value.back() == '"') value.pop_back();
    // With HOME "/home/me", the value "$HOME/Desktop" becomes "/home/me" plus "/Desktop". Only a
    // leading $HOME is replaced.
    if (value.compare(0, 5, "$HOME") == 0) value = homeText + value.substr(5);
    // A value that is still not absolute is skipped and the search goes on; the first absolute one
    // wins.
    if (!value.empty() && value[0] == '/') return value;
  }
  return homeText.empty() ? std::string() : homeText + "/Desktop";
}

}  // namespace
}  // namespace korvex::standin

extern "C" {

// Takes "open" and "explore", with a null or empty operation meaning "open". Parameters or a
// working folder are refused, not dropped. The HINSTANCE is no handle but Open's number in a
// pointer's clothing, to be compared with 32.
HINSTANCE ShellExecuteA(HWND, const char* operation, const char* file, const char* parameters, const char* directory,
                        int) {
  using namespace korvex::standin;
  std::string verb = operation != nullptr && *operation != 0 ? operation : "open";
  if ((parameters != nullptr && *parameters != 0) || (directory != nullptr && *directory != 0) ||
      (verb != "open" && verb != "explore")) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return reinterpret_cast<HINSTANCE>(static_cast<std::intptr_t>(SE_ERR_ASSOCINCOMPLETE));
  }
  return reinterpret_cast<HINSTANCE>(static_cast<std::intptr_t>(Open(verb, file)));
}

// Takes "open" and "openas", unlike ShellExecuteA, and no mask flags. hInstApp is written only
// once the structure has passed the first check; after that it carries the result for refusals and
// for opened files alike.
BOOL ShellExecuteExA(SHELLEXECUTEINFOA* info) {
  using namespace korvex::standin;
  if (info == nullptr || info->cbSize != sizeof(SHELLEXECUTEINFOA) || info->fMask != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string verb = info->lpVerb != nullptr && *info->lpVerb != 0 ? info->lpVerb : "open";
  if (verb != "open" && verb != "openas") {
    SetLastError(ERROR_NO_ASSOCIATION);
    info->hInstApp = reinterpret_cast<HINSTANCE>(static_cast<std::intptr_t>(SE_ERR_NOASSOC));
    return FALSE;
  }
  int result = Open(verb, info->lpFile);
  info->hInstApp = reinterpret_cast<HINSTANCE>(static_cast<std::intptr_t>(result));
  return result > 32 ? TRUE : FALSE;
}

// Answers for the desktop folder alone. The buffer is emptied first, so a failure leaves an empty
// string; the caller must provide MAX_PATH characters. A folder set through SetDesktopFolder takes
// precedence over the user's own.
BOOL SHGetSpecialFolderPathA(HWND, char* path, int folder, BOOL create) {
  using namespace korvex::standin;
  if (path == nullptr) return FALSE;
  path[0] = 0;
  if (folder != CSIDL_DESKTOPDIRECTORY) return FALSE;
  std::string desktop;
  {
    ShellState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    desktop = s.desktop;
  }
  if (desktop.empty()) desktop = UserDesktopFolder();
  while (desktop.size() > 1 && desktop.back() == '/') desktop.pop_back();
  // The added 1 is the terminating null, so the longest path that fits has MAX_PATH - 1
  // characters. Trailing slashes are already gone by now, except for the root "/".
  if (desktop.empty() || desktop.size() + 1 > MAX_PATH) return FALSE;
  struct stat st {};
  if (::stat(desktop.c_str(), &st) != 0) {
    // mkdir makes the last folder only, so a missing parent is a failure even when create is set.
    if (!create || ::mkdir(desktop.c_str(), 0700) != 0) return FALSE;
  } else if (!S_ISDIR(st.st_mode)) {
    return FALSE;
  }
  std::memcpy(path, desktop.c_str(), desktop.size() + 1);
  return TRUE;
}

}  // extern "C"

namespace korvex::sim {

void SetShellOpenRecordOnly(bool recordOnly) {
  auto& s = standin::State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.recordOnly = recordOnly;
}

// An empty opener removes the verb's entry and so brings back the default. This also keeps Open
// from finding an empty argument list at argv[0].
void SetShellOpener(const std::string& verb, std::vector<std::string> opener) {
  auto& s = standin::State();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (opener.empty()) {
    s.openers.erase(verb);
  } else {
    s.openers[verb] = std::move(opener);
  }
}

// Queues count equal answers for the verb, behind those already waiting; Open takes one per call.
// A count of zero or less queues nothing.
void FailShellOpen(const std::string& verb, int result, DWORD lastError, int count) {
  auto& s = standin::State();
  std::lock_guard<std::mutex> lock(s.mutex);
  for (int i = 0; i < count; ++i) s.forced[verb].push_back({result, lastError});
}

std::vector<ShellOpen> ShellOpens() {
  auto& s = standin::State();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.opens;
}

// Drops unused forced answers together with the records. The openers, record-only mode and the
// desktop folder stay as they were set.
void ClearShellOpens() {
  auto& s = standin::State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.opens.clear();
  s.forced.clear();
}

// An empty folder goes back to the user's own desktop.
void SetDesktopFolder(const std::filesystem::path& folder) {
  auto& s = standin::State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.desktop = folder.string();
}

}  // namespace korvex::sim
