// The host shell's files and sessions: two kxhost on one data folder, the
// demo user's stores, and the files kxhost makes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "tests/shell/kxhost_run.h"
#include "tests/support/hostfixture.h"

namespace {

using kxtest::Has;
using kxtest::KxhostRun;
using kxtest::RunKxhost;
using kxtest::RunScript;

// Reads in binary, so the "\r\n" pairs of an INI file arrive unchanged; a file that can't be
// opened gives an empty string, which fails the caller's check.
std::string Text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(KxhostSessions, TwoOnOneDataFolderDoNotBreakEachOther) {
  kxtest::TempDir dir;
  std::filesystem::path data = dir.path() / "data";
  std::string password = (data / "vaultrix" / "demo-password.txt").string();
  kxtest::PtyKxhost first({"--data-dir", data.string()});
  ASSERT_TRUE(first.Expect("kx> ")) << first.Output();
  first.Send("company new " + (dir.path() / "A.kxc").string() + " --demo\n");
  ASSERT_TRUE(first.Expect("kx> ")) << first.Output();
  first.Send("signin demo.user --password-file " + password + "\n");
  ASSERT_TRUE(first.Expect("(press Enter) ")) << first.Output();
  // The sign-in is waiting at "press Enter" here, so without this newline "Signed in as user"
  // would never be shown.
  first.Send("\n");
  ASSERT_TRUE(first.Expect("Signed in as user ")) << first.Output();

  // A second session would run the same store beside the first: it refuses.
  KxhostRun second = RunScript(dir.path(), "status\n");
  // The first session is still signed in on the same data folder, so even a script that only asks
  // for the status has to end with 1.
  EXPECT_EQ(second.status, 1);
  EXPECT_TRUE(
      Has(second.err, "the embedded online store of " + data.string() + " is in use by another kxhost (process "))
      << second.all();
  EXPECT_TRUE(Has(second.err, "start this one with \"--offline\"")) << second.all();
  // One without the store works beside it.
  KxhostRun offline =
      RunScript(dir.path(), "company new " + (dir.path() / "B.kxc").string() + "\nstatus\n", {"--offline"});
  EXPECT_EQ(offline.status, 0) << offline.all();

  // The first still reaches its store, whose address no file holds.
  first.Send("usage\n");
  ASSERT_TRUE(first.Expect("Storage used: 0 bytes of unlimited")) << first.Output();
  EXPECT_FALSE(std::filesystem::exists(data / "kxdebug.ini"));
  first.Send("quit\n");
  // Waiting for the first process to end matters for the next step: a session started while it
  // still ran would be refused like the second one.
  EXPECT_EQ(first.Wait(), 0) << first.Output();

  // Once it has ended, the store is free again.
  KxhostRun later =
      RunScript(dir.path(), "company open " + (dir.path() / "A.kxc").string() +
                                "\nanswer 19204 35\nsignin demo.user --password-file " + password + "\nusage\n");
  // The file was bound to a store in the first session, so signing in again raises question 19204;
  // a script has nobody to ask, so its answer line stands before signin.
  EXPECT_EQ(later.status, 0) << later.all();
  EXPECT_TRUE(Has(later.out, "Storage used: 0 bytes of unlimited")) << later.all();
}

// The demo user has five stores: five company files go online, each with a
// store of its own; a sixth finds none.
TEST(KxhostSessions, EachDemoCompanyFileAssociatesWithAStoreOfItsOwn) {
  kxtest::TempDir dir;
  RunScript(dir.path(), "quit\n");
  std::string signin =
      "signin demo.user --password-file " + (dir.path() / "data" / "vaultrix" / "demo-password.txt").string() + "\n";
  std::string script;
  for (int i = 1; i <= 6; ++i) {
    script += "company new " + (dir.path() / ("C" + std::to_string(i) + ".kxc")).string() + " --demo\n" + signin +
              "status\nsignout\n";
  }
  KxhostRun run = RunScript(dir.path(), script);
  EXPECT_EQ(run.status, 1) << run.all();  // the sixth
  std::set<std::string> stores;
  for (std::size_t at = run.out.find("Store id:          "); at != std::string::npos;
       at = run.out.find("Store id:          ", at + 1)) {
    // The label is 19 characters long, 9 for "Store id:" and 10 spaces. With the label at 100 and
    // the newline at 131, the id is the 12 characters from 119.
    std::string id = run.out.substr(at + 19, run.out.find('\n', at) - at - 19);
    // A status without a store shows an empty id, which must not count as a store.
    if (!id.empty()) stores.insert(id);
  }
  // The set drops repeated ids, so two company files sharing one store would give 4 here.
  EXPECT_EQ(stores.size(), 5u) << run.out;
  EXPECT_TRUE(Has(run.out, "[warning 2254]")) << run.out;
  EXPECT_TRUE(Has(run.err, ":22: error: signin: not signed in")) << run.err;
}

TEST(KxhostSessions, ItsFilesAreOwnerOnlyWhateverTheUmask) {
  kxtest::TempDir dir;
  std::filesystem::path data = dir.path() / "data";
  std::filesystem::path company = dir.path() / "A.kxc";
  // The unnamed stream is destroyed at the end of this statement, which writes out and closes the
  // script before kxhost reads it.
  std::ofstream(dir.path() / "script.kx") << "ini debug TurnOnDocManRequestLogging Y\nini data Section Key Value\n"
                                          << "company open " << (dir.path() / "none.kxc").string() << "\n"  // logged
                                          << "company new " << company.string() << " --demo\nsignin\n  escape\n";
  // The closing 0 is the umask: it takes no permission bits away, so the modes checked below must
  // come from kxhost itself.
  KxhostRun run = RunKxhost({"--data-dir", data.string(), "--script", (dir.path() / "script.kx").string()}, {}, {}, 0);
  // Opening none.kxc fails and the sign-in form is left by escape, so 1 is the expected status
  // although all the files get made.
  EXPECT_EQ(run.status, 1) << run.all();
  for (const std::filesystem::path& file : {data / "kxwin.log", data / "kxdebug.ini", data / "kxdata.ini", company}) {
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0) << file;
    // The mask drops the file type but keeps the setuid, setgid and sticky bits: 0100600 becomes
    // 0600, and any extra bit fails the comparison.
    EXPECT_EQ(st.st_mode & 07777, 0600u) << file;
  }
  struct stat folder {};
  ASSERT_EQ(::stat(data.c_str(), &folder), 0);
  EXPECT_EQ(folder.st_mode & 07777, 0700u);
  EXPECT_TRUE(Has(Text(data / "kxdata.ini"), "[Section]\r\nKey=Value\r\n"));
}

}  // namespace
