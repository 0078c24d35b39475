#include "ui/docmanactivateoronlinekxcommand.h"

#include "host/hostformslib.h"
#include "host/hostmainmodule.h"
#include "host/winuser.h"
#include "ui/doccenterform.h"
#include "ui/featuresbridge.h"

namespace {

constexpr char kLoadingTitle[] = "Loading Document Center";
constexpr char kTitle[] = "Doc Center";
constexpr short kDocCenterIcon = 10168;

// The window of the last Doc Center this command opened; never cleared (a
// closed window's handle names no window).
HWND g_docCenterWindow = nullptr;

}  // namespace

DocManActivateOrOnlineKXCommand::DocManActivateOrOnlineKXCommand()
    : KXCommand("kxw:docman_activate_online", "docman_activate_online", "") {}

DocManActivateOrOnlineKXCommand::~DocManActivateOrOnlineKXCommand() = default;

std::int32_t DocManActivateOrOnlineKXCommand::Execute(const CArguments& /*args*/, const KXCommandMap* /*map*/) {
  if (g_docCenterWindow != nullptr && IsWindow(g_docCenterWindow) && IsWindowVisible(g_docCenterWindow)) {
    if (IsIconic(g_docCenterWindow)) ShowWindow(g_docCenterWindow, SW_RESTORE);
    BringWindowToTop(g_docCenterWindow);
    return 0;
  }
  auto* form = new DocCenterForm(featuresbridge::kLibrary, featuresbridge::kLaunchDocCenter,
                                 featuresbridge::kDocCenterFormId, kLoadingTitle, 800, 400, 1);
  FormWinTag* formWin = form->GetFormWinHandle();
  g_docCenterWindow = FormWinGetWindow(formWin);
  FormWinSetTitle(formWin, kTitle);
  FormWinSetIcon(formWin, GetKXWinInstance(), kDocCenterIcon);
  HWND window = g_docCenterWindow;
  form->LoadAndDisplay();
  // The window owns its container now; one that did not open took it along.
  if (!IsWindow(window)) return 0;
  BringWindowToTop(window);
  ShowWindow(window, SW_SHOWNORMAL);
  form->SetRefreshOnActivate(true);
  return 0;
}

bool DocManActivateOrOnlineKXCommand::IsExecutableFromModalState(const CArguments&, const KXCommandMap*) {
  return true;
}
