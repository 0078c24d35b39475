// Stopping transfers, closing sessions with transfers running, and many
// transfers at once on the library's one transfer thread.
#include <set>

#include "tests/host/internetclient_fixture.h"

namespace kxtest::ic {
namespace {

// The server's /hang answer waits at a gate, so a transfer stays in flight until the test opens
// the gate or ends the transfer from the client's side.
class InternetClientStopTest : public InternetClientTest {
 protected:
  void SetUp() override {
    InternetClientTest::SetUp();
    m_server = std::make_unique<LoopbackServer>();
    auto hang = [this](const httplib::Request& req, httplib::Response& res) {
      // Recorded before the wait, so Seen lists a request even while it is held.
      m_server->Record(req);
      m_server->GateWait();
      res.set_content("late", "text/plain");
    };
    m_server->server().Get("/hang", hang);
    m_server->server().Post("/hang", hang);
    m_server->Start();
  }
  void TearDown() override {
    // The server goes before the base fixture is torn down, the reverse of SetUp.
    m_server.reset();
    InternetClientTest::TearDown();
  }
  std::unique_ptr<LoopbackServer> m_server;
};

TEST_F(InternetClientStopTest, CancelFromAnotherThreadEndsTheTransferAsStopped) {
  ClientRun run;
  HICREQUEST request =
      run.Start(ClientRun::Kind::kGet, m_server->Url("/hang"), "", Folder("get").string(), nullptr, nullptr);
  // Waits until the server holds the request, so that the cancel meets a running transfer and not
  // one yet to be sent.
  ASSERT_TRUE(m_server->WaitForWaiters(1));
  LONG cancelled = -1;
  // Joining at once makes sure that cancelled is written before it is read.
  std::thread([&] { cancelled = ICCancel(run.inet(), request); }).join();
  Outcome& outcome = run.Wait();  // the server still holds the request: only the cancel can end it

  EXPECT_EQ(cancelled, 0);
  EXPECT_EQ(outcome.error, IC_ERR_STOPPED);
  // A cancelled transfer still completes, and exactly once.
  EXPECT_EQ(outcome.completions, 1);
  EXPECT_EQ(outcome.phases.back(), static_cast<DWORD>(IC_PHASE_CANCELLING));
  EXPECT_EQ(outcome.replyFile, "");
  EXPECT_TRUE(std::filesystem::is_empty(Folder("get"))) << "a stopped fetch leaves no files";
}

TEST_F(InternetClientStopTest, StopBeforeInitiateOrFromTheCallbackEndsWithItsCode) {
  ClientRun run;
  LONG error = -1;
  LONG completedWith = -1;
  // The lambda captures nothing, so that it can serve as a plain callback. The context pointer
  // carries the address of completedWith instead.
  auto callback = [](LONG event, ICStatusBlock* status) -> LONG {
    if (event == IC_EVENT_COMPLETE) *static_cast<LONG*>(status->context) = status->errorCode;
    return 0;
  };
  HICREQUEST request = ICSendDataRequest(&error, run.inet(), m_server->Url("/hang").c_str(), "x", 1,
                                         Folder("r").string().c_str(), callback, &completedWith);
  ASSERT_NE(request, nullptr);
  ASSERT_EQ(ICCancel(run.inet(), request), 0);
  // Initiating a cancelled request still succeeds. The stop is reported through the completion,
  // not through this result.
  ASSERT_EQ(ICInitiate(run.inet(), request, 0, nullptr), 0);
  ASSERT_EQ(ICCloseInet(run.inet()), 0);  // waits for the completion
  EXPECT_EQ(completedWith, IC_ERR_STOPPED);

  ClientRun second;
  second.StopInPhase(IC_PHASE_UPLOADING);
  second.Start(ClientRun::Kind::kData, m_server->Url("/hang"), "body", Folder("r2").string(), "text/plain", nullptr);
  // A stop from the callback ends one above the code that ICCancel gives, so the two can be told
  // apart.
  EXPECT_EQ(second.Wait().error, IC_ERR_STOPPED + 1);
  EXPECT_TRUE(m_server->Seen().empty()) << "neither request reached the server";
}

TEST_F(InternetClientStopTest, ClosingTheSessionStopsItsTransfersAndWaitsForThem) {
  ClientRun run;
  run.Start(ClientRun::Kind::kData, m_server->Url("/hang"), "one", Folder("a").string(), "text/plain", nullptr);
  run.Start(ClientRun::Kind::kGet, m_server->Url("/hang"), "", Folder("b").string(), nullptr, nullptr);
  // Both transfers must be held at the server, or the close might find nothing running.
  ASSERT_TRUE(m_server->WaitForWaiters(2));
  ASSERT_EQ(ICCloseInet(run.inet()), 0);
  // Taken only after the close: held across it, the lock could block a callback that the close is
  // waiting for.
  std::lock_guard<std::mutex> lock(OutcomeMutex());
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(run.outcome(i).completions, 1) << "completion delivered before the close returned";
    EXPECT_EQ(run.outcome(i).error, IC_ERR_STOPPED);
  }
}

TEST_F(InternetClientStopTest, ManyTransfersRunAtOnceOnOneThread) {
  constexpr int kTransfers = 6;
  ClientRun run;
  for (int i = 0; i < kTransfers; ++i) {
    std::string folder = Folder("t" + std::to_string(i)).string();
    // Uploads and fetches alternate: 0, 2 and 4 send a body, while 1, 3 and 5 fetch.
    if (i % 2 == 0) {
      run.Start(ClientRun::Kind::kData, m_server->Url("/hang"), "body " + std::to_string(i), folder, "text/plain",
                nullptr);
    } else {
      run.Start(ClientRun::Kind::kGet, m_server->Url("/hang"), "", folder, nullptr, nullptr);
    }
  }
  // Every transfer is at the server at the same time before any is answered.
  ASSERT_TRUE(m_server->WaitForWaiters(kTransfers));
  // Opening the gate sooner would let transfers finish one after another. Run singly, the first
  // would wait at the gate and the count would never reach six.
  m_server->GateOpen();
  // Collects the thread of each callback. One entry means that all six shared a thread, and the
  // last check shows that it is not the test's own.
  std::set<std::thread::id> threads;
  for (int i = 0; i < kTransfers; ++i) {
    Outcome& outcome = run.Wait(i);
    EXPECT_EQ(outcome.error, 0);
    EXPECT_EQ(ReadFile(outcome.replyFile), "late");
    threads.insert(outcome.callbackThread);
  }
  ASSERT_EQ(threads.size(), 1u);
  EXPECT_NE(*threads.begin(), std::this_thread::get_id());
}

}  // namespace
}  // namespace kxtest::ic
