// The shell's file operations: deleting files and folders with their
// contents.
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "host/winshell.h"
#include "host/standin/hoststate.h"
#include "host/standin/winbasestate.h"
#include "host/utilitieslib.h"
#include "host/winbase.h"

extern "C" {

// Deletes each path of a list and goes on after a failure, so one bad path does not save the rest.
// Returns the first error, or 0 when none failed.
int SHFileOperationA(SHFILEOPSTRUCTA* operation) {
  if (operation == nullptr || operation->wFunc != FO_DELETE || operation->pFrom == nullptr || *operation->pFrom == 0) {
    return ERROR_INVALID_PARAMETER;
  }
  operation->fAnyOperationsAborted = FALSE;
  int first = 0;
  // pFrom holds paths that each end in a null, with one more null after the last: "a\0b\0\0"
  // visits a, then b, then stops.
  for (const char* path = operation->pFrom; *path != 0; path += std::strlen(path) + 1) {
    if (korvex::standin::ConsumeFault(korvex::standin::FaultKind::kFileOperation)) {
      KX_MESSAGE(Util::Ops::kLevelError, Util::Ops::kEventGeneral)
      ("SHFileOperationA: deleting %s failed (a fault switched on).", path);
      if (first == 0) first = static_cast<int>(korvex::standin::FileFaultError());
      continue;
    }
    std::error_code ec;
    // remove_all does not treat a path that is not there as an error, so deleting it counts as
    // done.
    std::filesystem::remove_all(path, ec);
    if (ec) {
      KX_MESSAGE(Util::Ops::kLevelError, Util::Ops::kEventGeneral)
      ("SHFileOperationA: deleting %s failed: %s", path, ec.message().c_str());
      if (first == 0) first = static_cast<int>(korvex::standin::WindowsErrorFromErrno(ec.value(), path));
      continue;
    }
    // Reached only after a real deletion, once per path; failed paths skip it.
    korvex::standin::PassSeam(korvex::standin::Seam::kFileOperation);
  }
  return first;
}

}  // extern "C"
