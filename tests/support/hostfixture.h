// A fresh stand-in host for one test: a temporary data folder (log, INI
// files) that is removed afterwards, and the module loaded and started.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "host/platform.h"

namespace kxtest {

// A temporary folder removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return m_path; }

 private:
  std::filesystem::path m_path;
};

class HostTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Loads and starts the module (once per test process).
  HINSTANCE StartModule();
  // The texts the host log holds now.
  std::string Log() const;
  // The folder where the build puts the host's programs and its helper
  // libraries (TrackingLib, UpdateHelperLib).
  static std::filesystem::path ProgramFolderOfBuild();

  TempDir m_dataDir;
};

}  // namespace kxtest
