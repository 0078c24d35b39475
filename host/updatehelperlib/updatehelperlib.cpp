// UpdateHelperLib: the host's maintenance helper for attached documents.  Its
// one export looks over the local storage folder of the open company file
// ("Attach/<company file name>" beside it) and reports what it holds; the
// module runs it before it reconciles the documents with their objects.
#include <filesystem>
#include <system_error>

#include "host/appcorelib.h"
#include "host/platform.h"
#include "host/utilitieslib.h"

namespace fs = std::filesystem;

// No arguments; a negative result is a failure: no company file is open, or
// its local storage folder cannot be read.
extern "C" __attribute__((visibility("default"))) HRESULT PerformUpdateForAttachedDocs() {
  fs::path company = GetDataFilename().c_str();
  if (company.empty()) {
    KX_MESSAGE(Util::Ops::kLevelWarning, Util::Ops::kEventGeneral)
    ("UpdateHelperLib: no company file is open; nothing was updated.");
    return E_FAIL;
  }
  fs::path folder = company.parent_path() / "Attach" / company.stem();
  std::error_code ec;
  std::size_t files = 0;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file(ec)) ++files;
  }
  if (ec) {
    KX_MESSAGE(Util::Ops::kLevelWarning, Util::Ops::kEventGeneral)
    ("UpdateHelperLib: the folder %s could not be read: %s.", folder.c_str(), ec.message().c_str());
    return E_FAIL;
  }
  KX_MESSAGE(Util::Ops::kLevelInfo, Util::Ops::kEventGeneral)
  ("UpdateHelperLib: the attached documents of %s were looked over: %zu files in %s.", company.filename().c_str(),
   files, folder.c_str());
  return S_OK;
}
