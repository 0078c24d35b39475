// Window and thread timers.  They live in the message loop's state and fire
// when the loop runs (messageloop.cpp).
#include <algorithm>
#include <limits>

#include "host/standin/messageloop.h"
#include "host/winuser.h"

namespace korvex::standin {
namespace {

// Keeps the timers in the loop's shared state, arms and removes them, and fires the one that is
// due first. Functions ending in Locked expect the caller to hold the loop's mutex; the others
// take it themselves. Setting or firing a timer gives it a new serial, which orders timers due at
// the same moment.
LoopTimer* FindLocked(LoopState& loop, HWND window, UINT_PTR id) {
  for (LoopTimer& t : loop.timers) {
    if (t.window == window && t.id == id) return &t;
  }
  return nullptr;
}

UINT_PTR NewIdLocked(LoopState& loop, HWND window) {
  for (;;) {
    // Skips 0, which SetTimer takes as a request for a new id, and ids this window already uses,
    // which can come up again after the counter wraps.
    UINT_PTR id = loop.nextTimerId++;
    if (loop.nextTimerId == 0) loop.nextTimerId = 1;
    if (id != 0 && FindLocked(loop, window, id) == nullptr) return id;
  }
}

}  // namespace

bool FireNextTimer(std::uint64_t limit) {
  LoopState& loop = Loop();
  LoopTimer fired;
  std::uint64_t now;
  {
    std::lock_guard<std::mutex> lock(loop.mutex);
    LoopTimer* first = nullptr;
    for (LoopTimer& t : loop.timers) {
      // Only timers due at or before `limit` are candidates.
      if (t.due > limit) continue;
      if (first == nullptr || t.due < first->due || (t.due == first->due && t.serial < first->serial)) first = &t;
    }
    if (first == nullptr) return false;
    // The virtual clock jumps to the due time but is never set back.
    if (!loop.realClock && first->due > loop.virtualNow) loop.virtualNow = first->due;
    now = NowLocked(loop);
    // Counted from now, not from the old due time, so missed periods do not pile up: due at 1000
    // with period 100 but fired at 1250, it is next due at 1350.
    first->due = now + first->period;
    first->serial = loop.nextSerial++;
    // The callback gets a copy and runs without the lock, so it can set or kill timers, this one
    // included.
    fired = *first;
  }
  if (fired.proc != nullptr) fired.proc(fired.window, WM_TIMER, fired.id, static_cast<DWORD>(now));
  return true;
}

// Returns the largest value when there are no timers.
std::uint64_t NextTimerDueLocked(const LoopState& loop) {
  std::uint64_t next = std::numeric_limits<std::uint64_t>::max();
  for (const LoopTimer& t : loop.timers) next = std::min(next, t.due);
  return next;
}

}  // namespace korvex::standin

using korvex::standin::Loop;
using korvex::standin::LoopState;
using korvex::standin::LoopTimer;

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC proc) {
  elapse = std::clamp(elapse, static_cast<UINT>(USER_TIMER_MINIMUM), static_cast<UINT>(USER_TIMER_MAXIMUM));
  LoopState& loop = Loop();
  {
    std::lock_guard<std::mutex> lock(loop.mutex);
    LoopTimer* timer = id != 0 ? korvex::standin::FindLocked(loop, window, id) : nullptr;
    if (timer == nullptr) {
      // A window's own nonzero id is kept; without a window, an id that matches no timer is
      // replaced by a new one.
      if (window == nullptr || id == 0) id = korvex::standin::NewIdLocked(loop, window);
      loop.timers.push_back(LoopTimer{window, id, 0, nullptr, 0, 0});
      timer = &loop.timers.back();
    }
    timer->period = elapse;
    timer->proc = proc;
    timer->due = korvex::standin::NowLocked(loop) + elapse;
    timer->serial = loop.nextSerial++;
    ++loop.changes;
  }
  loop.wake.notify_all();
  return id;
}

BOOL KillTimer(HWND window, UINT_PTR id) {
  LoopState& loop = Loop();
  std::lock_guard<std::mutex> lock(loop.mutex);
  auto it = std::find_if(loop.timers.begin(), loop.timers.end(),
                         [&](const LoopTimer& t) { return t.window == window && t.id == id; });
  if (it == loop.timers.end()) return FALSE;
  loop.timers.erase(it);
  ++loop.changes;
  return TRUE;
}
