// Folder listings with Windows' rules (the "." and ".." entries, patterns
// matched without regard to case) over std::filesystem, and path tests.
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "host/standin/hoststate.h"
#include "host/winfind.h"

namespace fs = std::filesystem;

namespace korvex::standin {
namespace {

// One listing in progress. The entries are collected in full when the search starts, so files made
// or removed later do not change them; next is the index of the entry that the following
// FindNextFileA call hands out.
struct Search {
  std::vector<WIN32_FIND_DATAA> entries;
  std::size_t next = 0;
};

// The mutex guards both the map and nextHandle. Handles are plain numbers, 0x4000, then 0x4004 and
// so on; a closed search's number is not given out again, so a stale handle is refused rather than
// reaching another search.
struct Searches {
  std::mutex mutex;
  std::map<std::uintptr_t, Search> open;
  std::uintptr_t nextHandle = 0x4000;
};

// Allocated once and not freed, so a search call made while other statics are being destroyed
// still finds the mutex and the map.
Searches& State() {
  static Searches* state = new Searches;
  return *state;
}

char Fold(char c) {
  // toupper is undefined for negative values, and a byte above 0x7F is negative where char is
  // signed, hence the step through unsigned char.
  return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

// "*" any run of characters, "?" one character, everything else itself
// without regard to case.
bool Matches(const char* pattern, const char* name) {
  // On a mismatch the last star takes one more character and matching restarts just after it. With
  // "*.txt" and "a.b.txt", the first dot matches but "t" fails on "b", so resume moves on until
  // ".txt" lines up with the end. Going back to the last star is enough; earlier ones need no
  // retry.
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*name != 0) {
    if (*pattern == '*') {
      star = pattern++;
      resume = name;
    } else if (*pattern == '?' || (*pattern != 0 && Fold(*pattern) == Fold(*name))) {
      ++pattern;
      ++name;
    } else if (star != nullptr) {
      pattern = star + 1;
      name = ++resume;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  return *pattern == 0;
}

// Counts units of 100 nanoseconds from 1601, split into two 32-bit halves. A tv_sec of 0 gives
// 116444736000000000 ticks; a time before 1970 gives 0.
FILETIME ToFileTime(const struct timespec& t) {
  // Seconds from 1601 to 1970.
  const std::uint64_t kEpochDifference = 11644473600ull;
  std::uint64_t ticks = 0;
  if (t.tv_sec >= 0) {
    ticks = (static_cast<std::uint64_t>(t.tv_sec) + kEpochDifference) * 10000000ull +
            static_cast<std::uint64_t>(t.tv_nsec) / 100;
  }
  return FILETIME{static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
}

// The entry for `name` whose file is `path`; false when it cannot be read.
bool MakeEntry(const fs::path& path, const std::string& name, WIN32_FIND_DATAA& out) {
  // The name must leave room for its terminator, which the memcpy at the end copies too. A longer
  // name is refused, not cut, and List then leaves that file out.
  if (name.size() >= sizeof out.cFileName) return false;
  struct stat st {};
  // stat follows a symbolic link and describes its target. A link whose target is gone fails
  // there, and lstat describes the link itself, so it is still listed.
  if (::stat(path.c_str(), &st) != 0 && ::lstat(path.c_str(), &st) != 0) return false;
  std::memset(&out, 0, sizeof out);
  if (S_ISDIR(st.st_mode)) {
    out.dwFileAttributes = FILE_ATTRIBUTE_DIRECTORY;
  } else {
    out.dwFileAttributes = FILE_ATTRIBUTE_ARCHIVE;
    std::uint64_t size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    // A size of 5368709120 bytes becomes high 1 and low 1073741824.
    out.nFileSizeHigh = static_cast<DWORD>(size >> 32);
    out.nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFFu);
  }
  if ((st.st_mode & S_IWUSR) == 0) out.dwFileAttributes |= FILE_ATTRIBUTE_READONLY;
  FILETIME changed = ToFileTime(st.st_mtim);
  out.ftCreationTime = changed;
  out.ftLastAccessTime = changed;
  out.ftLastWriteTime = changed;
  std::memcpy(out.cFileName, name.c_str(), name.size() + 1);
  return true;
}

std::string Folded(const std::string& name) {
  std::string folded = name;
  std::transform(folded.begin(), folded.end(), folded.begin(), Fold);
  return folded;
}

// Lists the folder's entries that match; false with the last error set when
// the folder cannot be listed.
bool List(const fs::path& folder, const std::string& pattern, std::vector<WIN32_FIND_DATAA>& out) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  // "*.*" matches every name, those without a dot too.
  std::string effective = pattern == "*.*" ? "*" : pattern;
  fs::directory_iterator it(folder, ec);
  if (ec) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  std::vector<std::pair<std::string, WIN32_FIND_DATAA>> named;
  // A failed increment turns the iterator into the end iterator, which ends the loop; the check of
  // ec after the loop is what tells a failure from a finished listing, and a partial listing is
  // dropped.
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::string name = it->path().filename().string();
    WIN32_FIND_DATAA entry;
    if (Matches(effective.c_str(), name.c_str()) && MakeEntry(it->path(), name, entry)) {
      named.emplace_back(name, entry);
    }
  }
  if (ec) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  // Order is by upper-cased name, with the raw bytes deciding between names that differ in case
  // alone: "b", "a", "A" comes out as "A", "a", "b". This keeps the result independent of the
  // order the file system gives.
  std::sort(named.begin(), named.end(), [](const auto& a, const auto& b) {
    std::string fa = Folded(a.first), fb = Folded(b.first);
    return fa != fb ? fa < fb : a.first < b.first;
  });
  // The folder itself and its parent come first, as Windows lists them in
  // every folder but a root.
  bool isRoot = fs::weakly_canonical(folder, ec) == fs::path("/");
  // Both entries must match the pattern like other names: "*" lists them, "*.txt" does not.
  if (!isRoot) {
    WIN32_FIND_DATAA entry;
    if (Matches(effective.c_str(), ".") && MakeEntry(folder, ".", entry)) out.push_back(entry);
    if (Matches(effective.c_str(), "..") && MakeEntry(folder / "..", "..", entry)) out.push_back(entry);
  }
  for (auto& item : named) out.push_back(item.second);
  return true;
}

}  // namespace
}  // namespace korvex::standin

