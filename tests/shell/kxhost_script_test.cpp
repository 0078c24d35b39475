// The host shell run as a program on a script, as a person's session would
// run it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "shell/shell.h"
#include "tests/shell/kxhost_run.h"
#include "tests/support/hostfixture.h"

namespace {

using kxtest::Has;
using kxtest::KxhostRun;
using kxtest::RunKxhost;
using kxtest::RunScript;

std::string PasswordFile(const kxtest::TempDir& dir) {
  return (dir.path() / "data" / "vaultrix" / "demo-password.txt").string();
}

// The store id that the last "status" of `out` shows.
std::string LastStoreId(const std::string& out) {
  std::size_t at = out.rfind("Store id:          ");
  if (at == std::string::npos) return {};
  at += 19;
  return out.substr(at, out.find('\n', at) - at);
}

TEST(KxhostScript, DemoCompanyShowsTransactionsAndNoDocuments) {
  kxtest::TempDir dir;
  std::string company = (dir.path() / "Acme.kxc").string();
  KxhostRun run = RunScript(dir.path(), "company new " + company + " --demo\ntxns\ndocs\nquit\n");
  EXPECT_EQ(run.status, 0) << run.all();
  EXPECT_TRUE(Has(run.out, "Made and opened " + company + " (demo company).")) << run.all();
  EXPECT_TRUE(Has(run.out, "320 transactions.")) << run.all();
  EXPECT_TRUE(Has(run.out, "Invoice"));
  EXPECT_TRUE(Has(run.out, "No attached documents.")) << run.all();
}

TEST(KxhostScript, ErrorsGoToStandardErrorNamingTheLineAndTheRestRuns) {
  kxtest::TempDir dir;
  KxhostRun run = RunScript(dir.path(), "frobnicate\n# a comment\ncompany open\nnames\n\n  click 51\nhelp\n");
  EXPECT_EQ(run.status, 1);
  std::string script = (dir.path() / "script.kx").string();
  EXPECT_TRUE(Has(run.err, script + ":1: error: unknown command \"frobnicate\" (type \"help\")")) << run.err;
  EXPECT_TRUE(Has(run.err, script + ":3: error: usage: company new PATH")) << run.err;
  EXPECT_TRUE(Has(run.err, script + ":4: error: no company file is open")) << run.err;
  EXPECT_TRUE(Has(run.err, script + ":6: error: this indented line answers no form or question")) << run.err;
  EXPECT_FALSE(Has(run.out, "error")) << run.out;
  EXPECT_TRUE(Has(run.out, "lists the transactions")) << run.out;
}

TEST(KxhostScript, ReopenedCompanyKeepsItsLists) {
  kxtest::TempDir dir;
  std::string company = (dir.path() / "Books.kxc").string();
  KxhostRun run = RunScript(dir.path(), "company new " + company + " --demo\ncompany close\ncompany open " + company +
                                            "\nnames\naccounts\nitems\n");
  EXPECT_EQ(run.status, 0) << run.all();
  EXPECT_TRUE(Has(run.out, "68 names.")) << run.all();
  EXPECT_TRUE(Has(run.out, "31 accounts.")) << run.all();
  EXPECT_TRUE(Has(run.out, "21 items.")) << run.all();
}

TEST(KxhostScript, MissingOrWrongFilesAreToldInTheHostsWords) {
  kxtest::TempDir dir;
  std::filesystem::create_directory(dir.path() / "folder.kxc");
  std::string d = dir.path().string();
  KxhostRun run = RunScript(
      dir.path(),
      "company open " + d + "/missing.kxc\ncompany open " + d + "/folder.kxc\ncompany new " + d + "/no/such/A.kxc\n",
      {"--offline"});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(Has(run.err, ":1: error: company open: " + d + "/missing.kxc does not exist")) << run.err;
  EXPECT_TRUE(Has(run.err, ":2: error: company open: " + d + "/folder.kxc is a folder, not a company file")) << run.err;
  EXPECT_TRUE(Has(run.err, ":3: error: company new: Creating the company file failed: cannot create " + d +
                               "/no/such/A.kxc: the folder " + d + "/no/such does not exist"))
      << run.err;
  EXPECT_FALSE(Has(run.err, "database")) << run.err;
}

TEST(KxhostScript, ATildeIsExpandedWhereAShellWouldExpandIt) {
  std::vector<std::string> words;
  ASSERT_TRUE(kxshell::SplitCommandLine("open ~ ~/A.kxc \"~/B.kxc\" ~\"/C\" a~b ~root/x", words));
  const char* home = std::getenv("HOME");
  ASSERT_NE(home, nullptr);
  std::vector<std::string> expected = {"open", home,  std::string(home) + "/A.kxc",        "~/B.kxc",
                                       "~/C",  "a~b", kxshell::ExpandTilde("~root") + "/x"};
  EXPECT_EQ(words, expected);
  EXPECT_NE(kxshell::ExpandTilde("~root"), "~root");  // root is in every user list

  // In the program: a company file under "~" lands in the home folder.
  kxtest::TempDir dir;
  std::ofstream(dir.path() / "script.kx") << "company new ~/T.kxc\n";
  KxhostRun run = RunKxhost(
      {"--offline", "--data-dir", (dir.path() / "data").string(), "--script", (dir.path() / "script.kx").string()}, {},
      {"HOME=" + dir.path().string()});
  EXPECT_EQ(run.status, 0) << run.all();
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "T.kxc"));
}

