// Libraries: a registry of the libraries the host knows without loading
// code, the host's helper libraries loaded from disk by a full path, their
// exports, how often each is loaded, and the host's program folder.
#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "host/sim.h"
#include "host/utilitieslib.h"
#include "host/winlibrary.h"

namespace fs = std::filesystem;

namespace korvex::standin {
namespace {

struct Library {
  std::string fileName;  // the name it was registered or loaded by
  fs::path folder;       // registered: empty for the program folder
  std::map<std::string, FARPROC> exports;
  void* dl = nullptr;   // from disk: the platform's handle
  std::string path;     // from disk: the path it was loaded by
  fs::path sharedFile;  // from disk: the platform's file
  int loads = 0;
};

struct Libraries {
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<Library>> byName;  // registered, by the folded file name
  std::vector<std::shared_ptr<Library>> loaded;            // loaded at least once now
  fs::path programFolder;                                  // empty: the running program's folder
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

fs::path RunningProgramFolder() {
  std::error_code ec;
  fs::path program = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::current_path(ec) : program.parent_path();
}

fs::path ProgramFolderLocked(const Libraries& s) {
  return s.programFolder.empty() ? RunningProgramFolder() : s.programFolder;
}

// A folder as the loader compares folders: "\" read as the separator,
// without "." and ".." parts or a trailing separator.
fs::path ComparableFolder(const fs::path& folder) {
  std::string text = folder.string();
  std::replace(text.begin(), text.end(), '\\', '/');
  fs::path normal = fs::path(text).lexically_normal();
  if (!normal.has_filename() && normal.has_parent_path() && normal != normal.root_path()) {
    normal = normal.parent_path();
  }
  return normal;
}

HMODULE Load(Libraries& s, const std::shared_ptr<Library>& library) {
  if (library->loads++ == 0) s.loaded.push_back(library);
  return HandleOf(library.get());
}

HMODULE NotFound(const char* fileName, const char* why) {
  KX_MESSAGE(Util::Ops::kLevelWarning, Util::Ops::kEventGeneral)("The library %s was not loaded: %s.", fileName, why);
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

// Loads the helper library built for this platform that `path`
// ("<folder>/<Name>.dll", or "<folder>/<Name>" to which Windows adds
// ".dll") names; the caller holds the mutex.  The library's own start-up
// runs under it, as under the Windows loader's lock: it must not load
// libraries itself.
HMODULE LoadFromDisk(Libraries& s, const std::string& path, const fs::path& folder, const std::string& file) {
  std::string folded = FoldedName(file);
  if (folded.size() <= 4 || folded.compare(folded.size() - 4, 4, ".dll") != 0) {
    return NotFound(path.c_str(), "only the host's libraries (.dll) are loaded by a path");
  }
  std::string stem = folded.size() == file.size() ? file.substr(0, file.size() - 4) : file;
  fs::path shared = ComparableFolder(folder) / ("lib" + stem + ".so");
  for (const auto& library : s.loaded) {
    if (library->dl != nullptr && library->sharedFile == shared) return Load(s, library);
  }
  std::error_code ec;
  if (!fs::is_regular_file(shared, ec)) return NotFound(path.c_str(), "there is no such file");
  void* handle = dlopen(shared.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = dlerror();
    return NotFound(path.c_str(), why ? why : "it cannot be loaded");
  }
  auto library = std::make_shared<Library>();
  library->fileName = file;
  library->dl = handle;
  library->path = path;
  library->sharedFile = shared;
  return Load(s, library);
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
  std::string name = fileName;
  std::size_t separator = name.find_last_of("/\\");
  std::string file = separator == std::string::npos ? name : name.substr(separator + 1);
  auto it = s.byName.find(korvex::standin::FoldedName(file));
  if (separator == std::string::npos) {
    if (it == s.byName.end()) return korvex::standin::NotFound(fileName, "it is not known to the host");
    return korvex::standin::Load(s, it->second);
  }
  fs::path folder = korvex::standin::ComparableFolder(name.substr(0, separator));
  if (it != s.byName.end()) {
    const fs::path& home = it->second->folder;
    fs::path registeredIn =
        korvex::standin::ComparableFolder(home.empty() ? korvex::standin::ProgramFolderLocked(s) : home);
    if (registeredIn == folder) return korvex::standin::Load(s, it->second);
  }
  return korvex::standin::LoadFromDisk(s, name, folder, file);
}

FARPROC GetProcAddress(HMODULE module, const char* name) {
  auto& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  auto library = korvex::standin::LoadedLocked(s, module);
  if (library == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // A "name" below 0x10000 is an ordinal, which no library here has.
  if (reinterpret_cast<std::uintptr_t>(name) < 0x10000) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  if (library->dl != nullptr) {
    void* symbol = dlsym(library->dl, name);
    if (symbol == nullptr) {
      SetLastError(ERROR_PROC_NOT_FOUND);
      return nullptr;
    }
    return reinterpret_cast<FARPROC>(symbol);
  }
  auto it = library->exports.find(name);
  if (it == library->exports.end()) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return it->second;
}

DWORD GetModuleFileNameA(HMODULE module, char* buffer, DWORD size) {
  std::string path;
  {
    auto& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (module == nullptr) {
      std::error_code ec;
      fs::path program = fs::read_symlink("/proc/self/exe", ec);
      path = (korvex::standin::ProgramFolderLocked(s) / program.filename()).string();
    } else if (auto library = korvex::standin::LoadedLocked(s, module)) {
      path = library->dl != nullptr
                 ? library->path
                 : ((library->folder.empty() ? korvex::standin::ProgramFolderLocked(s) : library->folder) /
                    library->fileName)
                       .string();
    } else {
      SetLastError(ERROR_INVALID_HANDLE);
      return 0;
    }
  }
  if (buffer == nullptr || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (path.size() >= size) {
    std::memcpy(buffer, path.data(), size - 1);
    buffer[size - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  std::memcpy(buffer, path.c_str(), path.size() + 1);
  return static_cast<DWORD>(path.size());
}

BOOL FreeLibrary(HMODULE module) {
  auto& s = State();
  void* unload = nullptr;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    auto library = korvex::standin::LoadedLocked(s, module);
    if (library == nullptr) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    if (--library->loads == 0) {
      std::erase(s.loaded, library);
      unload = library->dl;
    }
  }
  // The library's own clean-up runs outside the lock.
  if (unload != nullptr) dlclose(unload);
  return TRUE;
}

namespace korvex::sim {

void SetProgramFolder(const std::filesystem::path& folder) {
  auto& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.programFolder = folder;
}

std::filesystem::path ProgramFolder() {
  auto& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  return standin::ProgramFolderLocked(s);
}

void RegisterLibrary(const std::string& fileName, std::vector<LibraryExport> exports,
                     const std::filesystem::path& folder) {
  auto library = std::make_shared<standin::Library>();
  library->fileName = fileName;
  library->folder = folder;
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
  std::string folded = standin::FoldedName(fileName);
  int loads = 0;
  for (const auto& library : s.loaded) {
    if (standin::FoldedName(library->fileName) == folded) loads += library->loads;
  }
  return loads;
}

}  // namespace korvex::sim