using korvex::standin::State;

HANDLE FindFirstFileA(const char* pattern, WIN32_FIND_DATAA* data) {
  if (pattern == nullptr || data == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  if (korvex::standin::ConsumeFault(korvex::standin::FaultKind::kFileOperation)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  std::string text = pattern;
  std::size_t slash = text.find_last_of('/');
  fs::path folder = slash == std::string::npos ? fs::path(".") : fs::path(slash == 0 ? "/" : text.substr(0, slash));
  std::string name = slash == std::string::npos ? text : text.substr(slash + 1);
  if (name.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  korvex::standin::Search search;
  if (!korvex::standin::List(folder, name, search.entries)) return INVALID_HANDLE_VALUE;
  if (search.entries.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  *data = search.entries[0];
  // Entry 0 has just been returned through data.
  search.next = 1;
  auto& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  std::uintptr_t handle = s.nextHandle;
  s.nextHandle += 4;
  s.open.emplace(handle, std::move(search));
  return reinterpret_cast<HANDLE>(handle);
}

BOOL FindNextFileA(HANDLE find, WIN32_FIND_DATAA* data) {
  auto& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  auto it = s.open.find(reinterpret_cast<std::uintptr_t>(find));
  if (it == s.open.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (data == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  korvex::standin::Search& search = it->second;
  // Reaching the end leaves the search open, so the caller still has to pass the handle to
  // FindClose.
  if (search.next >= search.entries.size()) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  *data = search.entries[search.next++];
  return TRUE;
}

BOOL FindClose(HANDLE find) {
  auto& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.open.erase(reinterpret_cast<std::uintptr_t>(find)) == 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

// Follows links, so a link without a target does not exist here although a listing shows it. An
// error while looking also counts as not existing.
BOOL PathFileExistsA(const char* path) {
  if (path == nullptr || *path == 0) return FALSE;
  std::error_code ec;
  return fs::exists(fs::path(path), ec) ? TRUE : FALSE;
}

// True for folders as well as for files.
bool GFileExists(const char* path) {
  return PathFileExistsA(path) != FALSE;
}
