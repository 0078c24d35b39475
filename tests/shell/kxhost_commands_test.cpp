// The host's commands in the host shell: running them as links do, the
// command map, the icon bar, the usage events, the constrictors in status,
// and the host's end with its company file closed before the module stops.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/shell/kxhost_run.h"
#include "tests/support/hostfixture.h"

namespace {

using kxtest::Has;
using kxtest::KxhostRun;
using kxtest::RunScript;

// These tests feed scripts to kxhost through RunScript and judge each run by its exit status, its
// two output streams and the log in its data folder. Each test works in a folder of its own, so
// that no run sees another test's company file or store. The sign-in test is the one that runs
// kxhost twice on one folder, since its second script needs a file that the first run leaves
// there. ReadFile returns the log whole, which lets a test compare positions in it or show that a
// text is absent; a file that can't be opened gives an empty string.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(KxhostCommands, TheHostsCommandsIconBarAndUsageEvents) {
  kxtest::TempDir dir;
  std::string company = (dir.path() / "A.kxc").string();
  KxhostRun run = RunScript(dir.path(),
                            "company new " + company +
                                " --demo\n"
                                "commands\n"
                                "iconbar\n"
                                "press docs\n"
                                "run \"kxw:NPD16bitTracking?eventType=-1&eventId=-1\"\n"
                                "run \"kxw:NPD16bitTracking?eventType=3\"\n"
                                "usage-events\n"
                                "run kxw:docman_update_all_attachments_tech_support\n"
                                "run kxw:no_such_command\n"
                                "run docman_logout\n"
                                "status\n",
                            {"--offline"});
  // Three of the lines fail, which makes the exit status 1. The script still runs to its end, as
  // the output of the closing status command is expected too.
  EXPECT_EQ(run.status, 1) << run.all();
  std::string script = (dir.path() / "script.kx").string();
  // The row with -1 and 65535 comes from the run with eventType=-1 and eventId=-1: 65535 is what
  // -1 becomes in 16 unsigned bits. The spaces are part of each match, so a changed column width
  // fails here.
  for (const char* line : {"  kxw:login_docman\n",
                           "  kxw:docman_online\n",
                           "  kxw:docman_manage_users\n",
                           "  kxw:docman_logout\n",
                           "  kxw:docman_activate_online\n",
                           "  kxw:doccenter\n",
                           "  kxw:kad_clear_rec_flags\n",
                           "  kxw:docman_update_all_attachments_tech_support\n",
                           "  kxw:docman_repair_attachments_links\n",
                           "  kxw:NPD16bitTracking\n",
                           "  [Docs]  runs kxw:docman_activate_online  (type 112, icon 10168)\n",
                           "      Find, open and attach documents in the Doc Center.\n",
                           "Pressed Docs: kxw:docman_activate_online ran.\nWindow 1 \"Doc Center (0)\" is in front.\n",
                           "kxw:NPD16bitTracking: 0\n",
                           "    -1   65535       0\n",
                           "[info 187] The attached documents have been updated.\n",
                           "kxw:docman_update_all_attachments_tech_support: 0\n",
                           "  DocManActivated  off   Attached Documents has not been activated.\n",
                           "  DocManSignedIn   off   A user is not signed in to Attached Documents.\n",
                           "  2587             constricted (needs DocManActivated)\n"}) {
    EXPECT_TRUE(Has(run.out, line)) << line << run.out;
  }
  for (const std::string& error :
       {script + ":6: error: run: kxw:NPD16bitTracking answered 0x80004005",
        script + ":9: error: run: the host has no command kxw:no_such_command (\"commands\" lists them)",
        script + ":10: error: usage: run \"kxw:NAME[?KEY=VALUE&...]\""}) {
    EXPECT_TRUE(Has(run.err, error)) << error << "\n" << run.err;
  }

