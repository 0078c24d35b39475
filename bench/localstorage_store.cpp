// 1,000 files of one name stored into one object's local storage folder
// through its context (SaveLocalAttachment: path limits, the folder made,
// a unique name found, the file copied), against plain copies of the same
// files into a folder of the same file system under names given by a
// counter.  Rounds alternate between the two, each into an emptied folder;
// prints every round's figures and the minimum and median of the ratio.
// The goal is a ratio of at most 2: finding a unique name among n files of
// that name must not cost n tests.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/support/benchsupport.h"
#include "host/prefslib.h"
#include "host/sim.h"
#include "paperdeck/companyattachmentcontext.h"
#include "paperdeck/contextcompanyinfo.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 1000;
constexpr int kRounds = 7;
constexpr std::size_t kFileSize = 4096;
constexpr double kGoal = 2.0;

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Stores every source through the context; -1 when one is not stored.
double ThroughContext(const AttachmentContext& context, const std::vector<Util::TString>& sources) {
  auto start = std::chrono::steady_clock::now();
  Util::TString stored;
  for (const Util::TString& source : sources)
    if (!context.SaveLocalAttachment(source, stored, 0)) return -1;
  return Seconds(start);
}

double PlainCopies(const fs::path& folder, const std::vector<Util::TString>& sources) {
  auto start = std::chrono::steady_clock::now();
  fs::create_directories(folder);
  int counter = 0;
  for (const Util::TString& source : sources) {
    std::error_code ec;
    fs::path target = folder / ("scan-" + std::to_string(++counter) + ".pdf");
    if (!fs::copy_file(source.c_str(), target, ec)) return -1;
  }
  return Seconds(start);
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main() {
  std::error_code ec;
  const fs::path base = fs::temp_directory_path() / ("kxbench-store-" + std::to_string(getpid()));
  fs::create_directories(base / "data", ec);
  fs::permissions(base, fs::perms::owner_all, ec);
  korvex::sim::SetDataFolder(base / "data");
  std::string error;
  if (korvex::sim::LoadModule("libpaperdeck.so", &error) == nullptr) {
    std::fprintf(stderr, "the module does not start: %s\n", error.c_str());
    return 1;
  }
  const fs::path company = base / "Bench Company.kxc";
  if (!korvex::sim::CreateCompanyFile(company, {}, &error) || !korvex::sim::OpenCompanyFile(company, &error)) {
    std::fprintf(stderr, "no company file: %s\n", error.c_str());
    return 1;
  }

  // The sources: 1,000 files, each named scan.pdf, in folders of their own.
  std::vector<Util::TString> sources;
  const std::string bytes(kFileSize, 'x');
  for (int i = 0; i < kFiles; ++i) {
    fs::path path = base / "sources" / std::to_string(i) / "scan.pdf";
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    sources.emplace_back(path.c_str());
  }
  CompanyAttachmentContext context(new ContextCompanyInfo(PrefGetPrefHandle()));
  Util::TString folderText;
  context.GetLocalStoragePath(folderText);
  const fs::path folder(folderText.c_str());
  const fs::path plainFolder = base / "Attach" / "Plain Copies";

  std::vector<double> ratios;
  std::printf("%d files of %zu bytes, all named scan.pdf, into one folder\n", kFiles, kFileSize);
  for (int round = 0; round <= kRounds; ++round) {
    fs::remove_all(folder, ec);
    fs::remove_all(plainFolder, ec);
    // Alternate which side goes first.
    double ours = 0, plain = 0;
    if (round % 2 == 0) {
      ours = ThroughContext(context, sources);
      plain = PlainCopies(plainFolder, sources);
    } else {
      plain = PlainCopies(plainFolder, sources);
      ours = ThroughContext(context, sources);
    }
    if (ours < 0 || plain < 0) {
      std::fprintf(stderr, "a file was not stored\n");
      return 1;
    }
    if (round == 0) continue;  // warm-up
    ratios.push_back(ours / plain);
    std::printf("  round %d: context %7.1f ms, plain copies %7.1f ms, ratio %.2f\n", round, ours * 1e3, plain * 1e3,
                ours / plain);
  }
  // The last file's name shows that every file got a name of its own.
  std::printf("  last stored: %s\n", fs::exists(folder / "scan-999.pdf") ? "scan-999.pdf" : "(missing!)");
  korvex::sim::CloseCompanyFile();
  fs::remove_all(base, ec);

  const double minimum = *std::min_element(ratios.begin(), ratios.end());
  const double median = Median(ratios);
  std::printf("  ratio: min %.2f, median %.2f (goal: at most %.1f) %s\n", minimum, median, kGoal,
              median <= kGoal ? "met" : "NOT MET");
  kxbench::PrintSummary("localstorage_store: 1,000 same-named files into one folder",
                        kxbench::Outcome{kxbench::Ratio::kTime, kGoal, minimum, median});
  return 0;
}
