#include "paperdeck/attachmentrecordform.h"

#include "host/hostformslib.h"
#include "host/winbase.h"
#include "host/winfind.h"

namespace {

constexpr short kDeleteFailedMessage = 2282;

}  // namespace

Util::Status SafelyDeleteFile(Util::TString path) {
  if (!SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL)) {
    DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return Util::Status::OK();
    KX_MESSAGE(Util::Ops::kLevelError, Util::Ops::kEventDocMan)
    ("GetLastError() from SetFileAttributes() in SafelyDeleteFile - %d : %s.", static_cast<int>(error), path.c_str());
    KXWarnMsgO3(0, KX_SOURCE_CONTEXT(), kDeleteFailedMessage, false);
    return Util::Status::Fail();
  }
  if (!DeleteFileA(path.c_str())) {
    KX_MESSAGE(Util::Ops::kLevelError, Util::Ops::kEventDocMan)
    ("GetLastError() from DeleteFile() in SafelyDeleteFile - %d : %s.", static_cast<int>(GetLastError()), path.c_str());
    KXWarnMsgO3(0, KX_SOURCE_CONTEXT(), kDeleteFailedMessage, false);
    return Util::Status::Fail();
  }
  return Util::Status::OK();
}
