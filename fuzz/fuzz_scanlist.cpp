// The scanner's reader of the scan application's hand-back list, fed the
// input as the list file, and the check that keeps the files it names
// inside the scan folder.  Beside crashes, leaks, undefined behaviour and
// hangs, these are faults: a value longer than a line may be, more blocks
// read than the file starts, a reading that goes on after it ended, and a
// path accepted that does not lie inside the scan folder.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "fuzz/fuzz_support.h"
#include "host/utilitieslib.h"
#include "ui/scannedfilelist.h"

namespace {

constexpr const char* kRequestId = "Dec 19,2026  08 51 03 AM 4242-1";

// The scan folder with a page, and a link in it that leads out of it.
const std::filesystem::path& ScanFolder() {
  static const std::filesystem::path folder = [] {
    std::filesystem::path scans = kxfuzz::RunFolder() / "Scanned Documents";
    std::filesystem::create_directories(scans);
    kxfuzz::WriteRunFile("outside.pdf", reinterpret_cast<const std::uint8_t*>("x"), 1);
    kxfuzz::WriteRunFile("Scanned Documents/page.pdf", reinterpret_cast<const std::uint8_t*>("x"), 1);
    std::error_code ignored;
    std::filesystem::create_symlink("../outside.pdf", scans / "link.pdf", ignored);
    return std::filesystem::canonical(scans);
  }();
  return folder;
}

// How many lines of the input start a block ("[requestid]" in any case).
std::size_t BlockStarts(const std::uint8_t* data, std::size_t size) {
  std::size_t starts = 0;
  std::string line;
  auto end = [&] {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    starts += Util::CompareStrings(line.c_str(), "[requestid]", Util::kCaseInsensitive) == 0 ? 1 : 0;
    line.clear();
  };
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == '\n') {
      end();
    } else {
      line += static_cast<char>(data[i]);
    }
  }
  end();
  return starts;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kxfuzz::UseRunFolderForTheHost();
  ScanFolder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kxfuzz::TrimLog();
  Util::TString path = kxfuzz::WriteRunFile("list.txt", data, size).c_str();
  ScannedFileList list(path, kRequestId);
  if (!list.Open()) std::abort();
  if (list.Size() != static_cast<std::int64_t>(size)) std::abort();
  const std::size_t starts = BlockStarts(data, size);
  std::size_t entries = 0;
  ScannedFileList::Entry entry;
  const Util::TString folder(ScanFolder().c_str());
  while (list.Next(entry)) {
    if (++entries > starts) std::abort();
    for (const Util::TString* value : {&entry.path, &entry.title, &entry.description1, &entry.description2}) {
      if (value->GetLength() > ScannedFileList::kLineLength) std::abort();
    }
    Util::TString resolved;
    if (ScannedFileList::IsFileInFolder(entry.path, folder, resolved)) {
      const std::string inside = resolved.c_str();
      if (inside.compare(0, folder.GetLength() + 1, std::string(folder.c_str()) + "/") != 0) std::abort();
      if (inside.find("/../") != std::string::npos || inside.find("/./") != std::string::npos) std::abort();
    } else if (!resolved.IsEmpty()) {
      std::abort();
    }
  }
  // Once ended, the reading stays ended.
  if (list.Next(entry)) std::abort();
  list.Close();
  return 0;
}
