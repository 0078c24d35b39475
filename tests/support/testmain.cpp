// The main of every test program.  Each test runs in a process of its own
// (CTest), and before any test starts the process gets a folder of its own
// as its home: HOME, the XDG data, config, cache, state and runtime folders,
// the folder that stands for the shared memory folder (/dev/shm) and the
// working folder all lie inside it, and it is removed when the process ends.  So no test, no library it calls and no
// program it starts writes into the real home folder (the host's default data folder, for one, is under it) or wherever
// the tests were started from.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "host/sim.h"
#include "tests/support/hostfixture.h"

namespace {

// Points the process's home, XDG folders and working folder into `root`.
bool UseOwnHome(const std::filesystem::path& root) {
  const std::filesystem::path home = root / "home";
  const struct {
    const char* variable;
    std::filesystem::path folder;
  } kFolders[] = {
      {"HOME", home},
      {"XDG_DATA_HOME", home / ".local" / "share"},
      {"XDG_CONFIG_HOME", home / ".config"},
      {"XDG_CACHE_HOME", home / ".cache"},
      {"XDG_STATE_HOME", home / ".local" / "state"},
      {"XDG_RUNTIME_DIR", root / "runtime"},
  };
  for (const auto& f : kFolders) {
    std::error_code ec;
    std::filesystem::create_directories(f.folder, ec);
    std::filesystem::permissions(f.folder, std::filesystem::perms::owner_all, ec);
    if (ec || ::setenv(f.variable, f.folder.c_str(), 1) != 0) {
      std::fprintf(stderr, "The test's own %s (%s) cannot be made.\n", f.variable, f.folder.c_str());
      return false;
    }
  }
  // Shared by all users, as the platform's is.
  std::error_code ec;
  const std::filesystem::path shared = root / "shm";
  std::filesystem::create_directories(shared, ec);
  std::filesystem::permissions(shared, std::filesystem::perms::all | std::filesystem::perms::sticky_bit, ec);
  if (ec) {
    std::fprintf(stderr, "The test's own shared memory folder (%s) cannot be made.\n", shared.c_str());
    return false;
  }
  korvex::sim::SetSharedMemoryFolder(shared);
  std::filesystem::current_path(root, ec);
  if (ec) {
    std::fprintf(stderr, "The test cannot work in its own folder %s.\n", root.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  kxtest::TempDir root;
  if (!UseOwnHome(root.path())) return 1;
  testing::InitGoogleTest(&argc, argv);
  int result = RUN_ALL_TESTS();
  // The folder goes with `root`; leave it first.
  std::error_code ec;
  std::filesystem::current_path(std::filesystem::temp_directory_path(), ec);
  return result;
}