  // The host ends as it does: the company file is closed, then the modules
  // are terminated.
  std::string log = ReadFile(dir.path() / "data" / "kxwin.log");
  std::size_t closed = log.find("The company file " + company + " is closed.");
  std::size_t terminated = log.find("The host terminates its modules.");
  // Both texts must be found before they are compared. A missing second text would give npos, the
  // largest size_t, and the comparison would then pass although the modules were never reported as
  // terminated.
  ASSERT_NE(closed, std::string::npos) << log;
  ASSERT_NE(terminated, std::string::npos) << log;
  EXPECT_LT(closed, terminated);
}

TEST(KxhostCommands, HelpNamesTheNewCommands) {
  kxtest::TempDir dir;
  KxhostRun run = RunScript(dir.path(), "help\n", {"--offline"});
  EXPECT_EQ(run.status, 0) << run.all();
  for (const char* line : {"  run \"kxw:NAME[?KEY=VALUE&...]\"\n", "  commands              lists the host commands",
                           "  iconbar               shows the buttons", "  press BUTTON          presses a button",
                           "  usage-events          lists the usage events"}) {
    // Most of these texts stop before the end of their help line, so the wording behind them can
    // change without failing the test; the command's name and its padding can't.
    EXPECT_TRUE(Has(run.out, line)) << line << run.out;
  }
}

// Signing in and out through the host's commands, against the embedded
// store: the menus follow the feature's states, the store's page opens with
// its cookies hidden, and no address with cookies reaches the log.
TEST(KxhostCommands, SignInAndOutThroughTheHostsCommands) {
  kxtest::TempDir dir;
  std::string company = (dir.path() / "A.kxc").string();
  // This run is there for its side effect: starting without --offline leaves demo-password.txt in
  // the data folder, and the next script has to contain that password.
  RunScript(dir.path(), "quit\n");
  std::string password;
  // getline drops the line end, so the password can be put into the script as one line of its own,
  // with the next line's break added after it.
  std::getline(std::ifstream(dir.path() / "data" / "vaultrix" / "demo-password.txt"), password);
  // The indented lines go to the form that the command before them opened. "set 104" carries no
  // value and takes it from the line that follows.
  KxhostRun run = RunScript(dir.path(), "company new " + company +
                                            "\n"
                                            "run \"kxw:login_docman?src=menu\"\n"
                                            "  set 102 demo.user\n  set 104\n  " +
                                            password +
                                            "\n  click 51\n"
                                            "status\n"
                                            "run kxw:docman_online\n"
                                            "run kxw:docman_logout\n"
                                            "status\n");
  EXPECT_EQ(run.status, 0) << run.all();
  EXPECT_TRUE(Has(run.out, "form 1100 closed by 51")) << run.out;
  EXPECT_TRUE(Has(run.out, "[info 123] You are signed in to Attached Documents.")) << run.out;
  std::size_t signedIn = run.out.find("  DocManSignedIn   on    A user is signed in to Attached Documents.");
  // An assertion that stops the test is needed here, because substr further down would throw if
  // signedIn were npos.
  ASSERT_NE(signedIn, std::string::npos) << run.out;
  EXPECT_TRUE(Has(run.out, "  DocManActivated  on    Attached Documents has been activated\n")) << run.out;
  EXPECT_TRUE(Has(run.out, "  2587             offered (needs DocManActivated)")) << run.out;
  EXPECT_TRUE(Has(run.out, "?iamticket=***&authid=***&agentid=***&direct=1&timestamp=")) << run.out;
  EXPECT_TRUE(Has(run.out, "[info 124] You are signed out of Attached Documents.")) << run.out;
  // The search starts at the signed-in line of the first status, so the signed-out line has to
  // come after it, from the second status.
  EXPECT_TRUE(Has(run.out.substr(signedIn), "  DocManSignedIn   off   A user is not signed in")) << run.out;
  std::string log = ReadFile(dir.path() / "data" / "kxwin.log");
  // The output may show the address with its values starred out, but the log may not hold even the
  // parameter's name. The password is looked for in the output and the log together.
  EXPECT_FALSE(Has(log, "iamticket=")) << log;
  EXPECT_FALSE(Has(run.all() + log, password));
}

}  // namespace
