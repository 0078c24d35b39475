// The host shell run as a program on a script, as a person's session would
// run it.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "shell/shell.h"
#include "tests/support/hostfixture.h"

namespace {

struct ProgramRun {
  int status = -1;
  std::string out;
};

ProgramRun RunKxhost(const kxtest::TempDir& dir, const std::string& script) {
  std::string scriptPath = (dir.path() / "script.txt").string();
  std::ofstream(scriptPath) << script;
  std::string command = std::string(KX_BINARY_DIR) + "/bin/kxhost --data-dir '" + (dir.path() / "data").string() +
                        "' --script '" + scriptPath + "' 2>&1";
  ProgramRun run;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return run;
  char buffer[4096];
  std::size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) run.out.append(buffer, n);
  int status = pclose(p);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TEST(KxhostScript, DemoCompanyShowsTransactionsAndNoDocuments) {
  kxtest::TempDir dir;
  std::string company = (dir.path() / "Acme.kxc").string();
  ProgramRun run = RunKxhost(dir, "company new " + company + " --demo\ntxns\ndocs\nquit\n");
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("Made and opened " + company + " (demo company)."), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("320 transactions."), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Invoice"), std::string::npos);
  EXPECT_NE(run.out.find("No attached documents."), std::string::npos) << run.out;
}

TEST(KxhostScript, ABadCommandFailsTheScriptButTheRestRuns) {
  kxtest::TempDir dir;
  ProgramRun run = RunKxhost(dir, "frobnicate\ncompany open\nnames\nhelp\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("unknown command \"frobnicate\""), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("usage: company new PATH"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("no company file is open"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("lists the transactions"), std::string::npos) << run.out;
}

TEST(KxhostScript, ReopenedCompanyKeepsItsLists) {
  kxtest::TempDir dir;
  std::string company = (dir.path() / "Books.kxc").string();
  ProgramRun run = RunKxhost(dir, "company new " + company + " --demo\ncompany close\ncompany open " + company +
                               "\nnames\naccounts\nitems\n");
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("68 names."), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("31 accounts."), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("21 items."), std::string::npos) << run.out;
}

}  // namespace

namespace {

TEST(KxhostEmbeddedServer, StartsUnlessTheIniNamesAnotherServer) {
  kxtest::TempDir dir;
  ProgramRun first = RunKxhost(dir, "quit\n");
  EXPECT_EQ(first.status, 0) << first.out;
  EXPECT_NE(first.out.find("Online store: https://127.0.0.1:"), std::string::npos) << first.out;
  EXPECT_NE(first.out.find("Demo user: demo.user; its password is in "), std::string::npos) << first.out;
  std::filesystem::path passwordFile = dir.path() / "data" / "vaultrix" / "demo-password.txt";
  EXPECT_TRUE(std::filesystem::exists(passwordFile));
  EXPECT_EQ(std::filesystem::status(passwordFile).permissions() & std::filesystem::perms::group_all,
            std::filesystem::perms::none);

  std::ofstream(dir.path() / "data" / "kxdebug.ini") << "[debugging]\nDocManServerURLPrefix=https://elsewhere.example\n";
  ProgramRun second = RunKxhost(dir, "quit\n");
  EXPECT_NE(second.out.find("Online store: https://elsewhere.example (named by the debug INI)."), std::string::npos)
      << second.out;
}

}  // namespace

namespace {

// Every file below `folder` that holds `text`.
std::vector<std::string> FilesHolding(const std::filesystem::path& folder, const std::string& text) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    if (s.str().find(text) != std::string::npos) found.push_back(entry.path().string());
  }
  return found;
}

