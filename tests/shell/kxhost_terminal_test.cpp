// The host shell at a terminal (a pseudo-terminal): the keys a person
// presses at each of its prompts, and the progress line.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "tests/shell/kxhost_run.h"
#include "tests/support/hostfixture.h"
#include "testserver/vaultrixserver.h"

namespace {

using kxtest::PtyKxhost;

constexpr const char* kCtrlC = "\x03";
constexpr const char* kCtrlD = "\x04";

// Two Ctrl-C within a second end the session: the tests leave more between
// the ones that only cancel.
void PauseBetweenInterrupts() {
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
}

TEST(KxhostTerminal, CtrlDAndCtrlCCancelEveryPromptAndTheSessionGoesOn) {
  kxtest::TempDir dir;
  std::string company = (dir.path() / "A.kxc").string();
  std::string password = (dir.path() / "data" / "vaultrix" / "demo-password.txt").string();
  PtyKxhost kx({"--data-dir", (dir.path() / "data").string()});
  ASSERT_TRUE(kx.Expect("kx> ")) << kx.Output();
  kx.Send("company new " + company + " --demo\n");
  ASSERT_TRUE(kx.Expect("kx> ")) << kx.Output();

  // The sign-in form: Ctrl-D leaves it by Escape.
  kx.Send("signin\n");
  ASSERT_TRUE(kx.Expect("form 1100> ")) << kx.Output();
  kx.Send(kCtrlD);
  ASSERT_TRUE(kx.Expect("(cancelled: Escape)")) << kx.Output();
  ASSERT_TRUE(kx.Expect("error: signin: not signed in")) << kx.Output();
  ASSERT_TRUE(kx.Expect("kx> ")) << kx.Output();

  // A warning's "press Enter", the password's prompt, then the form, with
  // Ctrl-D and Ctrl-C.
  kx.Send("signin\n");
  ASSERT_TRUE(kx.Expect("form 1100> ")) << kx.Output();
  kx.Send("click 51\n");  // no user ID: warning 2216
  ASSERT_TRUE(kx.Expect("[warning 2216]")) << kx.Output();
  ASSERT_TRUE(kx.Expect("(press Enter) ")) << kx.Output();
  kx.Send(kCtrlD);
  ASSERT_TRUE(kx.Expect("form 1100> ")) << kx.Output();
  kx.Send("set 104\n");
  ASSERT_TRUE(kx.Expect("password: ")) << kx.Output();
  kx.Send(kCtrlC);
  ASSERT_TRUE(kx.Expect("(cancelled: no password typed)")) << kx.Output();
  ASSERT_TRUE(kx.Expect("form 1100> ")) << kx.Output();
  PauseBetweenInterrupts();
  kx.Send(kCtrlC);
  ASSERT_TRUE(kx.Expect("(cancelled: Escape)")) << kx.Output();
  ASSERT_TRUE(kx.Expect("kx> ")) << kx.Output();

  // At kx>, Ctrl-C drops the line typed so far.
  PauseBetweenInterrupts();
  kx.Send("company close");
  kx.Send(kCtrlC);
  ASSERT_TRUE(kx.Expect("kx> ")) << kx.Output();
  kx.Send("status\n");
  ASSERT_TRUE(kx.Expect("Store id:")) << kx.Output();  // the company file is still open
  ASSERT_TRUE(kx.Expect("kx> ")) << kx.Output();

  // A question: sign in, reopen, sign in again; Ctrl-D answers it as cancel.
  kx.Send("signin demo.user --password-file " + password + "\n");
  ASSERT_TRUE(kx.Expect("(press Enter) ")) << kx.Output();  // information 121: set up
  kx.Send("\n");
  ASSERT_TRUE(kx.Expect("Signed in as user ")) << kx.Output();
  kx.Send("company close\n");
  ASSERT_TRUE(kx.Expect("kx> ")) << kx.Output();
  kx.Send("company open " + company + "\n");
  ASSERT_TRUE(kx.Expect("kx> ")) << kx.Output();
  kx.Send("signin demo.user --password-file " + password + "\n");
  ASSERT_TRUE(kx.Expect("[question 19204]")) << kx.Output();
  ASSERT_TRUE(kx.Expect("answer: ")) << kx.Output();
  kx.Send(kCtrlD);
  ASSERT_TRUE(kx.Expect("(cancelled)")) << kx.Output();
  ASSERT_TRUE(kx.Expect("kx> ")) << kx.Output();

  // Ctrl-D at kx> ends the session with a line of its own.
  kx.Send(kCtrlD);
  EXPECT_EQ(kx.Wait(), 0) << kx.Output();
  EXPECT_NE(kx.Rest().find("\r\nGoodbye.\r\n"), std::string::npos) << kx.Output();
}

TEST(KxhostTerminal, TwoCtrlCWithinASecondEndTheSession) {
  kxtest::TempDir dir;
  PtyKxhost kx({"--offline", "--data-dir", (dir.path() / "data").string()});
  ASSERT_TRUE(kx.Expect("kx> ")) << kx.Output();
  kx.Send("signin\n");  // refused at once: offline
  ASSERT_TRUE(kx.Expect("error: signin: kxhost runs offline")) << kx.Output();
  ASSERT_TRUE(kx.Expect("kx> ")) << kx.Output();
  kx.Send(kCtrlC);
  kx.Send(kCtrlC);
  EXPECT_EQ(kx.Wait(), 0) << kx.Output();
  EXPECT_NE(kx.Rest().find("Goodbye."), std::string::npos) << kx.Output();
}

// The stop button of a transfer: Ctrl-C during a sign-in that the server
// holds.  The busy animation is one line, redrawn in place.
TEST(KxhostTerminal, CtrlCDuringATransferStopsItAndProgressStaysOnOneLine) {
  kxtest::TempDir dir;
  vaultrix::TestServer server;  // plain HTTP, so kxhost needs no certificate to trust
  ASSERT_TRUE(server.Start());
  server.AddUser("held.user", "held-password-1", {"Administrator"});
  server.AddFault(vaultrix::Fault::Hang("API_Authenticate"));
  std::filesystem::create_directories(dir.path() / "data");
  std::ofstream(dir.path() / "data" / "kxdebug.ini")
      << "[debugging]\nDocManServerURLPrefix=" << server.BaseUrl() << "\n";
  std::filesystem::path password = dir.path() / "password.txt";
  std::ofstream(password) << "held-password-1\n";
  ::chmod(password.c_str(), 0600);

  PtyKxhost kx({"--data-dir", (dir.path() / "data").string()});
  ASSERT_TRUE(kx.Expect("kx> ")) << kx.Output();
  kx.Send("company new " + (dir.path() / "A.kxc").string() + "\n");
  ASSERT_TRUE(kx.Expect("kx> ")) << kx.Output();
  kx.Send("signin held.user --password-file " + password.string() + "\n");
  ASSERT_TRUE(server.WaitForHungRequests(1, std::chrono::seconds(20))) << kx.Output();
  kx.Send(kCtrlC);
  ASSERT_TRUE(kx.Expect("[stopped]")) << kx.Output();
  ASSERT_TRUE(kx.Expect("error: signin: not signed in")) << kx.Output();
  ASSERT_TRUE(kx.Expect("kx> ")) << kx.Output();
  server.ReleaseHungRequests();
  std::string shown = kx.Output();
  std::size_t from = shown.find("signin held.user"), to = shown.find("[stopped]");
  std::string progress = shown.substr(from, to - from);
  EXPECT_NE(progress.find("\r  [Contacting host]\x1b[K"), std::string::npos) << progress;
  EXPECT_EQ(progress.find("]\r\n"), std::string::npos) << progress;  // no line of its own
  kx.Send("quit\n");
  EXPECT_EQ(kx.Wait(), 0) << kx.Output();
}

}  // namespace
