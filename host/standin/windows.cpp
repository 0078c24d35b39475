// The host's windows as the window calls see them: the frame window and the
// forms library's form windows, with their shown, minimised and maximised
// states, the window in front, and the places kept to bring windows back.
#include <algorithm>
#include <map>
#include <mutex>

#include "host/hostuilib.h"
#include "host/sim.h"
#include "host/standin/forms.h"
#include "host/standin/hoststate.h"
#include "host/winuser.h"

namespace korvex::standin {
namespace {

// All three false is a window shown normally. The flags are independent: minimising a maximised
// window leaves `maximized` set, so both are reported while it is an icon.
struct Placement {
  bool hidden = false;
  bool iconic = false;
  bool maximized = false;
};

// The mutex guards every member below and is not recursive, so no code may call PlacementOf,
// Visible or FrontForm while holding it.
struct WindowStates {
  std::mutex mutex;
  std::map<std::uint64_t, Placement> byForm;  // by form serial; none: shown normally
  // The window last brought to top, and the newest form serial then: a
  // window opened later is in front of it.
  std::uint64_t raised = 0;
  // Serial 0 stands for no window, so until the first raise every open form counts as newer than
  // the raise.
  std::uint64_t newestWhenRaised = 0;
  std::map<short, sim::WindowRestoreInfo> restoreInfo;
};

WindowStates& States() {
  // Allocated once and never deleted, so window calls made while static objects are destroyed at
  // exit still find it.
  static WindowStates* states = new WindowStates;
  return *states;
}

// The form whose window `window` is, while it exists.
FormWinTag* FormWindow(HWND window) {
  FormWinTag* form = forms::FormForWindow(window);
  return form != nullptr && !form->closed ? form : nullptr;
}

// Returns a copy taken under the lock. A form without an entry gives the default, shown normally,
// and no entry is added for it.
Placement PlacementOf(const FormWinTag* form) {
  std::lock_guard<std::mutex> lock(States().mutex);
  auto it = States().byForm.find(form->serial);
  return it == States().byForm.end() ? Placement{} : it->second;
}

// A minimised window still counts as visible; only hiding, closing or not having been shown makes
// this false.
bool Visible(const FormWinTag* form) {
  return form->shown && !form->closing && !PlacementOf(form).hidden;
}

// The window in front: the one last brought to top, unless a window opened
// after that; a hidden window is never in front.
FormWinTag* FrontForm() {
  std::uint64_t raised, newestWhenRaised;
  {
    // Both values are copied under one lock, which is let go before the loop because PlacementOf
    // takes the same mutex.
    auto& states = States();
    std::lock_guard<std::mutex> lock(states.mutex);
    raised = states.raised;
    newestWhenRaised = states.newestWhenRaised;
  }
  FormWinTag* front = nullptr;
  FormWinTag* newest = nullptr;
  // The last match in list order wins. With 3, 5 and 7 listed in that order, raising 3 stores
  // raised 3 and newest 7, so 3 is in front. Opening 9 then puts 9 in front, as 9 > 7. If 3 is
  // hidden while 9 does not exist, nothing matches and the fallback is the last window not hidden,
  // 7.
  for (FormWinTag* f : forms::OpenWindows()) {
    if (PlacementOf(f).hidden) continue;
    newest = f;
    if (f->serial > newestWhenRaised || f->serial == raised) front = f;
  }
  return front != nullptr ? front : newest;
}

// The serial of the active window (0: none), and whether the activation is
// being told now.
std::uint64_t g_active = 0;
// These three are outside the mutex, so WindowOrderChanged must not run on two threads at once.
bool g_telling = false;
bool g_changedAgain = false;

void Tell(FormWinTag* form, bool activated) {
  if (form == nullptr || !form->onActivate) return;
  // The handler may close the form or clear its `onActivate`. The extra reference keeps the form
  // alive, and the copied function keeps the callable from being destroyed while it runs.
  std::shared_ptr<FormWinTag> keep = form->shared_from_this();
  std::function<void(bool)> tell = form->onActivate;
  tell(activated);
}

}  // namespace

void forms::WindowOrderChanged() {
  // A window told of its activation may open, close or raise windows in
  // turn: the change is then told once the current one has been.
  if (g_telling) {
    g_changedAgain = true;
    return;
  }
  g_telling = true;
  do {
    // Cleared before the front is worked out, so a change made by a handler in this round sets it
    // again and causes another round.
    g_changedAgain = false;
    FormWinTag* front = FrontForm();
    std::uint64_t serial = front != nullptr ? front->serial : 0;
    // In a do-while, `continue` goes to the loop condition, so an unchanged front ends the loop
    // unless another change was noted.
    if (serial == g_active) continue;
    // Looked up by serial rather than kept as a pointer: a window that has closed since is simply
    // not told.
    FormWinTag* previous = forms::OpenFormOfSerial(g_active);
    g_active = serial;
    Tell(previous, false);
    // The handler of the previous window may have closed the new front one, so `front` is compared
    // with a fresh lookup before it is used.
    if (forms::OpenFormOfSerial(serial) == front) Tell(front, true);
  } while (g_changedAgain);
  g_telling = false;
}

}  // namespace korvex::standin

