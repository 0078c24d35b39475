// The host's main frame and the callbacks waiting for it.
#include <mutex>
#include <vector>

#include "host/hostuilib.h"
#include "host/standin/hostui.h"

class CMainFrame {};

namespace korvex::standin {
namespace {
std::mutex g_frameMutex;
std::vector<MainFrameCreatedCallback> g_waiting;
CMainFrame* g_frame = nullptr;
}  // namespace

CMainFrame* CreateMainFrame() {
  std::vector<MainFrameCreatedCallback> waiting;
  CMainFrame* frame;
  {
    std::lock_guard<std::mutex> lock(g_frameMutex);
    if (g_frame == nullptr) {
      static CMainFrame theFrame;
      g_frame = &theFrame;
      waiting.swap(g_waiting);
    }
    frame = g_frame;
  }
  for (MainFrameCreatedCallback cb : waiting) cb(frame);
  return frame;
}

CMainFrame* MainFrame() {
  std::lock_guard<std::mutex> lock(g_frameMutex);
  return g_frame;
}

}  // namespace korvex::standin

void TellMeWhenTheMainFrameIsCreated(MainFrameCreatedCallback callback) {
  if (callback == nullptr) return;
  CMainFrame* frame;
  {
    std::lock_guard<std::mutex> lock(korvex::standin::g_frameMutex);
    frame = korvex::standin::g_frame;
    if (frame == nullptr) korvex::standin::g_waiting.push_back(callback);
  }
  if (frame != nullptr) callback(frame);
}
