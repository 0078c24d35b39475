// The host's message loop: its clock, its window and thread timers and the
// queue of posted application messages, shared by the timer calls and the
// loop.  Only the stand-in's own sources include this.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "host/winuser.h"

class AppMsg;

namespace korvex::standin {

struct LoopTimer {
  HWND window = nullptr;  // null: a thread timer
  UINT_PTR id = 0;
  UINT period = 0;
  TIMERPROC proc = nullptr;
  std::uint64_t due = 0;     // on the host clock
  std::uint64_t serial = 0;  // order of starting, for timers due at once
};

struct LoopState {
  std::mutex mutex;
  std::condition_variable wake;
  std::uint64_t changes = 0;  // counts posts and timer changes, to end a wait
  bool realClock = false;
  std::uint64_t virtualNow = 0;
  std::int64_t realBase = 0;  // the steady clock's milliseconds at host time 0
  std::deque<AppMsg*> messages;
  std::vector<LoopTimer> timers;
  UINT_PTR nextTimerId = 1;
  std::uint64_t nextSerial = 1;
};

// The loop's state; never destroyed, so that a thread posting while the
// process ends finds it whole.
LoopState& Loop();

// The host clock in milliseconds; the caller holds Loop().mutex.
std::uint64_t NowLocked(LoopState& loop);

// True on the host's UI thread: the thread that loaded the host.
bool IsUiThread();

// Fires the timer due first, when it is due at or before `limit`: on the
// virtual clock the clock first moves on to its due time.  The timer's next
// period starts at its firing.  Returns false when no timer is due by then.
bool FireNextTimer(std::uint64_t limit);

// The earliest due time of all timers, or UINT64_MAX; the caller holds
// Loop().mutex.
std::uint64_t NextTimerDueLocked(const LoopState& loop);

}  // namespace korvex::standin
