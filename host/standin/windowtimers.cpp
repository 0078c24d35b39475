// Window timers: the table of running timers, from which the host's message
// loop is to call the procedures of the timers that are due (the stand-in's
// message loop does not fire them yet).
#include "host/windowtimers.h"

#include <map>
#include <mutex>
#include <utility>

#include "host/standin/hoststate.h"

namespace {

struct Timer {
  UINT elapse = 0;
  TIMERPROC proc = nullptr;
};

std::mutex g_timersMutex;
std::map<std::pair<HWND, UINT_PTR>, Timer> g_timers;
UINT_PTR g_lastId = 0;

}  // namespace

extern "C" {

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC proc) {
  if (window == nullptr || proc == nullptr) return 0;
  std::lock_guard<std::mutex> lock(g_timersMutex);
  if (id == 0) {
    do {
      id = ++g_lastId;
    } while (id == 0 || g_timers.count({window, id}) != 0);
  }
  Timer& timer = g_timers[{window, id}];
  timer.elapse = elapse;
  timer.proc = proc;
  return id;
}

BOOL KillTimer(HWND window, UINT_PTR id) {
  std::lock_guard<std::mutex> lock(g_timersMutex);
  return g_timers.erase({window, id}) != 0 ? TRUE : FALSE;
}

}  // extern "C"

HWND GetKXFrameWind() {
  return korvex::standin::HostFrameWindow();
}
