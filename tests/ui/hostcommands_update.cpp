// "kxw:docman_update_all_attachments_tech_support": the host's maintenance
// helper, found only in the host's program folder, run, then message 187;
// without the library or its export, nothing is shown.
#include <gtest/gtest.h>

#include <filesystem>

#include "host/sim.h"
#include "tests/support/companyfixture.h"
#include "tests/support/scripteddriver.h"

namespace kxtest {
namespace {

namespace fs = std::filesystem;
namespace sim = korvex::sim;

constexpr char kCommand[] = "kxw:docman_update_all_attachments_tech_support";

int g_calls = 0;
std::intptr_t CountingUpdate() {
  ++g_calls;
  return 0;
}

class UpdateCommand : public CompanyFileTest {
 protected:
  void SetUp() override {
    CompanyFileTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NE(StartModule(), nullptr);
  }
  // Runs the command, which always answers 0; true when message 187 was
  // shown.
  bool RunShowed187() {
    m_driver.ForgetShown();
    EXPECT_EQ(sim::RunCommand(kCommand), 0);
    m_driver.VerifyAllUsed();
    return m_driver.MessageNumbers() == std::vector<int>{187};
  }

  ScriptedUiDriver m_driver;
  TempDir m_program;
};

TEST_F(UpdateCommand, TheBuiltHelperInTheProgramFolderRuns) {
  sim::SetProgramFolder(ProgramFolderOfBuild());
  fs::create_directories(m_companyPath.parent_path() / "Attach" / m_companyPath.stem() / "Company");
  m_driver.ExpectMessage(187);
  EXPECT_TRUE(RunShowed187());
  EXPECT_NE(Log().find("UpdateHelperLib: the attached documents of " + m_companyPath.filename().string() +
                       " were looked over"),
            std::string::npos);
  EXPECT_EQ(sim::LibraryLoadCount("UpdateHelperLib.dll"), 0) << "the library is freed";
}

TEST_F(UpdateCommand, WithoutTheLibraryOrItsExportNothingIsShown) {
  sim::SetProgramFolder(m_program.path());
  EXPECT_FALSE(RunShowed187()) << "no library";

  // A library of that name without the export: another of the host's
  // helper libraries under the name.
  fs::copy_file(ProgramFolderOfBuild() / "libTrackingLib.so", m_program.path() / "libUpdateHelperLib.so");
  EXPECT_FALSE(RunShowed187()) << "no export";
  EXPECT_NE(Log().find("has no PerformUpdateForAttachedDocs"), std::string::npos);
  EXPECT_EQ(sim::LibraryLoadCount("UpdateHelperLib.dll"), 0);
}

// The helper is loaded by its full path in the program folder: a library of
// its name that a search by name would find elsewhere is never loaded.
TEST_F(UpdateCommand, OnlyTheProgramFoldersLibraryIsLoaded) {
  sim::SetProgramFolder(m_program.path());
  auto counting = reinterpret_cast<sim::LibraryFunction>(&CountingUpdate);
  sim::RegisterLibrary("UpdateHelperLib.dll", {{"PerformUpdateForAttachedDocs", counting}},
                       m_companyDir.path() / "elsewhere");
  EXPECT_FALSE(RunShowed187());
  EXPECT_EQ(g_calls, 0);

  sim::RegisterLibrary("UpdateHelperLib.dll", {{"PerformUpdateForAttachedDocs", counting}});
  m_driver.ExpectMessage(187);
  EXPECT_TRUE(RunShowed187());
  EXPECT_EQ(g_calls, 1);
}

}  // namespace
}  // namespace kxtest
