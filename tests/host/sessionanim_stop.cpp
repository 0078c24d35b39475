// The busy animation: the work runs on the caller's thread, what it shows
// reaches the sim's observer, and its stop button can be pressed from
// another thread.
#include <atomic>
#include <future>
#include <thread>

#include "host/featureslib.h"
#include "host/sim.h"
#include "tests/support/hostfixture.h"

namespace {

using korvex::sim::AnimationEvent;

class SessionAnimTest : public kxtest::HostTest {
 protected:
  void SetUp() override {
    kxtest::HostTest::SetUp();
    // The observer can be called on whichever thread reports a status, so the events are guarded
    // by a mutex. It holds the fixture's address and must be withdrawn before the fixture goes.
    korvex::sim::SetAnimationObserver([this](const AnimationEvent& event) {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_events.push_back(event);
    });
  }
  void TearDown() override {
    korvex::sim::SetAnimationObserver(nullptr);
    kxtest::HostTest::TearDown();
  }
  // Returns a copy made under the lock, so a test can look through it while further events arrive.
  std::vector<AnimationEvent> Events() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_events;
  }
  std::mutex m_mutex;
  std::vector<AnimationEvent> m_events;
};

TEST_F(SessionAnimTest, RunsTheWorkOnTheCallersThreadAndShowsItsPhases) {
  std::thread::id workThread;
  // The number is the style, which the started event passes on.
  CSessionAnim animation(3);
  animation.DoAnimation(CBFunctor0([&] {
    workThread = std::this_thread::get_id();
    // Status calls may come from a thread other than the one doing the work. Joining it inside the
    // work puts its three events before the finished one.
    std::thread([] {
      CSessionAnim::UpdateStatusText("Uploading...");
      CSessionAnim::OnContactingHost();
      CSessionAnim::OnUploadingData();
    }).join();
  }));
  EXPECT_EQ(workThread, std::this_thread::get_id());

  std::vector<AnimationEvent> events = Events();
  ASSERT_EQ(events.size(), 5u);
  EXPECT_EQ(events[0].kind, AnimationEvent::Kind::kStarted);
  EXPECT_EQ(events[0].style, 3);
  EXPECT_EQ(events[1].kind, AnimationEvent::Kind::kStatusText);
  EXPECT_EQ(events[1].text, "Uploading...");
  EXPECT_EQ(events[2].text, "Contacting host");
  EXPECT_EQ(events[3].text, "Uploading data");
  EXPECT_EQ(events[4].kind, AnimationEvent::Kind::kFinished);
}

TEST_F(SessionAnimTest, StopButtonCallsTheAdvisedHandlerOnThePressingThread) {
  EXPECT_FALSE(korvex::sim::PressAnimationStop()) << "no animation runs";
  // Advising is refused while no animation runs.
  EXPECT_FALSE(CSessionAnim::AdviseUserStopped(CBFunctor0([] {})));

  std::thread::id handlerThread;
  std::thread::id presser;
  CSessionAnim animation(3);
  animation.DoAnimation(CBFunctor0([&] {
    EXPECT_FALSE(korvex::sim::PressAnimationStop()) << "no handler advised";
    // The handler and the locals it refers to stay valid because DoAnimation returns only after
    // the work is done.
    ASSERT_TRUE(CSessionAnim::AdviseUserStopped(CBFunctor0([&] { handlerThread = std::this_thread::get_id(); })));
    std::thread press([&] {
      presser = std::this_thread::get_id();
      EXPECT_TRUE(korvex::sim::PressAnimationStop());
    });
    // Joined before the handler is withdrawn, so the press surely finds it, and before the thread
    // ids are compared.
    press.join();
    CSessionAnim::UnadviseUserStopped();
    EXPECT_FALSE(korvex::sim::PressAnimationStop()) << "the handler is withdrawn";
  }));
  EXPECT_EQ(handlerThread, presser);
  EXPECT_FALSE(korvex::sim::PressAnimationStop());
}

TEST_F(SessionAnimTest, WithdrawingTheHandlerWaitsForItsRunToEnd) {
  // The first promise tells that the handler has begun, the second lets it end, so the order
  // doesn't depend on timing.
  std::promise<void> entered;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> handlerDone{false};
  std::atomic<bool> withdrawn{false};
  CSessionAnim animation(3);
  animation.DoAnimation(CBFunctor0([&] {
    CSessionAnim::AdviseUserStopped(CBFunctor0([&] {
      entered.set_value();
      released.wait();
      handlerDone = true;
    }));
    std::thread press([] { korvex::sim::PressAnimationStop(); });
    // Without this wait the withdrawal could come before the press, and there would be no running
    // handler to wait for.
    entered.get_future().wait();
    // Withdrawing blocks until the handler ends, and the handler waits for the release below. On
    // the work's own thread that release would never be reached.
    std::thread withdraw([&] {
      CSessionAnim::UnadviseUserStopped();
      withdrawn = true;
      // Checked after the withdrawal returns, when the handler must already have set its flag.
      EXPECT_TRUE(handlerDone) << "withdrawn while the handler still ran";
    });
    release.set_value();
    withdraw.join();
    press.join();
  }));
  EXPECT_TRUE(withdrawn);
}

}  // namespace
