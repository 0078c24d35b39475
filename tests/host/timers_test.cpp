// Window and thread timers and posted application messages, run by the
// host's message loop: on the virtual clock in most tests, in real time in
// one.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "host/appcorelib.h"
#include "host/hostuilib.h"
#include "host/sim.h"
#include "host/winuser.h"
#include "tests/support/hostfixture.h"

namespace {

namespace sim = korvex::sim;

struct Firing {
  HWND window;
  UINT message;
  UINT_PTR id;
  DWORD time;
};
// The timer callback is a plain function with no argument for test data, so firings are collected
// at file scope.
std::vector<Firing> g_firings;

void RecordTimer(HWND window, UINT message, UINT_PTR id, DWORD time) {
  g_firings.push_back({window, message, id, time});
}

std::vector<DWORD> FiringTimes() {
  std::vector<DWORD> times;
  for (const Firing& f : g_firings) times.push_back(f.time);
  return times;
}

class TimerTest : public kxtest::HostTest {};

TEST_F(TimerTest, AFrameWindowTimerFiresEachPeriodOnTheVirtualClock) {
  HWND frame = GetKXFrameWind();
  ASSERT_NE(frame, nullptr);
  UINT_PTR id = SetTimer(frame, 0, 900000, RecordTimer);
  ASSERT_NE(id, 0u);

  // The step stops one millisecond short of the period and fires nothing. The next millisecond
  // completes the period and the returned count becomes 1.
  EXPECT_EQ(sim::AdvanceClock(899999), 0);
  EXPECT_TRUE(g_firings.empty());
  EXPECT_EQ(sim::AdvanceClock(1), 1);
  ASSERT_EQ(g_firings.size(), 1u);
  EXPECT_EQ(g_firings[0].window, frame);
  EXPECT_EQ(g_firings[0].message, static_cast<UINT>(WM_TIMER));
  EXPECT_EQ(g_firings[0].id, id);
  EXPECT_EQ(g_firings[0].time, 900000u);

  // A long step fires it once for every period that passes.
  sim::AdvanceClock(2 * 900000 + 5);
  // The clock goes from 900000 to 2700005 in one step and passes two due times. Each firing is
  // given its own due time, not the time at which the step ends.
  EXPECT_EQ(FiringTimes(), (std::vector<DWORD>{900000, 1800000, 2700000}));
}

TEST_F(TimerTest, SettingTheSameIdAgainRestartsThePeriod) {
  HWND frame = GetKXFrameWind();
  UINT_PTR id = SetTimer(frame, 0, 1000, RecordTimer);
  sim::AdvanceClock(800);
  // Passing the existing id replaces that timer instead of adding one. Set again at 800, it is
  // next due at 1800, so the clock can pass 1000 and reach 1600 without a firing.
  EXPECT_EQ(SetTimer(frame, id, 1000, RecordTimer), id);
  ASSERT_EQ(sim::Timers().size(), 1u);
  sim::AdvanceClock(800);  // 1600: the first period would have ended at 1000
  EXPECT_TRUE(g_firings.empty());
  sim::AdvanceClock(200);
  EXPECT_EQ(FiringTimes(), (std::vector<DWORD>{1800}));
}

TEST_F(TimerTest, AKilledTimerNeverFiresAgain) {
  HWND frame = GetKXFrameWind();
  UINT_PTR id = SetTimer(frame, 0, 100, RecordTimer);
  sim::AdvanceClock(100);
  EXPECT_EQ(KillTimer(frame, id), TRUE);
  // The first call removed the timer, so the second finds nothing to kill and says so.
  EXPECT_EQ(KillTimer(frame, id), FALSE);
  sim::AdvanceClock(1000);
  EXPECT_EQ(g_firings.size(), 1u);
  EXPECT_TRUE(sim::Timers().empty());
}

// Kills the timer from inside its own callback, so the host's set of timers changes while the host
// is firing from it.
void KillItself(HWND window, UINT message, UINT_PTR id, DWORD time) {
  RecordTimer(window, message, id, time);
  KillTimer(window, id);
}

TEST_F(TimerTest, TimersFireInTimeOrderAndMayStopThemselves) {
  HWND frame = GetKXFrameWind();
  // A window timer keeps the id its caller chose, here 7, while an id of 0 gets one that the host
  // picks.
  UINT_PTR slow = SetTimer(frame, 7, 300, RecordTimer);
  UINT_PTR once = SetTimer(frame, 0, 200, KillItself);
  UINT_PTR thread = SetTimer(nullptr, 0, 250, RecordTimer);
  EXPECT_EQ(slow, 7u);
  EXPECT_NE(once, slow);
  EXPECT_NE(thread, 0u);
  // The timers are set in the order 300, 200, 250 but fire by due time. The 200 one removes itself
  // after its first firing, so nothing comes from it at 400 or 600.
  sim::AdvanceClock(600);
  std::vector<std::pair<UINT_PTR, DWORD>> seen;
  for (const Firing& f : g_firings) seen.emplace_back(f.id, f.time);
  EXPECT_EQ(seen, (std::vector<std::pair<UINT_PTR, DWORD>>{
                      {once, 200}, {thread, 250}, {slow, 300}, {thread, 500}, {slow, 600}}));
  EXPECT_EQ(g_firings[1].window, nullptr);
  // A thread timer is replaced by its id; an unknown id makes a new one.
  EXPECT_EQ(SetTimer(nullptr, thread, 50, RecordTimer), thread);
  UINT_PTR other = SetTimer(nullptr, 987654, 50, RecordTimer);
  EXPECT_NE(other, 987654u);
  // The three are the 300 ms timer, the thread timer with its new period and the one just made;
  // the 200 ms timer has killed itself.
  EXPECT_EQ(sim::Timers().size(), 3u);
}

// An application message that notes where and when it ran.
struct RunRecord {
  std::thread::id thread;
  int value;
};
std::vector<RunRecord> g_runs;
// Counted in the message's destructor, so a test can tell that the host deleted a message after
// running it. The poster keeps no pointer and must not delete it.
std::atomic<int> g_deleted{0};

class NoteMessage : public AppMsg {
 public:
  explicit NoteMessage(int value) : m_value(value) {}
  ~NoteMessage() override { ++g_deleted; }
  void Run() override { g_runs.push_back({std::this_thread::get_id(), m_value}); }