TEST(KxhostOnline, SignInAssociateAndSignOutOnTheEmbeddedStore) {
  kxtest::TempDir dir;
  RunKxhost(dir, "quit\n");  // makes the embedded store and the demo user's password
  std::filesystem::path data = dir.path() / "data";
  std::filesystem::path passwordFile = data / "vaultrix" / "demo-password.txt";
  std::ofstream(dir.path() / "wrong.txt") << "not-the-password\n";
  std::string company = (dir.path() / "Acme.kxc").string();
  ProgramRun run = RunKxhost(dir, "ini debug TurnOnDocManRequestLogging Y\n"
                                  "company new " + company + " --demo\n"
                                  "signin demo.user --password-file " + (dir.path() / "wrong.txt").string() + "\n"
                                  "signin demo.user --password-file " + passwordFile.string() + "\n"
                                  "status\nroles\nusage\nsignout\nstatus\n");
  EXPECT_EQ(run.status, 1) << run.out;  // the wrong password failed its command
  EXPECT_NE(run.out.find("[warning 2241]"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("error: signin: not signed in"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Signed in as user "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Roles:             Administrator"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Activated:         yes"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Company Documents                 yes   yes"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Storage used: 0 bytes of unlimited"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Signed out."), std::string::npos) << run.out;
  EXPECT_EQ(run.out.rfind("Signed in:"), run.out.rfind("Signed in:         no")) << run.out;  // after signout

  std::ifstream in(passwordFile);
  std::string password;
  std::getline(in, password);
  ASSERT_FALSE(password.empty());
  std::vector<std::string> holding = FilesHolding(data, password);
  EXPECT_EQ(holding, std::vector<std::string>{passwordFile.string()});
  EXPECT_TRUE(FilesHolding(data, "not-the-password").empty());
  EXPECT_TRUE(FilesHolding(data, "k3v9x2m7q4w8z1p6r5t0y2u8b4").empty());
}

// The form's password edit takes 32 characters: a longer password is
// refused as it stands, never cut and sent.
TEST(KxhostOnline, APasswordLongerThanTheFormTakesIsRefusedUnsent) {
  kxtest::TempDir dir;
  std::string longPassword = (dir.path() / "long.txt").string();
  std::ofstream(longPassword) << std::string(33, 'p') << "\n";
  std::string company = (dir.path() / "Acme.kxc").string();
  ProgramRun run =
      RunKxhost(dir, "company new " + company + "\nsignin demo.user --password-file " + longPassword + "\nstatus\n");
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_NE(run.out.find("error: signin: the password in " + longPassword +
                         " is longer than the 32 characters the sign-in form takes; nothing was sent"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(run.out.find("[warning 2241]"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Signed in:         no"), std::string::npos) << run.out;
}

TEST(KxhostOnline, OfflineStartsNoStore) {
  kxtest::TempDir dir;
  std::string scriptPath = (dir.path() / "script.txt").string();
  std::ofstream(scriptPath) << "status\n";
  std::string command = std::string(KX_BINARY_DIR) + "/bin/kxhost --offline --data-dir '" +
                        (dir.path() / "data").string() + "' --script '" + scriptPath + "' 2>&1";
  FILE* p = popen(command.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buffer[1024];
  std::size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  EXPECT_EQ(pclose(p), 0);
  EXPECT_EQ(out.find("Online store:"), std::string::npos) << out;
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "data" / "vaultrix"));
}

}  // namespace

namespace {

TEST(KxhostOnline, ReopenedCompanyOffersItsPreviousStoreAgain) {
  kxtest::TempDir dir;
  RunKxhost(dir, "quit\n");
  std::string passwordFile = (dir.path() / "data" / "vaultrix" / "demo-password.txt").string();
  std::string company = (dir.path() / "A.kxc").string();
  std::string signin = "signin demo.user --password-file " + passwordFile + "\n";
  ProgramRun run = RunKxhost(dir, "company new " + company + " --demo\n" + signin + "status\ncompany close\n" +
                                      "company open " + company + "\nstatus\n" + signin + "35\nstatus\n");
  EXPECT_EQ(run.status, 0) << run.out;
  std::size_t first = run.out.find("Store id:          b");
  ASSERT_NE(first, std::string::npos) << run.out;
  std::string store = run.out.substr(first + 19, run.out.find('\n', first) - first - 19);
  // Reopened: the id moved to the previous id; signing in again asks which
  // store to use (answered 35, the previous one) and takes it back.
  EXPECT_NE(run.out.find("Store id:          \nPrevious store id: " + store + "\nActivated:         no"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("[question 19204]"), std::string::npos) << run.out;
  EXPECT_NE(run.out.rfind("Store id:          " + store + "\nPrevious store id: \nActivated:         yes"),
            std::string::npos)
      << run.out;
}

}  // namespace

namespace {

TEST(KxhostOnline, TheSignInFormRunsFromAScriptAndItsLinksShowTheirAddress) {
  kxtest::TempDir dir;
  std::string company = (dir.path() / "A.kxc").string();
  ProgramRun run = RunKxhost(dir, "company new " + company + "\nsignin\nclick 106\nclick 52\n");
  EXPECT_EQ(run.status, 1) << run.out;  // cancelled: not signed in
  EXPECT_NE(run.out.find("form 1100 \"Attached Documents Sign-in\" modal"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("[browser] would open https://127.0.0.1:"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("/db/main?a=ForgotHalvoroUserID&what="), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("form 1100 closed by 52"), std::string::npos) << run.out;
}

TEST(KxhostShell, SignInCookiesAreHiddenInShownAddresses) {
  EXPECT_EQ(kxshell::HideSignInCookies("https://s/db/b1?iamticket=T1&authid=A2&agentid=G3&direct=1"),
            "https://s/db/b1?iamticket=***&authid=***&agentid=***&direct=1");
  EXPECT_EQ(kxshell::HideSignInCookies("https://s/db/main?a=x"), "https://s/db/main?a=x");
}

}  // namespace
