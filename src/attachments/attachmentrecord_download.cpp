// Making a document's link a local file, and opening a file with the
// desktop's program for it.
#include <cstdint>

#include "attachments/documentfiles.h"
#include "attachments/localstoragenames.h"
#include "host/featureslib.h"
#include "host/hostformslib.h"
#include "host/hostmainmodule.h"
#include "host/hosttoolslib.h"
#include "host/internetclientlib.h"
#include "host/winbase.h"
#include "host/winfind.h"
#include "host/winshell.h"
#include "online/docmanuploader.h"
#include "online/docmanutil.h"
#include "paperdeck/attachmentrecord.h"
#include "paperdeck/attachmentrecordform.h"

namespace {

constexpr short kHostMessages = 2003;
constexpr short kNoProgramChosen = 2211;
constexpr short kCannotOpen = 2212;
constexpr short kDownloadRefused = 2264;

// Takes the text with number `id` from string table 2003 of the host's own module. The callers
// below use it as a format, so its placeholders must match the arguments they pass.
Util::TString HostText(short id) {
  Util::TString text;
  text.LoadStringA(GetKXWinInstance(), kHostMessages, id);
  return text;
}

void Warn(const Util::TString& text) {
  KXWarnMsgO3(0, KX_SOURCE_CONTEXT(), text.c_str(), false);
}

// The text of a ShellExecuteA failure result; null for 31, which offers
// the choice of a program instead.
const char* OpenFailureText(std::intptr_t result) {
  // Values above 32 mean success and are filtered out by OpenFile before it calls this. 31 needs
  // its own case: under the default it would get a text, and OpenFile would never reach the choice
  // of a program.
  switch (result) {
    case 0:
      return "The operating system is out of memory or resources.";
    case 2:
      return "The specified file was not found.";
    case 3:
      return "The specified path was not found.";
    case 5:
      return "The operating system denied access to the specified file.";
    case 8:
      return "There was not enough memory to complete the operation.";
    case 11:
      return "The .EXE file is invalid (non-Win32 .EXE or error in .EXE image).";
    case 26:
      return "A sharing violation occurred.";
    case 27:
      return "The filename association is incomplete or invalid.";
    case 28:
      return "The DDE transaction could not be completed because the request timed out.";
    case 29:
      return "The DDE transaction failed.";
    case 30:
      return "The DDE transaction could not be completed because other DDE transactions were being processed. ";
    case 31:
      return nullptr;
    case 32:
      return "The specified dynamic-link library was not found.";
    default:
      return "An error occurred.";
  }
}

}  // namespace

// The link is taken by value, so the caller's copy stays unchanged. `path` is emptied first and
// set only on success, which means it is empty after every false return. True with an empty path
// means that there was no link to follow.
bool DownloadFile(LinkMsgTag link, Util::TString& path) {
  path.Empty();
  if (link.path.IsEmpty()) return true;
  // Only the exact kind "WEBFILE" is fetched. Any other kind counts as a local file, and its path
  // is passed on without checking that the file exists.
  if (Util::CompareStrings(link.linkKind, "WEBFILE", Util::kCaseSensitive) != 0) {
    path = link.path;
    return true;
  }
  // The name the store gave the document is joined to a folder below.
  if (!DocumentFiles::CheckFileName(link.fileName)) return false;

  DocManUploader uploader(DocManUploader::kGetFile);
  uploader.SetURL(link.path);
  uploader.SetProgressKind(DocManUploader::kProgressDownloading);
  {
    // The inner block destroys the animation object before any warning below is shown. The
    // callback holds `uploader` by reference, which is why the uploader is declared outside the
    // block.
    CSessionAnim animation(3);
    animation.DoAnimation(CBFunctor0([&uploader] { uploader.TransportCallback(); }));
  }
  LONG result = uploader.GetResult();
  if (result != 0) {
    // A stopped transfer fails without a message; other transport errors are shown with their
    // text.
    if (result != IC_ERR_STOPPED) {
      char text[4096] = {};
      ICGetErrorString(result, text, sizeof text);
      Warn(text);
    }
    return false;
  }
  int code = 0;
  Util::TString errorText;
  // A transfer that succeeded can still carry a refusal from the store, so the response headers
  // are examined before the file is accepted.
  DocManUtil::ParseHeaderForErrors(uploader.GetResponseHeadersFile(), code, errorText);
  if (code != 0) {
    Util::TString text;
    text.Format(HostText(kDownloadRefused), code, errorText.c_str());
    Warn(text);
    return false;
  }

  // The fetched file stays in its folder under the document's own name.
  Util::TString fetched = uploader.TakeResponseFile();
  char folderPart[MAX_PATH] = {};
  GlueSplitIntoPathAndFilename(fetched.c_str(), folderPart, nullptr);
  Util::TString destination(folderPart);
  // The empty test comes first, because the last character of an empty text would be at index -1.
  // A folder "C:\tmp" gains a separator and with "a.pdf" becomes "C:\tmp\a.pdf".
  if (!destination.IsEmpty() && destination[destination.GetLength() - 1] != LocalStorageNames::kSeparator)
    destination += LocalStorageNames::kSeparator;
  destination += link.fileName;
  // When the names already agree this step must be skipped, as deleting the destination would
  // delete the fetched file itself.
  if (destination != fetched) {
    // MoveFileA does not replace an existing file, so an older one of that name is deleted first.
    // If that deletion fails, the move is not tried.
    if (SafelyDeleteFile(destination).Failed() || !MoveFileA(fetched.c_str(), destination.c_str())) {
      KX_MESSAGE(Util::Ops::kLevelError, Util::Ops::kEventDocMan)
      ("DocMan- The fetched document %s could not be named %s (error %u).", fetched.c_str(), destination.c_str(),
       static_cast<unsigned>(GetLastError()));
      DeleteFileA(fetched.c_str());
      return false;
    }
  }
  path = destination;
  return true;
}

void OpenFile(Util::TString& path) {
  // LocalFileOf ignores the result of DownloadFile, so a failed download arrives here from OpenDoc
  // as an empty path and ends quietly.
  if (path.IsEmpty()) return;
  // The returned handle is really a status number, hence the cast to an integer.
  std::intptr_t result = reinterpret_cast<std::intptr_t>(ShellExecuteA(nullptr, "open", path.c_str(), "", "", 1));
  if (result > 32) return;
  if (const char* why = OpenFailureText(result)) {
    // A launch the user cancelled is not reported. The error code is still that of ShellExecuteA
    // here, because OpenFailureText makes no system call in between.
    if (GetLastError() == ERROR_CANCELLED) return;
    Util::TString text;
    text.FormatPositional(HostText(kCannotOpen), path, why);
    Warn(text);
    return;
  }
  // Reached only for result 31, when no program is associated with the file type. The "openas"
  // verb asks the user to choose one, and a warning follows if that call fails.
  SHELLEXECUTEINFOA info{};
  info.cbSize = sizeof info;
  info.fMask = 0;
  info.hwnd = nullptr;
  info.lpVerb = "openas";
  info.lpFile = path.c_str();
  info.lpParameters = "";
  info.lpDirectory = "";
  info.nShow = SW_SHOWDEFAULT;
  if (!ShellExecuteExA(&info)) {
    Util::TString text;
    text.FormatPositional(HostText(kNoProgramChosen), path);
    Warn(text);
  }
}
