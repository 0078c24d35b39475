/*
 * Prepares the simulated host for each test and clears its faults afterwards. The data folder is a
 * TempDir member, so it outlives TearDown and goes with the fixture object, while the loaded
 * module stays for the whole process.
 */
#include "tests/support/hostfixture.h"

#include <unistd.h>

#include <cstdlib>
#include <random>

#include "host/sim.h"

namespace kxtest {

TempDir::TempDir() {
  std::random_device rd;
  std::filesystem::path base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path candidate =
        base / ("kxtest-" + std::to_string(getpid()) + "-" + std::to_string(rd() % 1000000000u));
    std::error_code ec;
    // This returns false for a folder that already exists, so a name clash leads to another random
    // name, never to a shared folder.
    if (std::filesystem::create_directory(candidate, ec)) {
      std::filesystem::permissions(candidate, std::filesystem::perms::owner_all, ec);
      m_path = candidate;
      return;
    }
  }
  std::abort();
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(m_path, ec);
}

void HostTest::SetUp() {
  korvex::sim::SetDataFolder(m_dataDir.path());
  // The host's program folder holds none of its helper libraries unless a
  // test puts them there or points it at the build's (ProgramFolderOfBuild).
  korvex::sim::SetProgramFolder(m_dataDir.path() / "program");
}

std::filesystem::path HostTest::ProgramFolderOfBuild() {
  return std::filesystem::path(KX_BINARY_DIR) / "bin";
}

void HostTest::TearDown() { korvex::sim::ClearFaults(); }

HINSTANCE HostTest::StartModule() {
  // Static, so later tests get the same handle; after a failed load it is still null and the next
  // call tries again.
  static HINSTANCE module = nullptr;
  if (module == nullptr) {
    std::string error;
    module = korvex::sim::LoadModule("libpaperdeck.so", &error);
    EXPECT_NE(module, nullptr) << error;
  }
  return module;
}

std::string HostTest::Log() const { return korvex::sim::ReadLog(); }

}  // namespace kxtest
