// Libraries by name: a registry of the libraries the host knows, their
// exports, and how often each is loaded.
#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <mutex>

#include "host/sim.h"
#include "host/utilitieslib.h"
#include "host/winlibrary.h"

namespace korvex::standin {
namespace {

struct Library {
  std::string fileName;
  std::map<std::string, FARPROC> exports;
  int loads = 0;
};

struct Libraries {
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<Library>> byName;  // by the folded file name
  std::vector<std::shared_ptr<Library>> loaded;            // loaded at least once now
};

Libraries& State() {
  static Libraries* state = new Libraries;
  return *state;
}

// The name as Windows compares it: without regard to case, ".dll" when the
// name has no extension.
std::string FoldedName(const std::string& fileName) {
  std::string name = fileName;
  std::size_t lastPart = name.find_last_of("/\\");
  std::size_t dot = name.find('.', lastPart == std::string::npos ? 0 : lastPart + 1);
  if (dot == std::string::npos) name += ".dll";
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  return name;
}

HMODULE HandleOf(const Library* library) {
  return reinterpret_cast<HMODULE>(const_cast<Library*>(library));
}

// The loaded library behind a handle; the caller holds the mutex.
std::shared_ptr<Library> LoadedLocked(Libraries& s, HMODULE module) {
  for (const auto& library : s.loaded) {
    if (HandleOf(library.get()) == module) return library;
  }
  return nullptr;
}

}  // namespace
}  // namespace korvex::standin

using korvex::standin::State;

HMODULE LoadLibraryA(const char* fileName) {
  if (fileName == nullptr || *fileName == 0) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  auto& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  auto it = s.byName.find(korvex::standin::FoldedName(fileName));
  if (it == s.byName.end()) {
    KX_MESSAGE(Util::Ops::kLevelWarning, Util::Ops::kEventGeneral)
    ("The library %s is not known to the host.", fileName);
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  const std::shared_ptr<korvex::standin::Library>& library = it->second;
  if (library->loads++ == 0) s.loaded.push_back(library);
  return korvex::standin::HandleOf(library.get());
}

FARPROC GetProcAddress(HMODULE module, const char* name) {
  auto& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  auto library = korvex::standin::LoadedLocked(s, module);
  if (library == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // A "name" below 0x10000 is an ordinal, which no registered library has.
  if (reinterpret_cast<std::uintptr_t>(name) < 0x10000) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  auto it = library->exports.find(name);
  if (it == library->exports.end()) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return it->second;
}

BOOL FreeLibrary(HMODULE module) {
  auto& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  auto library = korvex::standin::LoadedLocked(s, module);
  if (library == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (--library->loads == 0) std::erase(s.loaded, library);
  return TRUE;
}

namespace korvex::sim {

void RegisterLibrary(const std::string& fileName, std::vector<LibraryExport> exports) {
  auto library = std::make_shared<standin::Library>();
  library->fileName = fileName;
  for (LibraryExport& e : exports) library->exports[e.name] = e.function;
  auto& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.byName[standin::FoldedName(fileName)] = std::move(library);
}

void UnregisterLibrary(const std::string& fileName) {
  auto& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.byName.erase(standin::FoldedName(fileName));
}

int LibraryLoadCount(const std::string& fileName) {
  auto& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  auto it = s.byName.find(standin::FoldedName(fileName));
  return it == s.byName.end() ? 0 : it->second->loads;
}

}  // namespace korvex::sim
