// The documents through the host's commands and windows, as a host user
// works with them in kxhost against the embedded store: signing in through
// "kxw:login_docman", the Docs button's Doc Center (pressed again, the same
// window comes forward), attaching from a transaction's attach dialog, the
// Doc Center refreshed when it is in front again, its own commands, the
// mini Doc Center, a second Doc Center, signing out through
// "kxw:docman_logout", and the menus' constrictors following all along.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/shell/kxhost_run.h"
#include "tests/support/hostfixture.h"
#include "tests/support/localfiles.h"

namespace {

namespace fs = std::filesystem;
using kxtest::Has;
using kxtest::KxhostRun;
using kxtest::RunScript;

// The part of `text` after the first `from`, or empty.
std::string After(const std::string& text, const std::string& from) {
  std::size_t at = text.find(from);
  return at == std::string::npos ? std::string() : text.substr(at + from.size());
}

TEST(KxhostWindows, DocumentsThroughTheHostsCommandsAndWindows) {
  kxtest::TempDir dir;
  RunScript(dir.path(), "quit\n");
  std::string password;
  std::getline(std::ifstream(dir.path() / "data" / "vaultrix" / "demo-password.txt"), password);
  const fs::path scan = dir.path() / "scan.pdf";
  const fs::path note = dir.path() / "note.txt";
  kxtest::WriteFile(scan, "scanned");
  kxtest::WriteFile(note, "a note");
  fs::create_directories(fs::path(std::getenv("HOME")) / "Desktop");

  const std::string company = (dir.path() / "A.kxc").string();
  KxhostRun run = RunScript(dir.path(), "company new " + company +
                                            " --demo\n"
                                            "status\n"
                                            "run \"kxw:login_docman?src=menu\"\n"
                                            "  set 102 demo.user\n"
                                            "  set 104\n"
                                            "  " +
                                            password +
                                            "\n"
                                            "  click 51\n"
                                            "status\n"
                                            "storage online\n"
                                            "press Docs\n"
                                            "press Docs\n"
                                            "windows\n"
                                            "attach txn 1\n"
                                            "  add " +
                                            scan.string() +
                                            "\n"
                                            "  add " +
                                            note.string() +
                                            " --local\n"
                                            "  close\n"
                                            "window 1\n"
                                            "  list\n"
                                            "  save 2\n"
                                            "  detach 2\n"
                                            "  done\n"
                                            "inbox\n"
                                            "  list\n"
                                            "  close\n"
                                            "opener print\n"
                                            "doccenter\n"
                                            "  open 1\n"
                                            "  delete 1\n"
                                            "windows\n"
                                            "run kxw:docman_logout\n"
                                            "status\n");
  EXPECT_EQ(run.status, 0) << run.all();
  const std::string& out = run.out;

  // Before signing in: not activated, not signed in, the menus constricted.
  EXPECT_TRUE(Has(out, "  DocManActivated  off   Attached Documents has not been activated.\n")) << out;
  EXPECT_TRUE(Has(out, "  2587             constricted (needs DocManActivated)\n")) << out;
  // Signed in, the company file bound to a store: both on, the menus offered.
  const std::string signedIn = After(out, "[info 123] You are signed in to Attached Documents.");
  ASSERT_FALSE(signedIn.empty()) << out;
  EXPECT_TRUE(Has(signedIn, "  DocManActivated  on    Attached Documents has been activated\n")) << out;
  EXPECT_TRUE(Has(signedIn, "  DocManSignedIn   on    A user is signed in to Attached Documents.\n")) << out;
  EXPECT_TRUE(Has(signedIn, "  2587             offered (needs DocManActivated)\n")) << out;

  // Docs opens the Doc Center; pressed again, the same window is in front.
  EXPECT_TRUE(Has(out,
                  "[Doc Center (0)]\nNo documents in the Doc Center.\n"
                  "(the window stays open as window 1; \"window 1\" turns to it)\n"
                  "Pressed Docs: kxw:docman_activate_online ran.\n"
                  "Window 1 \"Doc Center (0)\" is in front.\n"
                  "Pressed Docs: kxw:docman_activate_online ran.\n"
                  "Window 1 \"Doc Center (0)\" is in front.\n"
                  "  1  \"Doc Center (0)\"              form 100007  modeless, in front\n"))
      << out;

  // The attach dialog uploads one document and stores another; once it has
  // closed the Doc Center, in front again, shows both.
  EXPECT_TRUE(Has(out, "[Attachments - Invoice 1001 for ")) << out;
  EXPECT_TRUE(Has(out, "Uploaded scan.pdf to the online store (record ")) << out;
  EXPECT_TRUE(Has(out, "Copied note.txt to ")) << out;
  EXPECT_TRUE(Has(out,
                  "form 100010 closed\n  [Doc Center (2) refreshed: 2 documents]\n"
                  "The attach dialog closed: the host marks the object as having attached documents.\n"))
      << out;

  // In the Doc Center: a copy saved, a document detached into the Inbox,
  // which the mini Doc Center lists.
  EXPECT_TRUE(Has(out, "window 1> save 2\nSaved a copy as ")) << out;
  EXPECT_TRUE(Has(out, "window 1> detach 2\nDetached note.txt: it is in the Inbox now.\n")) << out;
  EXPECT_TRUE(Has(out, "[Select Doc Center Documents]\n")) << out;
  EXPECT_TRUE(Has(After(out, "window 2> list\n"), "local  (Inbox)\n1 document in the Inbox.\n")) << out;

  // A second Doc Center opens the online document and deletes it; the first
  // stays open with its own title.
  EXPECT_TRUE(Has(out, "window 2> open 1\nWould open ")) << out;
  EXPECT_TRUE(Has(out, "window 2> delete 1\nDeleted scan.pdf online and its row.\n")) << out;
  EXPECT_TRUE(Has(out,
                  "  1  \"Doc Center (2)\"              form 100007  modeless\n"
                  "  2  \"Doc Center (1)\"              form 100007  modeless, in front\n"))
      << out;

  // Signed out: still activated, no longer signed in.
  const std::string signedOut = After(out, "[info 124] You are signed out of Attached Documents.");
  ASSERT_FALSE(signedOut.empty()) << out;
  EXPECT_TRUE(Has(signedOut, "  DocManActivated  on    Attached Documents has been activated\n")) << out;
  EXPECT_TRUE(Has(signedOut, "  DocManSignedIn   off   A user is not signed in to Attached Documents.\n")) << out;
  EXPECT_FALSE(Has(run.all(), password));
}

// The document windows of a script that has no lines for them: a dialog is
// shown and closed, a Doc Center stays open; a line no window knows fails.
TEST(KxhostWindows, WindowsWithoutLinesAndBadLines) {
  kxtest::TempDir dir;
  KxhostRun run = RunScript(dir.path(),
                            "company new " + (dir.path() / "A.kxc").string() +
                                " --demo\n"
                                "inbox\n"
                                "attach company\n"
                                "doccenter\n"
                                "  frobnicate\n"
                                "  open 9\n"
                                "windows\n"
                                "window 3\n"
                                "window 1 minimise\n",
                            {"--offline"});
  EXPECT_EQ(run.status, 1) << run.all();
  EXPECT_TRUE(Has(run.out, "[Select Doc Center Documents]\nNo documents in the Inbox.\nform 100011 closed\n"))
      << run.out;
  EXPECT_TRUE(Has(run.out,
                  "form 100010 closed\nThe attach dialog closed: the host marks the object as having no "
                  "attached documents.\n"))
      << run.out;
  EXPECT_TRUE(Has(run.err, "the window knows no \"frobnicate\" (type \"help\")")) << run.err;
  EXPECT_TRUE(Has(run.err, "there is no document 9 in this window (\"list\" shows them)")) << run.err;
  EXPECT_TRUE(Has(run.err, "window: there is no window 3 (\"windows\" lists them)")) << run.err;
  EXPECT_TRUE(Has(run.out, "  1  \"Doc Center (0)\"              form 100007  modeless, minimised, in front\n"))
      << run.out;
}

}  // namespace
