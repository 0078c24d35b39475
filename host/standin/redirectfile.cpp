// The host's redirected folders: the folders it keeps by base directory id.
#include <filesystem>

#include "host/appcorelib.h"
#include "host/utilitieslib.h"

namespace Util {

ReDirectFile* ReDirectFile::GetReDirectFileInstance() {
  static ReDirectFile service;
  return &service;
}

TString ReDirectFile::GetDirectoryFromId(int id) const {
  if (id != kCompanyFileFolder) return TString();
  TString file = GetDataFilename();
  if (file.IsEmpty()) return TString();
  return TString(std::filesystem::path(file.c_str()).parent_path().c_str());
}

}  // namespace Util
