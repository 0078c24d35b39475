// The system folders of UtilitiesLib.  Every one is private to the user,
// so the stand-in never shares a folder between users, and a test's folders
// stay inside its own folders (its data, runtime and shared-memory folders).
//
// The temporary folder (path type 21) holds the files of every exchange
// with the online store, a reply and its header lines at least, so it is
// memory-backed where the platform has such a folder for the user: the
// user's runtime folder ($XDG_RUNTIME_DIR) when it is usable, else a private
// folder of the user's in the shared memory-backed folder (/dev/shm), and
// only when neither can be used "Temp" in the host's data folder.  The
// choice is made once and kept while its folder stays the same private
// folder, which one look at it tells.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "host/standin/hoststate.h"
#include "host/standin/log.h"
#include "host/utilitieslib.h"

namespace {

void LogFailure(const std::string& folder, const char* why, int error) {
  std::string text = "System folder " + folder + " cannot be used: " + why;
  if (error != 0) text += std::string(" (") + std::strerror(error) + ")";
  korvex::standin::WriteLogEntry(Util::Ops::kLevelError, Util::Ops::kEventGeneral, __FILE__, __LINE__, __func__,
                                 __PRETTY_FUNCTION__, text.c_str());
}

// True when `st` is a real folder (not a link) of this user that only this
// user may enter.
bool IsPrivate(const struct stat& st) {
  static const uid_t user = ::geteuid();
  return S_ISDIR(st.st_mode) && st.st_uid == user && (st.st_mode & 077) == 0;
}

// Makes `folder` when it is missing and checks that it is a real folder (not
// a link) owned by this user that only this user may enter; a folder with
// looser rights is tightened.  Returns false, logged, when it cannot be
// made so; `st` then describes the folder.
bool EnsurePrivateFolder(const std::string& folder, struct stat& st) {
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    LogFailure(folder, "it cannot be made", errno);
    return false;
  }
  if (::lstat(folder.c_str(), &st) != 0) {
    LogFailure(folder, "it cannot be examined", errno);
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    LogFailure(folder, "it is not a folder", 0);
    return false;
  }
  if (st.st_uid != ::geteuid()) {
    LogFailure(folder, "it belongs to another user", 0);
    return false;
  }
  if ((st.st_mode & 077) != 0) {
    if (::chmod(folder.c_str(), 0700) != 0) {
      LogFailure(folder, "its access rights cannot be limited to its owner", errno);
      return false;
    }
    st.st_mode &= ~static_cast<mode_t>(077);
  }
  return true;
}

// The user's runtime folder when it is usable: an absolute path to a real
// folder of the user's that no one else may enter (as the platform makes
// it; it is not the host's to change).  Empty otherwise.
std::string RuntimeFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || runtime[0] != '/') return std::string();
  struct stat st {};
  if (::lstat(runtime, &st) != 0 || !IsPrivate(st)) return std::string();
  return runtime;
}

// The chosen temporary folder, and what it was chosen from.
struct TempChoice {
  std::string folder;  // with a trailing '/'; empty: none chosen
  dev_t device = 0;
  ino_t inode = 0;
  std::string runtime;  // the runtime folder's variable when chosen
  std::string sharedMemory;
  std::string dataFolder;  // only for the data folder's "Temp"
};

std::mutex g_tempMutex;
TempChoice g_temp;

// Chooses the temporary folder afresh; empty when none can be used.
TempChoice ChooseTempFolder(const std::string& runtimeVariable, const std::string& sharedMemory) {
  TempChoice choice;
  choice.runtime = runtimeVariable;
  choice.sharedMemory = sharedMemory;
  struct stat st {};
  std::string folder;
  std::string runtime = RuntimeFolder();
  bool found = false;
  if (!runtime.empty()) {
    folder = runtime + "/korvex";
    found = EnsurePrivateFolder(folder, st);
  }
  if (!found) {
    struct stat shared {};
    if (::stat(sharedMemory.c_str(), &shared) == 0 && S_ISDIR(shared.st_mode)) {
      folder = sharedMemory + "/korvex-" + std::to_string(::geteuid());
      found = EnsurePrivateFolder(folder, st);
    }
  }
  if (!found) {
    // The data folder is made by the host as it starts; only the folder
    // within it has to be private, which also refuses one that another user
    // planted.
    choice.dataFolder = korvex::standin::DataFolder().string();
    folder = choice.dataFolder + "/Temp";
    found = EnsurePrivateFolder(folder, st);
  }
  if (!found) return choice;
  choice.folder = folder + "/";
  choice.device = st.st_dev;
  choice.inode = st.st_ino;
  return choice;
}

std::string TempFolder() {
  const char* variable = std::getenv("XDG_RUNTIME_DIR");
  std::string runtime = variable != nullptr ? variable : "";
  std::string sharedMemory = korvex::standin::SharedMemoryFolder().string();
  std::lock_guard<std::mutex> lock(g_tempMutex);
  if (!g_temp.folder.empty() && g_temp.runtime == runtime && g_temp.sharedMemory == sharedMemory &&
      (g_temp.dataFolder.empty() || g_temp.dataFolder == korvex::standin::DataFolder().string())) {
    struct stat st {};
    std::string folder = g_temp.folder.substr(0, g_temp.folder.size() - 1);  // a link is looked at, not followed
    if (::lstat(folder.c_str(), &st) == 0 && IsPrivate(st) && st.st_dev == g_temp.device && st.st_ino == g_temp.inode) {
      return g_temp.folder;
    }
  }
  g_temp = ChooseTempFolder(runtime, sharedMemory);
  return g_temp.folder;
}

}  // namespace

namespace Util {

TString GetSystemDirectoryPath(int pathType) {
  switch (pathType) {
    case kSystemDirTemp:
      return TString(TempFolder().c_str());
    case kSystemDirAppData: {
      std::string folder = korvex::standin::DataFolder().string() + "/AppData";
      struct stat st {};
      if (!EnsurePrivateFolder(folder, st)) return TString();
      folder += '/';
      return TString(folder.c_str());
    }
    default:
      KX_MESSAGE(Ops::kLevelError, Ops::kEventGeneral)("No system folder of path type %d.", pathType);
      return TString();
  }
}

}  // namespace Util