using korvex::standin::FormWindow;

BOOL IsWindow(HWND window) {
  return window != nullptr && (window == korvex::standin::HostFrameWindow() || FormWindow(window) != nullptr);
}

BOOL IsWindowVisible(HWND window) {
  if (window != nullptr && window == korvex::standin::HostFrameWindow()) return TRUE;
  FormWinTag* form = FormWindow(window);
  return form != nullptr && korvex::standin::Visible(form);
}

BOOL IsIconic(HWND window) {
  FormWinTag* form = FormWindow(window);
  return form != nullptr && korvex::standin::PlacementOf(form).iconic;
}

// Returns whether the window was visible before the call, not whether the call worked. The frame
// window accepts every command and stays as it is.
BOOL ShowWindow(HWND window, int command) {
  if (window != nullptr && window == korvex::standin::HostFrameWindow()) return TRUE;
  FormWinTag* form = FormWindow(window);
  if (form == nullptr) return FALSE;
  BOOL wasVisible = korvex::standin::Visible(form);
  auto& states = korvex::standin::States();
  std::unique_lock<std::mutex> lock(states.mutex);
  korvex::standin::Placement& p = states.byForm[form->serial];
  switch (command) {
    case SW_HIDE:
      p.hidden = true;
      break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
      // Clears the maximised flag as well as the hidden and minimised ones.
      p = {};
      break;
    case SW_SHOW:
      p.hidden = false;
      break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
      p.hidden = false;
      p.iconic = true;
      break;
    case SW_SHOWMAXIMIZED:
      p.hidden = false;
      p.iconic = false;
      p.maximized = true;
      break;
    default:
      break;
  }
  // WindowOrderChanged takes this mutex itself and runs handlers that may call back into these
  // functions, so the lock must be gone first. `p` must not be used after this.
  lock.unlock();
  korvex::standin::forms::WindowOrderChanged();
  return wasVisible;
}

HWND SetFocus(HWND window) {
  static HWND s_focus = nullptr;
  if (!IsWindow(window)) return nullptr;
  // The remembered window may have closed since; null is then returned, the same answer as for no
  // earlier focus or a refused window.
  HWND previous = IsWindow(s_focus) ? s_focus : nullptr;
  s_focus = window;
  return previous;
}

BOOL BringWindowToTop(HWND window) {
  if (window != nullptr && window == korvex::standin::HostFrameWindow()) return TRUE;
  FormWinTag* form = FormWindow(window);
  if (form == nullptr) return FALSE;
  std::uint64_t newest = 0;
  for (FormWinTag* f : korvex::standin::forms::OpenWindows()) newest = std::max(newest, f->serial);
  auto& states = korvex::standin::States();
  {
    std::lock_guard<std::mutex> lock(states.mutex);
    states.raised = form->serial;
    // Taking the form's own serial into account keeps the mark at least that high even if the form
    // is not in the open list. Raising does not unhide: a hidden form stays out of front until it
    // is shown.
    states.newestWhenRaised = std::max(newest, form->serial);
  }
  korvex::standin::forms::WindowOrderChanged();
  return TRUE;
}

