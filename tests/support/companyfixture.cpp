/*
 * Gives each test an open demo company file on top of the host that HostTest prepares. Closing
 * runs in a fixed order, in TearDown as in Reopen: document windows, then the provider's cached
 * data, then the company file.
 */
#include "tests/support/companyfixture.h"

#include "host/sim.h"
#include "paperdeck/doccenterdataprovider.h"
#include "paperdeck/docmancontroller.h"

namespace kxtest {

void CompanyFileTest::SetUp() {
  HostTest::SetUp();
  m_companyPath = MakeCompanyFile("Demo Company.kxc", true);
  std::string error;
  ASSERT_TRUE(korvex::sim::OpenCompanyFile(m_companyPath, &error)) << error;
}

void CompanyFileTest::TearDown() {
  // As the host does when it closes the company file.
  CloseDocumentWindows();
  DocCenterDataProvider::CleanupDataOnCompanyFileClose();
  korvex::sim::CloseCompanyFile();
  HostTest::TearDown();
}

// The base fixture isn't torn down here, so the data folder and any faults a test has set outlast
// the reopening.
void CompanyFileTest::Reopen() {
  CloseDocumentWindows();
  DocCenterDataProvider::CleanupDataOnCompanyFileClose();
  korvex::sim::CloseCompanyFile();
  std::string error;
  ASSERT_TRUE(korvex::sim::OpenCompanyFile(m_companyPath, &error)) << error;
}

void CompanyFileTest::CloseDocumentWindows() {
  DocManController::CloseAttachDialog();
  DocManController::CloseMiniDocCenter();
  DocManController::CloseDocCenterForm();
}

std::filesystem::path CompanyFileTest::MakeCompanyFile(const std::string& fileName, bool demo, std::uint32_t seed) {
  std::filesystem::path path = m_companyDir.path() / fileName;
  korvex::sim::CompanyFileOptions options;
  options.demo = demo;
  options.seed = seed;
  std::string error;
  // ASSERT_TRUE needs a void function, so a failure is only recorded and the path is returned even
  // if no file was made.
  EXPECT_TRUE(korvex::sim::CreateCompanyFile(path, options, &error)) << error;
  return path;
}

}  // namespace kxtest
