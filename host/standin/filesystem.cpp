// UtilitiesLib's file-system helpers.
#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <string>

#include "host/utilitieslib.h"
#include "host/winbase.h"

namespace Util::FileSystem {

Status ReadListFile(const TString& path, std::vector<TString>& lines) {
  lines.clear();
  std::ifstream in(path.c_str(), std::ios::binary);
  if (!in.is_open()) {
    // The status is taken from errno before the message is logged, since logging could change
    // errno.
    Status status = Status::Fail(errno == ENOENT ? Status::kNotFound : Status::kIOError);
    KX_MESSAGE(Ops::kLevelError, Ops::kEventGeneral)("Cannot open the list file %s", path.c_str());
    return status;
  }
  std::string line;
  while (std::getline(in, line)) {
    // The file is read in binary, so the carriage return of a CRLF ending is removed here. Blank
    // lines are kept as empty entries.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.emplace_back(line.c_str(), static_cast<int>(line.size()));
  }
  // Reaching the end of the file does not set this state; a read error does. The lines read so far
  // are then dropped, so the caller never gets part of a list.
  if (in.bad()) {
    lines.clear();
    KX_MESSAGE(Ops::kLevelError, Ops::kEventGeneral)("Cannot read the list file %s", path.c_str());
    return Status::Fail(Status::kIOError);
  }
  return Status::OK();
}

// Makes the folders up to the last slash and takes the rest as a file name: /a/b/c.txt makes /a
// and /a/b. A path without a slash needs no folder and succeeds.
Status MakeDirectory(const TString& path) {
  std::string text = path.c_str();
  std::size_t end = text.find_last_of('/');
  if (end == std::string::npos) return Status::OK();
  struct stat folder {};
  if (end > 0 && ::stat(text.substr(0, end).c_str(), &folder) == 0 && S_ISDIR(folder.st_mode)) return Status::OK();
  // Each folder from the top down; those that exist are passed by.
  for (std::size_t at = text.find('/', 1); at != std::string::npos && at <= end; at = text.find('/', at + 1)) {
    if (at > 0 && text[at - 1] == '/') continue;  // a doubled separator
    std::string folder = text.substr(0, at);
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) continue;
      SetLastError(ERROR_ALREADY_EXISTS);
      KX_MESSAGE(Ops::kLevelError, Ops::kEventGeneral)
      ("Cannot make the folder %s: a file is in the way", folder.c_str());
      return Status::Fail(Status::kIOError);
    }
    // The folder may appear between the check and this call, so finding that it already exists is
    // not an error.
    if (!CreateDirectoryA(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
      KX_MESSAGE(Ops::kLevelError, Ops::kEventGeneral)
      ("Cannot make the folder %s (error %u)", folder.c_str(), static_cast<unsigned>(GetLastError()));
      return Status::Fail(Status::kIOError);
    }
  }
  return Status::OK();
}

}  // namespace Util::FileSystem
