// kxhost's inbox-window, run as a person's script would run it against the
// embedded store: files chosen in the open-file dialog, dropped and dragged
// in, a scanned page, a file removed after the confirmation, and the upload
// into the online Inbox, where the mini Doc Center lists what came.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/shell/kxhost_run.h"
#include "tests/support/hostfixture.h"

namespace {

namespace fs = std::filesystem;
using kxtest::Has;
using kxtest::KxhostRun;
using kxtest::RunScript;

TEST(KxhostInboxWindow, FilesAndAScannedPageGoIntoTheOnlineInbox) {
  kxtest::TempDir dir;
  const fs::path files = dir.path() / "files";
  fs::create_directories(files);
  for (const char* name : {"a.txt", "b.txt", "c.txt", "mail.txt"}) std::ofstream(files / name) << "bytes of " << name;
  const std::string company = (dir.path() / "A.kxc").string();
  RunScript(dir.path(), "quit\n");
  const fs::path password = dir.path() / "data" / "vaultrix" / "demo-password.txt";

  KxhostRun run = RunScript(dir.path(), "company new " + company +
                                            " --demo\nstorage online\nsignin demo.user "
                                            "--password-file " +
                                            password.string() +
                                            "\ninbox-window\n"
                                            "  click Local Files\n"
                                            "  " +
                                            (files / "a.txt").string() + " " + (files / "b.txt").string() +
                                            "\n"
                                            "  drop 0 " +
                                            (files / "c.txt").string() +
                                            "\n"
                                            "  drag \"note.msg=" +
                                            (files / "mail.txt").string() +
                                            "\"\n"
                                            "  cell 101 3 2 Invoice of May\n"
                                            "  row 101 1\n"
                                            "  click Delete\n"
                                            "  enter\n"
                                            "  click Scanner\n"
                                            "  enter\n"
                                            "inbox\n");
  EXPECT_EQ(run.status, 0) << run.all();
  for (const char* line :
       {"[open-file dialog] Add New Attachments (All Files (*.*))", "form 1500 \"Delete Attachment\" modal",
        "form 1500 closed by 51\n", "(waiting for form 1300 \"Scanning\" to close)", "form 1400 closed by 51\n",
        " a.txt ", " b.txt ", " note.msg ", " Scan 1.pdf ", "4 documents in the Inbox."}) {
    EXPECT_TRUE(Has(run.out, line)) << line << "\n" << run.out;
  }
  // The file dropped from the shell was the one removed.
  EXPECT_FALSE(Has(run.out.substr(run.out.find("[Select Doc Center Documents]")), "c.txt")) << run.out;
  // The files chosen stay where they were; the scanned page is gone from the
  // scan folder once it is stored.
  EXPECT_TRUE(fs::exists(files / "a.txt"));
  EXPECT_FALSE(fs::exists(dir.path() / "data" / "AppData" / "Norvane" / "Korvex" / "Scanned Documents" / "Scan 1.pdf"));

  // A script that leaves the window open: it closes with the session and
  // nothing is uploaded.
  run = RunScript(dir.path(), "company open " + company + "\nanswer 19204 35\nsignin demo.user --password-file " +
                                  password.string() + "\ninbox-window\n  drop 0 " + (files / "c.txt").string() + "\n");
  EXPECT_EQ(run.status, 0) << run.all();
  EXPECT_TRUE(Has(run.out, "form 1400 closed\n")) << run.out;
}

TEST(KxhostInboxWindow, OfflineItIsRefusedAndHelpNamesIt) {
  kxtest::TempDir dir;
  KxhostRun run = RunScript(dir.path(), "help\ninbox-window\n", {"--offline"});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(Has(run.out, "  inbox-window          opens the window \"Add to Online Document Inbox\"")) << run.out;
  EXPECT_TRUE(Has(run.err, "inbox-window: kxhost runs offline")) << run.err;
}

}  // namespace
