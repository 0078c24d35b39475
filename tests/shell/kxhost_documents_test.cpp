// The shell's document commands as a person uses them on the embedded
// setup: attaching locally and online, the three lists, opening, saving,
// detaching and deleting, filing into the Inbox, a document added by
// another client arriving with a sync, and the size limit.
#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "host/sim.h"
#include "shell/console.h"
#include "shell/shell.h"
#include "tests/support/hostfixture.h"
#include "tests/support/localfiles.h"

namespace {

namespace fs = std::filesystem;
namespace sim = korvex::sim;

// The number of uploads the embedded store's journal holds.
int UploadsInJournal(const fs::path& journal) {
  std::string text = kxtest::ReadFile(journal);
  int n = 0;
  // Each search starts one character after the last hit, so the loop moves on and ends when find
  // returns npos.
  for (std::size_t at = text.find(" POST /file/"); at != std::string::npos; at = text.find(" POST /file/", at + 1)) ++n;
  return n;
}

// Another client of the store: signs in and uploads a file, over HTTPS.
bool UploadAsAnotherClient(const fs::path& vaultrix, const std::string& dbid, const std::string& name) {
  std::string url = kxtest::ReadFile(vaultrix / "embedded-url.txt");
  while (!url.empty() && (url.back() == '\n' || url.back() == '\r')) url.pop_back();
  std::string password = kxtest::ReadFile(vaultrix / "demo-password.txt");
  while (!password.empty() && (password.back() == '\n' || password.back() == '\r')) password.pop_back();
  // The port is whatever follows the last colon of the address: one that ends in ":8443" gives
  // 8443.
  httplib::SSLClient client("127.0.0.1", std::atoi(url.substr(url.rfind(':') + 1).c_str()));
  // httplib checks the server's certificate by default, and the embedded store's own is found
  // through the cert.pem in its folder. Without this line the HTTPS requests would fail.
  client.set_ca_cert_path((vaultrix / "cert.pem").c_str());
  httplib::Result signin = client.Post(
      "/db/main", {{"VAULTRIX-ACTION", "API_Authenticate"}},
      "<vrxapi><username>demo.user</username><password>" + password + "</password></vrxapi>", "application/xml");
  // The result is empty when no reply came at all, so it has to be tested before its body is read.
  if (!signin) return false;
  const std::size_t begin = signin->body.find("<ticket>");
  const std::size_t end = signin->body.find("</ticket>");
  if (begin == std::string::npos || end == std::string::npos) return false;
  // The 8 is the length of "<ticket>". For "<ticket>abc</ticket>" begin is 0 and end is 11, which
  // leaves 11 - 0 - 8 = 3 characters, "abc".
  const std::string ticket = signin->body.substr(begin + 8, end - begin - 8);
  // The first part carries the document's name as XML, the second the file's bytes under the file
  // name that the Doc Center is later expected to list.
  httplib::MultipartFormDataItems items = {
      {"vrxapi", "<vrxapi><field name=\"doc_name\">From elsewhere</field></vrxapi>", "", "application/xml"},
      {"filename", "added elsewhere", name, "application/octet-stream"}};
  httplib::Result upload = client.Post("/file/" + dbid + "/(_dbid_documents)?fid=6&ticket=" + ticket, items);
  // A reply alone doesn't mean success; the store reports the outcome in the body, so errcode 0 is
  // looked for there.
  return upload && upload->body.find("<errcode>0</errcode>") != std::string::npos;
}

TEST(KxhostDocuments, AttachListOpenSaveDetachRemoveAndSync) {
  kxtest::TempDir dir;
  std::istringstream in;
  std::ostringstream out, err;
  kxshell::Console console(in, out, err, "test");
  kxshell::Shell shell(console);
  kxshell::Options options;
  options.dataDir = (dir.path() / "data").string();
  options.demo = true;
  ASSERT_TRUE(shell.Start(options)) << err.str();
  const fs::path vaultrix = dir.path() / "data" / "vaultrix";
  // Clearing the output first means that the returned text belongs to this one line. The helper
  // also expects success, so commands that should be refused call shell.Execute directly.
  auto run = [&](const std::string& line) {
    out.str("");
    const bool ok = shell.Execute(line);
    EXPECT_TRUE(ok) << line << "\n" << err.str();
    return out.str();
  };
  const fs::path report = dir.path() / "report.pdf";
  const fs::path scan = dir.path() / "scan.pdf";
  kxtest::WriteFile(report, "local report");
  kxtest::WriteFile(scan, "online scan");
  const std::string txn = std::to_string(sim::ListTransactions()[0].recnum);

  run("signin demo.user --password-file " + (vaultrix / "demo-password.txt").string());
  run("associate");
  // From here on an attach without a flag goes online. The next two commands show both cases:
  // --local overrides the setting for report.pdf, and scan.pdf follows it.
  EXPECT_NE(run("storage online").find("kept online"), std::string::npos);
  EXPECT_NE(run("attach txn " + txn + " " + report.string() + " --local").find("Copied report.pdf to "),
            std::string::npos);
  EXPECT_NE(run("attach txn " + txn + " " + scan.string()).find("Uploaded scan.pdf to the online store"),
            std::string::npos);

  // The numbers in this list, 1 for the local report and 2 for the online scan, are the ones that
  // open, save, detach and remove take below.
  std::string listed = run("doccenter");
  EXPECT_NE(listed.find("1     report.pdf"), std::string::npos) << listed;
  EXPECT_NE(listed.find("local  Invoice 1001"), std::string::npos) << listed;
  EXPECT_NE(listed.find("2     scan.pdf"), std::string::npos) << listed;
  EXPECT_NE(listed.find("online Invoice 1001"), std::string::npos) << listed;
  EXPECT_NE(listed.find("2 documents in the Doc Center."), std::string::npos);
  EXPECT_NE(run("attached txn " + txn).find("2 documents attached to Invoice 1001"), std::string::npos);

  // Opening only shows what would open; the online document is fetched.
  run("opener print");
  std::string opened = run("open 2");
  ASSERT_EQ(opened.rfind("Would open ", 0), 0u) << opened;
  // "Would open " is 11 characters long and the path ends before " (xdg-open". With /t/scan.pdf
  // the second text starts at 22, so 22 - 11 = 11 characters are taken.
  const std::string fetched = opened.substr(11, opened.find(" (xdg-open") - 11);
  EXPECT_EQ(kxtest::ReadFile(fetched), "online scan");
  EXPECT_NE(run("open 1").find("report.pdf (xdg-open "), std::string::npos);

  // Saving names no target, and the files are expected on the desktop below HOME, so that folder
  // has to exist first.
  const fs::path desktop = fs::path(std::getenv("HOME")) / "Desktop";
  fs::create_directories(desktop);
  run("save 1");
  run("save 2");
  EXPECT_EQ(kxtest::ReadFile(desktop / "report.pdf"), "local report");
  EXPECT_EQ(kxtest::ReadFile(desktop / "scan.pdf"), "online scan");

  EXPECT_NE(run("detach 1").find("Detached report.pdf: it is in the Inbox now."), std::string::npos);
  EXPECT_NE(run("inbox").find("(Inbox)"), std::string::npos);
  EXPECT_NE(run("remove 2").find("Deleted scan.pdf online and its row."), std::string::npos);
  // Detaching keeps the document's row and removing deletes it, so one of the two rows is left.
  EXPECT_EQ(sim::ListAttachedDocs().size(), 1u);

  // A document another client adds arrives with the next sync.
  std::string dbid = run("status");
  // The 9 is the length of "Store id:". The next line skips the padding and stops at the line's
  // end: from "   abc" and a line break it takes 6 - 3 = 3 characters, "abc".
  dbid = dbid.substr(dbid.find("Store id:") + 9);
  dbid = dbid.substr(dbid.find_first_not_of(' '), dbid.find('\n') - dbid.find_first_not_of(' '));
  ASSERT_TRUE(UploadAsAnotherClient(vaultrix, dbid, "elsewhere.pdf"));
  EXPECT_NE(run("sync").find("the online store returned 1 document"), std::string::npos);
  listed = run("doccenter");
  EXPECT_NE(listed.find("elsewhere.pdf"), std::string::npos) << listed;
  EXPECT_NE(listed.find("demo.user"), std::string::npos) << listed;

  // One byte more than 100 MB is refused and nothing is sent.
  const fs::path big = dir.path() / "big.bin";
  { std::ofstream(big, std::ios::binary).put('x'); }
  // 100 MB is counted as 100 * 1024 * 1024 = 104857600 bytes, so this is the smallest size over
  // the limit. Resizing the one-byte file reaches it without writing the content out.
  fs::resize_file(big, 104857601);
  // The journal already holds the earlier uploads, so the count is compared with this one and not
  // with zero.
  const int uploads = UploadsInJournal(vaultrix / "journal.log");
  out.str("");
  EXPECT_FALSE(shell.Execute("attach company " + big.string() + " --online"));
  EXPECT_NE(out.str().find("[warning 2242]"), std::string::npos) << out.str();
  EXPECT_EQ(UploadsInJournal(vaultrix / "journal.log"), uploads);

  // Filing into the Inbox by move.
  const fs::path loose = dir.path() / "loose" / "note.txt";
  kxtest::WriteFile(loose, "note");
  EXPECT_NE(run("file-inbox " + loose.string() + " --move").find("Moved note.txt into the Inbox"), std::string::npos);
  EXPECT_FALSE(fs::exists(loose));
  EXPECT_NE(run("inbox").find("note.txt"), std::string::npos);

  // What names no document is refused.
  EXPECT_FALSE(shell.Execute("open 99"));
  // A number with something behind it is refused as a whole and not read as document 2.
  EXPECT_FALSE(shell.Execute("detach 2x"));
  run("company close");
}

}  // namespace