 private:
  int m_value;
};

TEST_F(TimerTest, MessagesPostedFromAnotherThreadRunOnTheUiThreadAndAreDeleted) {
  std::thread poster([] {
    for (int i = 1; i <= 3; ++i) (new NoteMessage(i))->Post();
  });
  poster.join();
  EXPECT_TRUE(g_runs.empty());  // nothing runs until the loop turns
  EXPECT_EQ(sim::PendingAppMessages(), 3u);

  // The loop turns only on the UI thread.
  std::thread elsewhere([] { EXPECT_EQ(sim::PumpMessages(), 0); });
  elsewhere.join();
  EXPECT_EQ(sim::PendingAppMessages(), 3u);

  EXPECT_EQ(sim::PumpMessages(), 3);
  ASSERT_EQ(g_runs.size(), 3u);
  // The messages run in the order they were posted.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(g_runs[i].thread, std::this_thread::get_id());
    EXPECT_EQ(g_runs[i].value, i + 1);
  }
  EXPECT_EQ(g_deleted.load(), 3);
  EXPECT_EQ(sim::PendingAppMessages(), 0u);
}

// Posts the firing time as the message's value, so a recorded run tells which firing it came from.
void PostFromTimer(HWND window, UINT message, UINT_PTR id, DWORD time) {
  RecordTimer(window, message, id, time);
  (new NoteMessage(static_cast<int>(time)))->Post();
}

TEST_F(TimerTest, AMessagePostedByATimerRunsBeforeTheNextFiring) {
  SetTimer(GetKXFrameWind(), 0, 100, PostFromTimer);
  // The step passes the firings at 100 and 200. Both posted messages have run when it returns,
  // without a call to PumpMessages, and the clock stands at 250, the end of the step.
  sim::AdvanceClock(250);
  ASSERT_EQ(g_runs.size(), 2u);
  EXPECT_EQ(g_runs[0].value, 100);
  EXPECT_EQ(g_runs[1].value, 200);
  EXPECT_EQ(sim::ClockMs(), 250u);
}

class ThrowingMessage : public AppMsg {
 public:
  void Run() override { throw std::runtime_error("message broke"); }
};

TEST_F(TimerTest, AThrowingMessageIsLoggedAndDeleted) {
  (new ThrowingMessage)->Post();
  (new NoteMessage(1))->Post();
  // The message that throws still counts towards the 2, and the exception does not keep the next
  // message from running.
  EXPECT_EQ(sim::PumpMessages(), 2);
  EXPECT_EQ(g_runs.size(), 1u);
  EXPECT_NE(Log().find("message broke"), std::string::npos);
}

TEST_F(TimerTest, TheRealClockFiresTimersAndWakesForPostedMessages) {
  sim::UseRealClock(true);
  EXPECT_TRUE(sim::IsClockReal());
  SetTimer(GetKXFrameWind(), 0, 20, RecordTimer);
  std::thread poster([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    (new NoteMessage(1))->Post();
  });
  // The loop runs while the other thread sleeps and posts. About seven periods of 20 ms fit into
  // 150 ms, but the checks ask for just one firing because real scheduling varies.
  sim::RunMessageLoopFor(150);
  poster.join();
  EXPECT_FALSE(g_firings.empty());
  EXPECT_EQ(g_runs.size(), 1u);
  EXPECT_GE(sim::ClockMs(), 150u);
  // Back on the virtual clock, time stands still between steps.
  sim::UseRealClock(false);
  DWORD now = sim::ClockMs();
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(sim::ClockMs(), now);
}

}  // namespace
