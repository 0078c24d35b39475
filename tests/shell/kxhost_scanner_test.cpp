// kxhost's scan, landing and survey commands, run as a person's script
// would run them: a scan whose pages the built scan application hands back
// to a transaction, and the addresses of the two pages of the maker's web
// services, against the embedded store.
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
using kxtest::RunKxhost;
using kxtest::RunScript;

TEST(KxhostScanner, AScanAttachesItsPagesToTheTransaction) {
  kxtest::TempDir dir;
  std::string company = (dir.path() / "A.kxc").string();
  KxhostRun run =
      RunScript(dir.path(), "company new " + company + " --demo\nscan txn 3 --pages 2\ndocs\n", {"--offline"});
  EXPECT_EQ(run.status, 0) << run.all();
  for (const char* line : {"form 1300 \"Scanning\" modal", "(waiting for form 1300 \"Scanning\" to close)",
                           "form 1300 closed\n", "  row 1  Scan 1.pdf  \"Scanned page 1\"\n",
                           "  row 2  Scan 2.pdf  \"Scanned page 2\"\n", "2 attached documents."}) {
    EXPECT_TRUE(Has(run.out, line)) << line << "\n" << run.out;
  }
  fs::path scans = dir.path() / "data" / "AppData" / "Norvane" / "Korvex" / "Scanned Documents";
  EXPECT_FALSE(fs::exists(scans / "Scan 1.pdf"));

  // A scan application that fails: nothing attached, and the command fails.
  std::ofstream(dir.path() / "again.kx") << "company open " << company << "\nscan txn 3\nscan txn 3 --pages 0\n";
  run = RunKxhost(
      {"--data-dir", (dir.path() / "data").string(), "--offline", "--script", (dir.path() / "again.kx").string()}, "",
      {"KX_SCANAPP_FAIL=3"});
  EXPECT_EQ(run.status, 1) << run.all();
  EXPECT_TRUE(Has(run.err, "again.kx:2: error: scan: no scanned page was attached")) << run.err;
  EXPECT_TRUE(Has(run.err, "again.kx:3: error: scan: --pages takes a number from 1 to 100")) << run.err;
}

TEST(KxhostScanner, TheLandingPageAndTheSurveyOnTheEmbeddedStore) {
  kxtest::TempDir dir;
  std::string company = (dir.path() / "A.kxc").string();
  RunScript(dir.path(), "quit\n");
  fs::path password = dir.path() / "data" / "vaultrix" / "demo-password.txt";
  KxhostRun run =
      RunScript(dir.path(), "company new " + company + " --demo\nlanding\nsignin demo.user --password-file " +
                                password.string() + "\nsurvey\n");
  EXPECT_EQ(run.status, 0) << run.all();
  EXPECT_TRUE(Has(
      run.out, "  [browser] would open http://www.norvane.com/attacheddocs/KXAttachedDocsLanding.html?kxbrowser=y\n"))
      << run.out;
  std::size_t survey = run.out.find("  [browser] would open https://127.0.0.1:");
  ASSERT_NE(survey, std::string::npos) << run.out;
  std::string address = run.out.substr(survey, run.out.find('\n', survey) - survey);
  EXPECT_TRUE(Has(address, "/db/kxhostnps/gl/NPSSurvey.htm?app=Korvex%20Attached%20Documents&surveyid=KXAD-NPS-1&"))
      << address;
  EXPECT_TRUE(Has(address, "&apptoken=***&")) << address;
  EXPECT_TRUE(Has(address, "&email=demo.user&")) << address;

  // Offline there is no survey service to ask.
  run = RunScript(dir.path(), "company open " + company + "\nsurvey\n", {"--offline"});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(Has(run.err, "survey: kxhost runs offline")) << run.err;
}

TEST(KxhostScanner, HelpNamesTheCommands) {
  kxtest::TempDir dir;
  KxhostRun run = RunScript(dir.path(), "help\n", {"--offline"});
  for (const char* line : {"  scan txn|name|item|account N [--pages P]\n", "  landing               runs",
                           "  survey                asks the survey service"}) {
    EXPECT_TRUE(Has(run.out, line)) << line << run.out;
  }
}

}  // namespace
