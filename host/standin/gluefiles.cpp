// HostToolsLib's file layer: folders made with their parents, and text files
// read line by line, over the C library's files.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/hosttoolslib.h"
#include "host/standin/hoststate.h"
#include "host/standin/winbasestate.h"
#include "host/winbase.h"

namespace {

using korvex::standin::ConsumeFault;
using korvex::standin::FaultKind;
using korvex::standin::WindowsErrorFromErrno;

// Gives null both for a null spec and for one that is not open, so callers need a single test.
FILE* FileOf(const GlueFSSpecTag* spec) {
  return spec != nullptr ? static_cast<FILE*>(spec->file) : nullptr;
}

}  // namespace

bool GlueResolvePath(const char* path, Util::TString& resolved) {
  // Emptied first, so that a failed call does not leave an old path behind.
  resolved = Util::TString();
  if (path == nullptr || *path == 0) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  // realpath needs the path to exist and follows symbolic links. With a null buffer it allocates
  // the result, which must go back through free.
  char* full = ::realpath(path, nullptr);
  if (full == nullptr) {
    SetLastError(WindowsErrorFromErrno(errno, path));
    return false;
  }
  resolved = Util::TString(full);
  std::free(full);
  return true;
}

// Succeeds only if the folder was absent at the start; a file or folder already there gives
// ERROR_ALREADY_EXISTS.
bool GlueCreateDir(const char* folder) {
  if (folder == nullptr || *folder == 0) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  std::string path = folder;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    SetLastError(ERROR_ALREADY_EXISTS);
    return false;
  }
  if (ConsumeFault(FaultKind::kFileOperation)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  // Each missing folder from the top down; one that another caller makes
  // meanwhile is as good as made.
  for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    // For "/a/b/c" the parts are "/a", "/a/b" and "/a/b/c". The search starts at 1 so the leading
    // slash yields no empty part, and at npos substr takes the whole path.
    std::string part = path.substr(0, slash);
    if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
      SetLastError(WindowsErrorFromErrno(errno, part.c_str()));
      return false;
    }
    if (slash == std::string::npos) break;
  }
  // EEXIST is also what mkdir reports when a plain file has the name, so this confirms that a
  // folder is there.
  if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  return true;
}

bool GlueOpen(GlueFSSpecTag* spec, int mode) {
  // A spec that is already open is refused, since a second fopen would lose the first FILE.
  if (spec == nullptr || mode != kGlueReadMode || spec->file != nullptr || spec->path.IsEmpty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  if (ConsumeFault(FaultKind::kFileOperation)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  FILE* file = std::fopen(spec->path.c_str(), "rbe");
  if (file == nullptr) {
    SetLastError(WindowsErrorFromErrno(errno, spec->path.c_str()));
    return false;
  }
  struct stat st {};
  // fopen can open a folder for reading, so the type is checked here, on the opened file itself
  // rather than by its path.
  if (::fstat(::fileno(file), &st) != 0 || S_ISDIR(st.st_mode)) {
    std::fclose(file);
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  spec->file = file;
  return true;
}

// Reads one line without its line end. A line too long for the buffer is still read to its end, so
// the next call starts on a new line, and `cut` tells that bytes were dropped.
bool GlueGets(GlueFSSpecTag* spec, char* buffer, int size, bool* cut) {
  if (cut != nullptr) *cut = false;
  FILE* file = FileOf(spec);
  if (file == nullptr || buffer == nullptr || size <= 0) return false;
  int length = 0;
  // Tells an empty line, which succeeds with "", from the end of the file, which fails.
  bool any = false;
  // Bytes past the buffer, and the last of them.
  std::size_t over = 0;
  int lastOver = 0;
  for (int c = std::getc(file); c != EOF; c = std::getc(file)) {
    any = true;
    if (c == '\n') break;
    if (length < size - 1) {
      buffer[length++] = static_cast<char>(c);
    } else {
      ++over;
      lastOver = c;
    }
  }
  if (!any || std::ferror(file)) {
    buffer[0] = 0;
    return false;
  }
  // A "\r" before the "\n" belongs to the line end.
  if (over == 1 && lastOver == '\r') {
    // The line "abc\r\n" with size 4 fills the buffer with "abc" and leaves only the "\r" over, so
    // nothing of the text was cut.
    over = 0;
  } else if (over == 0 && length > 0 && buffer[length - 1] == '\r') {
    --length;
  }
  buffer[length] = 0;
  if (cut != nullptr) *cut = over > 0;
  return true;
}

std::int64_t GlueSize(GlueFSSpecTag* spec) {
  if (spec == nullptr) return -1;
  struct stat st {};
  FILE* file = FileOf(spec);
  // An open file is measured through its handle, so the size is that of the file being read even
  // if the path now names another.
  int rc = file != nullptr ? ::fstat(::fileno(file), &st) : ::stat(spec->path.c_str(), &st);
  if (rc != 0) {
    SetLastError(WindowsErrorFromErrno(errno, spec->path.c_str()));
    return -1;
  }
  return static_cast<std::int64_t>(st.st_size);
}

void GlueClose(GlueFSSpecTag* spec) {
  FILE* file = FileOf(spec);
  if (file == nullptr) return;
  std::fclose(file);
  // Cleared so that a second close does nothing and GlueOpen accepts the spec again.
  spec->file = nullptr;
}

bool GlueDelete(GlueFSSpecTag* spec) {
  if (spec == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  return DeleteFileA(spec->path.c_str()) != FALSE;
}

// Returns the error code itself, with 0 for success, and does not set the last error. The path
// need not exist.
int GlueMakeFSSpec(short /*volume*/, std::int32_t /*folder*/, const char* path, GlueFSSpecTag* spec) {
  if (path == nullptr || spec == nullptr) return ERROR_INVALID_PARAMETER;
  // MAX_PATH counts the final zero, so the longest path taken has MAX_PATH - 1 characters.
  if (std::strlen(path) >= MAX_PATH) return ERROR_FILENAME_EXCED_RANGE;
  spec->path = path;
  // Overwritten without closing, so a spec in use must go through GlueClose first.
  spec->file = nullptr;
  return 0;
}
