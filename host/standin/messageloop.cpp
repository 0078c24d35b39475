// The host's message loop: the clock (virtual in tests, real in the shell),
// the queue of posted application messages, and the loop that runs them and
// the due timers on the UI thread.
#include "host/standin/messageloop.h"

#include <chrono>
#include <exception>
#include <thread>

#include "host/appcorelib.h"
#include "host/sim.h"

namespace korvex::standin {
namespace {

// Set while the host library is being loaded, which the UI thread does.
const std::thread::id g_uiThread = std::this_thread::get_id();

std::int64_t SteadyMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void RunAndDelete(AppMsg* message) {
  try {
    message->Run();
  } catch (const std::exception& e) {
    KX_MESSAGE(Util::Ops::kLevelError, Util::Ops::kEventGeneral)("An application message failed: %s", e.what());
  } catch (...) {
    KX_MESSAGE(Util::Ops::kLevelError, Util::Ops::kEventGeneral)("An application message failed.");
  }
  delete message;
}

// Runs the messages posted before the call, oldest first; those they post
// wait for the next turn, so that a message that posts another cannot keep
// the loop from its timers.
int RunPostedMessages() {
  LoopState& loop = Loop();
  std::size_t count;
  {
    std::lock_guard<std::mutex> lock(loop.mutex);
    count = loop.messages.size();
  }
  int ran = 0;
  for (std::size_t i = 0; i < count; ++i) {
    AppMsg* message;
    {
      std::lock_guard<std::mutex> lock(loop.mutex);
      if (loop.messages.empty()) break;
      message = loop.messages.front();
      loop.messages.pop_front();
    }
    RunAndDelete(message);
    ++ran;
  }
  return ran;
}

bool OnUiThread(const char* what) {
  if (IsUiThread()) return true;
  KX_MESSAGE(Util::Ops::kLevelError, Util::Ops::kEventGeneral)("%s runs only on the host's UI thread.", what);
  return false;
}

// One turn of the loop at the current time: posted messages, then every
// timer due now, then what those posted.
int PumpOnce() {
  int ran = RunPostedMessages();
  std::uint64_t now;
  {
    std::lock_guard<std::mutex> lock(Loop().mutex);
    now = NowLocked(Loop());
  }
  while (FireNextTimer(now)) ++ran;
  return ran + RunPostedMessages();
}

void SetRealClockLocked(LoopState& loop, bool real) {
  if (loop.realClock == real) return;
  // The host clock runs on from where it stands.
  if (real) {
    loop.realBase = SteadyMs() - static_cast<std::int64_t>(loop.virtualNow);
  } else {
    loop.virtualNow = NowLocked(loop);
  }
  loop.realClock = real;
}

}  // namespace

LoopState& Loop() {
  static LoopState* state = new LoopState;
  return *state;
}

std::uint64_t NowLocked(LoopState& loop) {
  if (!loop.realClock) return loop.virtualNow;
  std::int64_t now = SteadyMs() - loop.realBase;
  return now < 0 ? 0 : static_cast<std::uint64_t>(now);
}

bool IsUiThread() {
  return std::this_thread::get_id() == g_uiThread;
}

}  // namespace korvex::standin

using korvex::standin::Loop;
using korvex::standin::LoopState;

AppMsg::AppMsg(AppMsgEventList* /*events: the stand-in knows none*/) {}

AppMsg::~AppMsg() = default;

void AppMsg::Post() {
  LoopState& loop = Loop();
  {
    std::lock_guard<std::mutex> lock(loop.mutex);
    loop.messages.push_back(this);
    ++loop.changes;
  }
  loop.wake.notify_all();
}

namespace korvex::sim {

void UseRealClock(bool real) {
  LoopState& loop = Loop();
  {
    std::lock_guard<std::mutex> lock(loop.mutex);
    standin::SetRealClockLocked(loop, real);
    ++loop.changes;
  }
  loop.wake.notify_all();
}

bool IsClockReal() {
  std::lock_guard<std::mutex> lock(Loop().mutex);
  return Loop().realClock;
}

DWORD ClockMs() {
  std::lock_guard<std::mutex> lock(Loop().mutex);
  return static_cast<DWORD>(standin::NowLocked(Loop()));
}

int AdvanceClock(DWORD milliseconds) {
  if (!standin::OnUiThread("AdvanceClock")) return 0;
  LoopState& loop = Loop();
  std::uint64_t target;
  {
    std::lock_guard<std::mutex> lock(loop.mutex);
    standin::SetRealClockLocked(loop, false);
    target = loop.virtualNow + milliseconds;
  }
  int ran = 0;
  for (;;) {
    ran += standin::RunPostedMessages();
    if (!standin::FireNextTimer(target)) break;
    ++ran;
  }
  {
    std::lock_guard<std::mutex> lock(loop.mutex);
    if (loop.virtualNow < target) loop.virtualNow = target;
  }
  return ran + standin::RunPostedMessages();
}

int PumpMessages() {
  if (!standin::OnUiThread("PumpMessages")) return 0;
  return standin::PumpOnce();
}

int RunMessageLoopFor(DWORD milliseconds) {
  if (!standin::OnUiThread("RunMessageLoopFor")) return 0;
  LoopState& loop = Loop();
  bool real;
  std::uint64_t deadline;
  {
    std::lock_guard<std::mutex> lock(loop.mutex);
    real = loop.realClock;
    deadline = standin::NowLocked(loop) + milliseconds;
  }
  // On the virtual clock the loop's time passes at once.
  if (!real) return AdvanceClock(milliseconds);
  int ran = 0;
  for (;;) {
    ran += standin::PumpOnce();
    std::unique_lock<std::mutex> lock(loop.mutex);
    std::uint64_t now = standin::NowLocked(loop);
    if (now >= deadline) break;
    if (!loop.messages.empty()) continue;
    std::uint64_t until = std::min(deadline, standin::NextTimerDueLocked(loop));
    if (until <= now) continue;
    std::uint64_t seen = loop.changes;
    loop.wake.wait_for(lock, std::chrono::milliseconds(until - now), [&] { return loop.changes != seen; });
  }
  return ran + standin::RunPostedMessages();
}

std::vector<TimerState> Timers() {
  std::lock_guard<std::mutex> lock(Loop().mutex);
  std::vector<TimerState> out;
  for (const standin::LoopTimer& t : Loop().timers) {
    out.push_back(TimerState{t.window, t.id, t.period, static_cast<DWORD>(t.due), t.proc != nullptr});
  }
  return out;
}

std::size_t PendingAppMessages() {
  std::lock_guard<std::mutex> lock(Loop().mutex);
  return Loop().messages.size();
}

}  // namespace korvex::sim
