// Scripted windows of the host's bridge library (FeaturesBridgeLib) for
// tests: while a ScriptedWindows lives, the module's containers start these
// in place of the host's document windows.  Each records what the module
// asks of it and reads its list when it loads and when it is refreshed, as
// the host's windows do; the attach dialog reports, as it closes, the
// closing state the test chose.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/sim.h"
#include "paperdeck/docmancontroller.h"

namespace kxtest {

// The open window in front, or null.
HWND FrontWindow();
// What the host shows of `window`; a default WindowInfo when it is not open.
korvex::sim::WindowInfo WindowInfoOf(HWND window);
// The open form whose window `window` is, in `form`; false when none is.
bool FormOfWindow(HWND window, korvex::sim::FormView& form);

class ScriptedWindows {
 public:
  // One window made by a container.
  struct Window {
    korvex::sim::BridgeLaunch launch;
    std::vector<std::string> refreshes;  // the entries of each refresh
    std::vector<std::size_t> counts;     // the size of its list at each reading
    bool closed = false;
  };

  ScriptedWindows();
  ~ScriptedWindows();
  ScriptedWindows(const ScriptedWindows&) = delete;
  ScriptedWindows& operator=(const ScriptedWindows&) = delete;

  // The windows made so far, oldest first.
  const std::vector<std::shared_ptr<Window>>& Made() const { return m_made; }
  // The window whose container's window is `window`, or null.
  const Window* Of(HWND window) const;
  // The state the attach dialog reports when it closes; with
  // kAttachmentsNotDetermined (the start) it reports none.
  void SetAttachDialogClosingState(AttachmentsExistType state) { m_closingState = state; }

 private:
  std::vector<std::shared_ptr<Window>> m_made;
  AttachmentsExistType m_closingState = kAttachmentsNotDetermined;
};

}  // namespace kxtest