TEST(KxhostProgram, HelpUsageAndABadScriptAreToldPlainly) {
  KxhostRun help = RunKxhost({"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* option : {"--data-dir DIR", "--script FILE", "--demo", "--offline", "--help"}) {
    EXPECT_TRUE(Has(help.out, "\n  " + std::string(option))) << option << "\n" << help.out;
  }
  kxtest::TempDir dir;
  KxhostRun folder = RunKxhost({"--script", dir.path().string()});
  EXPECT_EQ(folder.status, 2);
  EXPECT_TRUE(Has(folder.err, "kxhost: the script " + dir.path().string() + " is a folder")) << folder.err;
  KxhostRun missing = RunKxhost({"--script", (dir.path() / "none.kx").string()});
  EXPECT_EQ(missing.status, 2);
  EXPECT_TRUE(Has(missing.err, "none.kx: it does not exist")) << missing.err;
  KxhostRun unknown = RunKxhost({"--frob"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_TRUE(Has(unknown.err, "unknown option --frob")) << unknown.err;
}

TEST(KxhostProgram, HelpFitsEightyColumns) {
  kxtest::TempDir dir;
  KxhostRun run =
      RunScript(dir.path(), "help\ncompany new " + (dir.path() / "A.kxc").string() + "\nsignin\n  help\n  escape\n");
  // The shell's help, then the form's.
  for (auto [first, last] :
       {std::pair<std::string, std::string>{"  help ", "  log [N]"}, {"  click NAME", "  done "}}) {
    std::size_t from = run.out.find(first), to = run.out.find(last, from);
    ASSERT_NE(to, std::string::npos) << first << "\n" << run.out;
    std::istringstream lines(run.out.substr(from, run.out.find('\n', to) - from));
    int count = 0;
    for (std::string line; std::getline(lines, line); ++count) EXPECT_LE(line.size(), 80u) << line;
    EXPECT_GT(count, 10);
  }
  EXPECT_TRUE(Has(run.out, "  answer ID CHOICE")) << run.out;
}

}  // namespace

namespace {

TEST(KxhostEmbeddedServer, StartsUnlessTheIniNamesAnotherServerAndNeverWritesTheIni) {
  kxtest::TempDir dir;
  KxhostRun first = RunScript(dir.path(), "quit\n");
  EXPECT_EQ(first.status, 0) << first.all();
  EXPECT_TRUE(Has(first.out, "Online store: https://127.0.0.1:")) << first.all();
  EXPECT_TRUE(Has(first.out, "Demo user: demo.user; its password is in ")) << first.all();
  std::filesystem::path passwordFile = PasswordFile(dir);
  EXPECT_TRUE(std::filesystem::exists(passwordFile));
  EXPECT_EQ(std::filesystem::status(passwordFile).permissions() & std::filesystem::perms::group_all,
            std::filesystem::perms::none);
  // The embedded store's address is this session's alone.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "data" / "kxdebug.ini"));

  // An address an earlier kxhost left in the INI for its own store is taken out.
  std::string ours;
  std::getline(std::ifstream(dir.path() / "data" / "vaultrix" / "embedded-url.txt"), ours);
  std::ofstream(dir.path() / "data" / "kxdebug.ini") << "[debugging]\nDocManServerURLPrefix=" << ours << "\nX=1\n";
  KxhostRun again = RunScript(dir.path(), "quit\n");
  EXPECT_TRUE(Has(again.out, "(embedded test server;")) << again.all();
  std::ifstream ini(dir.path() / "data" / "kxdebug.ini");
  std::stringstream kept;
  kept << ini.rdbuf();
  EXPECT_EQ(kept.str(), "[debugging]\r\nX=1\r\n");

  const std::string named = "[debugging]\nDocManServerURLPrefix=https://elsewhere.example\n";
  std::ofstream(dir.path() / "data" / "kxdebug.ini") << named;
  KxhostRun second = RunScript(dir.path(), "quit\n");
  EXPECT_TRUE(Has(second.out, "Online store: https://elsewhere.example (named by the debug INI).")) << second.all();
  std::ifstream after(dir.path() / "data" / "kxdebug.ini");
  std::stringstream text;
  text << after.rdbuf();
  EXPECT_EQ(text.str(), named);
}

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
  RunScript(dir.path(), "quit\n");  // makes the embedded store and the demo user's password
  std::filesystem::path data = dir.path() / "data";
  std::filesystem::path passwordFile = PasswordFile(dir);
  std::filesystem::path wrong = dir.path() / "wrong.txt";
  std::ofstream(wrong) << "not-the-password\n";
  std::filesystem::permissions(wrong, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  std::string company = (dir.path() / "Acme.kxc").string();
  KxhostRun run = RunScript(dir.path(),
                            "ini debug TurnOnDocManRequestLogging Y\n"
                            "company new " +
                                company +
                                " --demo\n"
                                "signin demo.user --password-file " +
                                wrong.string() +
                                "\n"
                                "signin demo.user --password-file " +
                                passwordFile.string() +
                                "\n"
                                "status\nroles\nusage\nsignout\nstatus\n");
  EXPECT_EQ(run.status, 1) << run.all();  // the wrong password failed its command
  EXPECT_TRUE(Has(run.out, "[warning 2241]")) << run.all();
  EXPECT_TRUE(Has(run.err, ":3: error: signin: not signed in")) << run.all();
  EXPECT_TRUE(Has(run.out, "Signed in as user ")) << run.all();
  EXPECT_TRUE(Has(run.out, "Roles:             Administrator")) << run.all();
  EXPECT_TRUE(Has(run.out, "Activated:         yes")) << run.all();
  EXPECT_TRUE(Has(run.out, "Company Documents                 yes   yes")) << run.all();
  EXPECT_TRUE(Has(run.out, "Storage used: 0 bytes of unlimited")) << run.all();
  EXPECT_TRUE(Has(run.out, "Signed out.")) << run.all();
  EXPECT_EQ(run.out.rfind("Signed in:"), run.out.rfind("Signed in:         no")) << run.all();  // after signout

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
  std::filesystem::path longPassword = dir.path() / "long.txt";
  std::ofstream(longPassword) << std::string(33, 'p') << "\n";
  std::filesystem::permissions(longPassword,
                               std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  KxhostRun run = RunScript(dir.path(), "company new " + (dir.path() / "Acme.kxc").string() +
                                            "\nsignin demo.user --password-file " + longPassword.string() +
                                            "\nstatus\n");
  EXPECT_EQ(run.status, 1) << run.all();
  EXPECT_TRUE(Has(run.err, ":2: error: signin: the password in " + longPassword.string() +
                               " is longer than the 32 characters the sign-in form takes; nothing was sent"))
      << run.all();
  EXPECT_FALSE(Has(run.out, "[warning 2241]")) << run.all();
  EXPECT_TRUE(Has(run.out, "Signed in:         no")) << run.all();
}

TEST(KxhostOnline, OfflineSaysSoAndRefusesOnlineCommandsAtOnce) {
  kxtest::TempDir dir;
  KxhostRun run = RunScript(dir.path(),
                            "company new " + (dir.path() / "A.kxc").string() +
                                "\nsignin\nsignin demo.user --password-file /nowhere\nassociate\nusage\nroles\n"
                                "status\n",
                            {"--offline"});
  EXPECT_EQ(run.status, 1) << run.all();
  EXPECT_TRUE(Has(run.out, "Offline (\"--offline\"): no online store; the online commands are refused.")) << run.all();
  EXPECT_FALSE(Has(run.out, "Online store:")) << run.out;
  EXPECT_FALSE(Has(run.out, "form 1100")) << run.out;
  for (const char* refused : {":2: error: signin: kxhost runs offline", ":3: error: signin: kxhost runs offline",
                              ":4: error: associate: kxhost runs offline", ":5: error: usage: kxhost runs offline",
                              ":6: error: roles: kxhost runs offline"}) {
    EXPECT_TRUE(Has(run.err, refused)) << refused << "\n" << run.err;
  }
  EXPECT_TRUE(Has(run.out, "Signed in:         no")) << run.out;
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "data" / "vaultrix"));
}

TEST(KxhostOnline, APasswordFileOpenToOthersIsRefused) {
  kxtest::TempDir dir;
  RunScript(dir.path(), "quit\n");
  std::filesystem::path shared = dir.path() / "shared.txt";
  std::filesystem::copy_file(PasswordFile(dir), shared);
  ::chmod(shared.c_str(), 0644);
  KxhostRun run = RunScript(dir.path(), "company new " + (dir.path() / "A.kxc").string() +
                                            "\nsignin demo.user --password-file " + shared.string() + "\nstatus\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(Has(run.err, ":2: error: signin: the password file " + shared.string() +
                               " is open to other users (mode 0644); it is not used: make it private with \"chmod "
                               "600 " +
                               shared.string() + "\""))
      << run.err;
  EXPECT_TRUE(Has(run.out, "Signed in:         no")) << run.out;
}

// One script that signs in, associates, closes and reopens the company file
// and signs in again; it runs alike on a fresh data folder and on one that
// has run it before, whether or not question 19204 comes.
TEST(KxhostOnline, OneScriptRunsOnAFreshAndOnAUsedDataFolder) {
  kxtest::TempDir dir;
  std::string company = (dir.path() / "data" / "Demo Company.kxc").string();
  std::string signin = "signin demo.user --password-file " + PasswordFile(dir) + "\n";
  std::string script = "answer 19204 35\n" + signin + "associate\nstatus\ncompany close\ncompany open \"" + company +
                       "\"\n" + signin + "status\n";
  std::string store;
  for (int round = 0; round < 2; ++round) {
    KxhostRun run = RunScript(dir.path(), script, {"--demo"});
    EXPECT_EQ(run.status, 0) << "round " << round << "\n" << run.all();
    std::size_t first = run.out.find("Store id:          b");
    ASSERT_NE(first, std::string::npos) << run.all();
    std::string before = run.out.substr(first + 19, run.out.find('\n', first) - first - 19);
    if (round == 0) store = before;
    EXPECT_EQ(before, store);
    // Reopened, signing in asks for the previous store again; the answer
    // given ahead takes it back.
    EXPECT_TRUE(Has(run.out, "[question 19204]")) << run.all();
    EXPECT_TRUE(Has(run.out, "answer: 35 (\"answer 19204 35\", line 1)")) << run.all();
    EXPECT_EQ(LastStoreId(run.out), store) << run.all();
    EXPECT_TRUE(Has(run.out.substr(run.out.rfind("Store id:")), "Activated:         yes")) << run.all();
  }
}

TEST(KxhostOnline, AnUnansweredQuestionOrFormFailsItsCommandOnly) {
  kxtest::TempDir dir;
  std::string company = (dir.path() / "A.kxc").string();
  std::string signin = "signin demo.user --password-file " + PasswordFile(dir) + "\n";
  RunScript(dir.path(), "quit\n");
  KxhostRun run = RunScript(dir.path(), "company new " + company + " --demo\n" + "usage\n" + signin +
                                            "company close\ncompany open " + company + "\n" + signin + "status\n");
  EXPECT_EQ(run.status, 1) << run.all();
  EXPECT_TRUE(Has(run.err, ":2: error: form 1100 \"Attached Documents Sign-in\" opened and the script has no lines"))
      << run.err;
  EXPECT_TRUE(Has(run.err, ":6: error: question 19204 was asked and the script does not answer it")) << run.err;
  // Nothing was eaten: every command ran.
  EXPECT_TRUE(Has(run.out, "Signed in as user ")) << run.out;
  EXPECT_TRUE(Has(run.out, "Opened " + company)) << run.out;
  EXPECT_TRUE(Has(run.out, "Signed in:         no")) << run.out;
}

TEST(KxhostOnline, TheSignInFormRunsFromAScriptAndItsLinksShowTheirAddress) {
  kxtest::TempDir dir;
  std::string company = (dir.path() / "A.kxc").string();
  RunScript(dir.path(), "quit\n");
  std::string password;
  std::getline(std::ifstream(PasswordFile(dir)), password);
  KxhostRun run = RunScript(dir.path(), "company new " + company +
                                            "\nsignin\n  click 106\n  click 52\nsignin\n"
                                            "  set 102 demo.user\n  set 104\n  " +
                                            password + "\n  click 51\nstatus\n");
  EXPECT_EQ(run.status, 1) << run.all();  // the first was cancelled: not signed in
  EXPECT_TRUE(Has(run.out, "form 1100 \"Attached Documents Sign-in\" modal")) << run.out;
  EXPECT_TRUE(Has(run.out, "[browser] would open https://127.0.0.1:")) << run.out;
  EXPECT_TRUE(Has(run.out, "/db/main?a=ForgotHalvoroUserID&what=")) << run.out;
  EXPECT_TRUE(Has(run.out, "form 1100 closed by 52")) << run.out;
  EXPECT_TRUE(Has(run.out, "form 1100 closed by 51")) << run.out;
  EXPECT_TRUE(Has(run.out, "Signed in:         yes")) << run.out;
  EXPECT_FALSE(Has(run.all(), password)) << run.all();
}

TEST(KxhostOnline, RecommendShowsTheChoicePageForTheStoresCounts) {
  kxtest::TempDir dir;
  RunScript(dir.path(), "quit\n");
  KxhostRun run =
      RunScript(dir.path(), "company new " + (dir.path() / "A.kxc").string() +
                                "\nrecommend\n  click 52\nsignin demo.user --password-file " + PasswordFile(dir) +
                                "\nini debug DocManEnableRecommendation true\nrecommend\n");
  EXPECT_EQ(run.status, 1) << run.all();  // the first, without a sign-in
  EXPECT_TRUE(Has(run.err, ":2: error: recommend: not signed in")) << run.err;
  EXPECT_TRUE(Has(run.out,
                  "Recommendation:   enabled\n"
                  "Online documents: 0\n"
                  "Shared documents: 0 (in the last 90 days)\n"))
      << run.out;
  EXPECT_TRUE(Has(run.out, "Recommended:\n  MOVE TO: Korvex local document storage on your computer\n")) << run.out;
  EXPECT_TRUE(Has(run.out, "  (counts hidden: 0 online documents, 0 shared documents)\n")) << run.out;
  EXPECT_TRUE(Has(run.out, "Alternative:\n  STAY WITH: Online storage with Korvex Attached Documents\n")) << run.out;
  EXPECT_TRUE(Has(run.out, "  [Keep] Keep online storage with fees\n")) << run.out;
}

TEST(KxhostShell, SignInCookiesAreHiddenInShownAddresses) {
  EXPECT_EQ(kxshell::HideSignInCookies("https://s/db/b1?iamticket=T1&authid=A2&agentid=G3&direct=1"),
            "https://s/db/b1?iamticket=***&authid=***&agentid=***&direct=1");
  EXPECT_EQ(kxshell::HideSignInCookies("https://s/db/main?a=x"), "https://s/db/main?a=x");
}

}  // namespace
