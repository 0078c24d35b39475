// A fresh stand-in host with a company file: the demo company (seed 1) made
// in a temporary folder and opened; closed and removed afterwards.
#pragma once

#include <filesystem>

#include "tests/support/hostfixture.h"

namespace kxtest {

class CompanyFileTest : public HostTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Closes the company file and opens it again.
  void Reopen();
  // Closes the module's document windows, as the host does before the
  // company file closes.
  static void CloseDocumentWindows();
  // Makes (and leaves closed) another company file in the temporary folder.
  std::filesystem::path MakeCompanyFile(const std::string& fileName, bool demo, std::uint32_t seed = 1);

  TempDir m_companyDir;
  std::filesystem::path m_companyPath;
};

}  // namespace kxtest
