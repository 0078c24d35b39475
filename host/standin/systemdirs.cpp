// The system folders of UtilitiesLib.  Both live in the host's data folder,
// which is per user, so the stand-in never shares a folder between users
// and a test's folders stay inside its own data folder.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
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

// Makes `folder` when it is missing and checks that it is a real folder (not
// a link) owned by this user that only this user may enter; a folder with
// looser rights is tightened.  Returns false, logged, when it cannot be
// made so.
bool EnsurePrivateFolder(const std::string& folder) {
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    LogFailure(folder, "it cannot be made", errno);
    return false;
  }
  struct stat st {};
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
  if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) {
    LogFailure(folder, "its access rights cannot be limited to its owner", errno);
    return false;
  }
  return true;
}

}  // namespace

namespace Util {

TString GetSystemDirectoryPath(int pathType) {
  const char* name = nullptr;
  switch (pathType) {
    case kSystemDirTemp:
      name = "Temp";
      break;
    case kSystemDirAppData:
      name = "AppData";
      break;
    default: {
      KX_MESSAGE(Ops::kLevelError, Ops::kEventGeneral)("No system folder of path type %d.", pathType);
      return TString();
    }
  }
  // The data folder is made by the host as it starts; only the folder within
  // it has to be private, which also refuses one that another user planted.
  std::string folder = korvex::standin::DataFolder().string() + "/" + name;
  if (!EnsurePrivateFolder(folder)) return TString();
  folder += '/';
  return TString(folder.c_str());
}

}  // namespace Util
