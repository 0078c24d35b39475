#include "host/sim.h"

#include <dlfcn.h>

#include <fstream>
#include <sstream>

#include "host/appcorelib.h"
#include "host/standin/hoststate.h"
#include "host/standin/hostui.h"
#include "host/standin/log.h"
#include "host/standin/modules.h"

namespace korvex::sim {

void SetDataFolder(const std::filesystem::path& folder) {
  standin::SetDataFolder(folder);
}
std::filesystem::path DataFolder() {
  return standin::DataFolder();
}
void SetSharedMemoryFolder(const std::filesystem::path& folder) {
  standin::SetSharedMemoryFolder(folder);
}
void SetDebugIniPath(const std::string& path) {
  standin::SetDebugIniPath(path);
}
void SetDataIniPath(const std::string& path) {
  standin::SetDataIniPath(path);
}
std::string DebugIniPath() {
  return standin::DebugIniPath();
}
std::string DataIniPath() {
  return standin::DataIniPath();
}
void SetSessionIniValue(const std::string& file, const std::string& section, const std::string& key,
                        const std::string& value) {
  standin::SetSessionProfileValue(file, section, key, value);
}

// Returns null on failure and puts the reason in error if the caller gave one. The initialise
// notification goes out only after the library's start-up has succeeded.
HINSTANCE LoadModule(const std::string& library, std::string* error) {
  // RTLD_NOW resolves every function symbol here, so a missing one fails the load instead of a
  // later call. RTLD_GLOBAL offers the library's symbols to those loaded after it.
  void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_GLOBAL);
  if (handle == nullptr) {
    if (error) *error = dlerror();
    return nullptr;
  }
  HINSTANCE instance = standin::InstanceOfLibrary(handle);
  if (instance == nullptr) {
    if (error) *error = "the library's instance could not be found";
    return nullptr;
  }
  if (!standin::StartLibrary(instance)) {
    if (error) *error = "the library's start-up failed";
    return nullptr;
  }
  KX_MESSAGE(Util::Ops::kLevelInfo, Util::Ops::kEventGeneral)
  ("The host has started the module %s and initialises its modules.", library.c_str());
  CNotifyInitMod().NotifyAll();
  return instance;
}

// The notification must come first, while the module is still started and its handlers can run.
void StopModule(HINSTANCE module) {
  KX_MESSAGE(Util::Ops::kLevelInfo, Util::Ops::kEventGeneral)("The host terminates its modules.");
  CNotifyTermMod().NotifyAll();
  standin::StopLibrary(module);
}

void CreateMainFrame() {
  standin::CreateMainFrame();
}

std::filesystem::path LogPath() {
  return standin::LogPath();
}

// A log that does not exist yet reads as an empty string.
std::string ReadLog() {
  std::ifstream in(standin::LogPath(), std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A new Fault value needs a case here; without one it would act as a string allocation fault, the
// starting value of kind.
void FailNthCall(Fault fault, int nth, bool fromThenOn) {
  standin::FaultKind kind = standin::FaultKind::kStringAllocation;
  switch (fault) {
    case Fault::kStringAllocation:
      kind = standin::FaultKind::kStringAllocation;
      break;
    case Fault::kFileOperation:
      kind = standin::FaultKind::kFileOperation;
      break;
    case Fault::kPreferenceWrite:
      kind = standin::FaultKind::kPreferenceWrite;
      break;
    case Fault::kAttachedDocWrite:
      kind = standin::FaultKind::kAttachedDocWrite;
      break;
    case Fault::kFileValueWrite:
      kind = standin::FaultKind::kFileValueWrite;
      break;
    case Fault::kQuery:
      kind = standin::FaultKind::kQuery;
      break;
    case Fault::kFileCopy:
      kind = standin::FaultKind::kFileCopy;
      break;
    case Fault::kFileMove:
      kind = standin::FaultKind::kFileMove;
      break;
  }
  standin::SetFault(kind, nth, fromThenOn);
}

void ClearFaults() {
  standin::ClearFaults();
}

void SetFileFaultError(DWORD error) {
  standin::SetFileFaultError(error);
}

void SetSeamObserver(std::function<void(Seam)> observer) {
  // An empty function has to be passed on as null. Wrapped in the lambda below it would look like
  // a set observer and throw std::bad_function_call at the first seam.
  if (!observer) {
    standin::SetSeamObserver(nullptr);
    return;
  }
  // The lambda owns the observer, so the caller's function object may go away. A seam without a
  // case is dropped silently.
  standin::SetSeamObserver([observer = std::move(observer)](standin::Seam seam) {
    switch (seam) {
      case standin::Seam::kFileOperation:
        observer(Seam::kFileOperation);
        break;
      case standin::Seam::kPreferenceWrite:
        observer(Seam::kPreferenceWrite);
        break;
      case standin::Seam::kAttachedDocWrite:
        observer(Seam::kAttachedDocWrite);
        break;
      case standin::Seam::kDownloadCompleted:
        observer(Seam::kDownloadCompleted);
        break;
    }
  });
}

}  // namespace korvex::sim
