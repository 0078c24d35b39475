// What the fuzz targets share: a data folder of the run's own for the host
// (its log, INI files and temporary files), kept small while the run goes.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "host/sim.h"

namespace kxfuzz {

// The run's folder, made on first use in KX_FUZZ_RUN_DIR when that is set
// (scripts/fuzz.sh sets it in its build folder, since a run that libFuzzer
// ends at its time limit may not get to remove it), else in memory-backed
// storage when there is some; removed when the run ends normally.
inline const std::filesystem::path& RunFolder() {
  static const std::filesystem::path folder = [] {
    const char* chosen = std::getenv("KX_FUZZ_RUN_DIR");
    std::filesystem::path base = chosen && *chosen                       ? std::filesystem::path(chosen)
                                 : std::filesystem::exists("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                                       : std::filesystem::temp_directory_path();
    std::string pattern = (base / "kxfuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    std::filesystem::path made = pattern;
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(RunFolder(), ignored);
    });
    return made;
  }();
  return folder;
}

// Points the host at the run's folder (once), for its data folder and for
// the memory-backed folder of its exchanges' files.
inline void UseRunFolderForTheHost() {
  static const bool done = [] {
    korvex::sim::SetDataFolder(RunFolder());
    korvex::sim::SetSharedMemoryFolder(RunFolder());
    return true;
  }();
  (void)done;
}

// The host log grows with every logged failure: it is emptied now and then.
inline void TrimLog() {
  static unsigned calls = 0;
  if (++calls % 512 != 0) return;
  std::error_code error;
  if (std::filesystem::file_size(korvex::sim::LogPath(), error) > (1u << 20) && !error) {
    std::filesystem::resize_file(korvex::sim::LogPath(), 0, error);
  }
}

// Writes the bytes to `name` in the run's folder; returns the path.
inline std::string WriteRunFile(const char* name, const std::uint8_t* data, std::size_t size) {
  std::string path = (RunFolder() / name).string();
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!out) std::abort();
  return path;
}

}  // namespace kxfuzz