HWND FindOurWindow(std::int32_t windowKind, std::int32_t formId, HINSTANCE instance) {
  if (windowKind != kFormWindowKind) return nullptr;
  HWND found = nullptr;
  for (FormWinTag* f : korvex::standin::forms::OpenWindows()) {
    // There is no early exit, so of several matching forms the last one listed is returned.
    if (f->instance == instance && f->formId == formId) found = FormWinGetWindow(f);
  }
  return found;
}

BOOL ChooseWindow(HWND window) {
  FormWinTag* form = FormWindow(window);
  if (form == nullptr || !form->shown || form->closing) return FALSE;
  // SW_RESTORE is sent only to a hidden or minimised window, since it would also undo the
  // maximised state of one that is already in view.
  if (!IsWindowVisible(window) || IsIconic(window)) ShowWindow(window, SW_RESTORE);
  // Handlers run by ShowWindow may close the form, so the handle is passed on and looked up again
  // instead of reusing `form`.
  BringWindowToTop(window);
  return TRUE;
}

bool SaveWindowRestoreInfo(HWND window, short commandType, const BatchCommand* command) {
  FormWinTag* form = FormWindow(window);
  if (form == nullptr || command == nullptr) {
    KX_MESSAGE(Util::Ops::kLevelWarning, Util::Ops::kEventGeneral)
    ("The place of a window was not kept: %s.", form == nullptr ? "it is no window" : "no command opens it");
    return false;
  }
  korvex::sim::WindowRestoreInfo info;
  info.commandType = commandType;
  info.name = command->GetName().c_str();
  // Other kinds of batch command have no command string here, so `command` keeps its default for
  // them.
  if (auto* kx = dynamic_cast<const KXCommandBatchCommand*>(command)) info.command = kx->GetCommandString().c_str();
  info.formId = form->formId;
  info.title = form->title;
  // Read before the lock below, because PlacementOf locks the same mutex.
  korvex::standin::Placement placement = korvex::standin::PlacementOf(form);
  info.iconic = placement.iconic;
  info.maximized = placement.maximized;
  auto& states = korvex::standin::States();
  std::lock_guard<std::mutex> lock(states.mutex);
  // One place is kept for each command type; a later save of the same type replaces the earlier
  // one.
  states.restoreInfo[commandType] = info;
  return true;
}

namespace korvex::sim {

std::vector<WindowInfo> Windows() {
  std::vector<FormWinTag*> open = standin::forms::OpenWindows();
  std::vector<WindowInfo> windows;
  const FormWinTag* front = standin::FrontForm();
  for (FormWinTag* f : open) {
    WindowInfo info;
    info.handle = FormWinGetWindow(f);
    info.formId = f->formId;
    info.title = f->title;
    info.modal = f->modal;
    standin::Placement placement = standin::PlacementOf(f);
    // Tests the hidden flag only, unlike IsWindowVisible, which also needs the form to be shown
    // and not closing.
    info.visible = !placement.hidden;
    info.iconic = placement.iconic;
    info.maximized = placement.maximized;
    info.front = f == front;
    windows.push_back(info);
  }
  return windows;
}

// Returns copies in ascending order of command type, the key order of the map.
std::vector<WindowRestoreInfo> WindowRestoreInfos() {
  auto& states = standin::States();
  std::lock_guard<std::mutex> lock(states.mutex);
  std::vector<WindowRestoreInfo> infos;
  for (const auto& entry : states.restoreInfo) infos.push_back(entry.second);
  return infos;
}

}  // namespace korvex::sim
