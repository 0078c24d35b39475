// UtilitiesLib's file-system helpers.
#include <cerrno>
#include <fstream>
#include <string>

#include "host/utilitieslib.h"

namespace Util::FileSystem {

Status ReadListFile(const TString& path, std::vector<TString>& lines) {
  lines.clear();
  std::ifstream in(path.c_str(), std::ios::binary);
  if (!in.is_open()) {
    Status status = Status::Fail(errno == ENOENT ? Status::kNotFound : Status::kIOError);
    KX_MESSAGE(Ops::kLevelError, Ops::kEventGeneral)("Cannot open the list file %s", path.c_str());
    return status;
  }
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.emplace_back(line.c_str(), static_cast<int>(line.size()));
  }
  if (in.bad()) {
    lines.clear();
    KX_MESSAGE(Ops::kLevelError, Ops::kEventGeneral)("Cannot read the list file %s", path.c_str());
    return Status::Fail(Status::kIOError);
  }
  return Status::OK();
}

}  // namespace Util::FileSystem
