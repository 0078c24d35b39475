// The migration of 1,000 online documents of 10 KB to local storage, from
// the test server over HTTPS, against bare libcurl fetching the same 1,000
// files: a fresh easy handle per file that shares the connection cache, TLS
// sessions and DNS (as the host's handles share its multi handle's cache),
// the host's options and 256 KiB buffers, each file and its header lines
// written as the bytes arrive into files of their own in the host's
// temporary folder and deleted afterwards.
//
// The module's side is the whole run as "kxw:docman_downloadall" starts it,
// on a new company file each round: the record query, the storage usage,
// each fetch, its copy into local storage, its row and the status record
// written after every file, up to the progress of the last file.  It runs
// the host's message loop on real time, as kxhost does.
//
// Prints both sides, the minimum and median of the per-round ratio of the
// module's files per second to the baseline's (the goal is at least 0.5),
// and the time the module took for its first and its last 100 files: the
// status record, written after every file, must not cost more as the queue
// grows.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/support/benchsupport.h"
#include "host/databasemanagerlib.h"
#include "host/docprefslib.h"
#include "host/sim.h"
#include "online/docmanutil.h"
#include "paperdeck/cnotifydocmanmigrationprogresschange.h"

namespace {

namespace sim = korvex::sim;
using Clock = std::chrono::steady_clock;

constexpr int kFiles = 1000;
constexpr std::size_t kFileSize = 10 * 1024;
constexpr int kWarmup = 1;
constexpr int kRounds = 5;
constexpr double kGoal = 0.5;
constexpr int kSlice = 100;

// The user who leaves every form by Escape: the cancel form at the end
// keeps the store.
class Leaver : public sim::UiDriver {
 public:
  int AnswerMessage(const sim::ShownMessage&) override { return 0; }
  void RunModalForm(sim::FormView& form) override { form.PressEscape(); }
};

// When each file of the run was done.
class FileTimes : public CNotify<CNotifyDocManMigrationProgressChange> {
 public:
  void OnNotify(const CNotifyDocManMigrationProgressChange* change) override {
    const DocManProgressData& p = change->Progress();
    if (p.GetTotalFiles() == 0) return;
    while (static_cast<int>(done.size()) < p.GetCountOfFilesDownloaded()) done.push_back(Clock::now());
    total = p.GetTotalFiles();
    failed = p.GetTotalFilesFailed();
  }
  std::vector<Clock::time_point> done;
  int total = 0;
  int failed = 0;
};

struct Slices {
  std::vector<double> first;
  std::vector<double> last;
};

// One whole migration on a new company file.  Returns its seconds, or -1.
double MigrateOnce(const kxbench::HttpsServer& https, const std::filesystem::path& folder, int round, Slices* slices,
                   std::string* error) {
  std::filesystem::path company = folder / ("round " + std::to_string(round) + ".kxc");
  if (!sim::CreateCompanyFile(company, {}, error) || !sim::OpenCompanyFile(company, error)) return -1;
  DBMgr::DBManager::GetActiveFileMgr()->SetDocManDBID(https.dbid().c_str());
  DocManUtil::s_ticket = https.ticket().c_str();
  FileTimes times;
  const Clock::time_point start = Clock::now();
  if (sim::RunCommand("kxw:docman_downloadall") != 0) {
    *error = "the migration did not start";
    return -1;
  }
  const Clock::time_point limit = start + std::chrono::seconds(300);
  while (static_cast<int>(times.done.size()) < kFiles && Clock::now() < limit) sim::RunMessageLoopFor(1);
  const Clock::time_point end = Clock::now();
  // The end of the run (the sweep, the cancel form) is not timed.
  sim::RunMessageLoopFor(20);
  Util::TString state;
  DBPreferences::GetCompanyDBPreference("KADMigrationState", state);
  sim::CloseCompanyFile();
  std::error_code ec;
  std::filesystem::remove_all(folder / "Attach", ec);
  std::filesystem::remove(company, ec);
  if (static_cast<int>(times.done.size()) < kFiles || times.failed != 0 || state != "Finished") {
    *error = "the migration did not finish: " + std::to_string(times.done.size()) + " files, state " + state.c_str();
    return -1;
  }
  if (slices != nullptr) {
    auto seconds = [](Clock::time_point a, Clock::time_point b) {
      return std::chrono::duration<double>(b - a).count();
    };
    slices->first.push_back(seconds(times.done[0], times.done[kSlice]));
    slices->last.push_back(seconds(times.done[kFiles - kSlice - 1], times.done[kFiles - 1]));
  }
  return std::chrono::duration<double>(end - start).count();
}

bool FetchAll(const kxbench::Curl& curl, const std::filesystem::path& folder, const std::vector<std::string>& urls) {
  for (const std::string& url : urls) {
    kxbench::ReplyFiles files(folder);
    CURL* easy = curl.NewHandle(url);
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    files.Attach(easy);
    const CURLcode code = files.ok() ? curl_easy_perform(easy) : CURLE_WRITE_ERROR;
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(easy);
    if (!files.Close() || code != CURLE_OK || status != 200) return false;
    if (kxbench::ReadFile(files.reply_path()).size() != kFileSize) return false;
  }
  return true;
}

}  // namespace

int main() {
  kxbench::ModuleHost host("migration");
  kxbench::HttpsServer https;
  std::string error;
  if (!host.ok() || !https.Start(host.folder(), &error)) {
    std::fprintf(stderr, "%s\n", host.ok() ? error.c_str() : host.error().c_str());
    return 1;
  }
  sim::UseRealClock(true);
  Leaver leaver;
  sim::SetUiDriver(&leaver);
  sim::SetDebugIniPath((host.folder() / "kxdebug.ini").string());
  Util::_UtilWritePrivateProfileString("debugging", "DocManServerURLPrefix", https.server().BaseUrl().c_str(),
                                       sim::DebugIniPath().c_str(), __FILE__, __LINE__);

  std::vector<std::string> urls;
  for (int i = 0; i < kFiles; ++i) {
    std::string bytes(kFileSize, static_cast<char>('a' + i % 26));
    std::string rid = https.server().AddRecord(https.dbid(), vaultrix::Table::kDocuments, {{8, "Doc"}},
                                               vaultrix::StoredFile{"doc" + std::to_string(i) + ".pdf", bytes});
    urls.push_back(https.server().DownloadUrl(https.dbid(), rid));
  }
  const kxbench::Curl curl(https.ca_file());
  const std::filesystem::path replies = host.ReplyFolder();
  const std::filesystem::path companies = host.folder() / "companies";
  std::filesystem::create_directories(companies);

  Slices slices;
  int round = 0;
  kxbench::Rounds rounds;
  if (!kxbench::Alternate(
          kWarmup, kRounds,
          [&] {
            std::string why;
            double seconds = MigrateOnce(https, companies, round, round >= kWarmup ? &slices : nullptr, &why);
            ++round;
            if (seconds < 0) std::fprintf(stderr, "%s\n", why.c_str());
            return seconds;
          },
          [&] { return kxbench::Seconds([&] { return FetchAll(curl, replies, urls); }); }, &rounds, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::printf("The migration of %d documents of %zu KB from the test server over HTTPS, one connection kept\n", kFiles,
              kFileSize / 1024);
  kxbench::PrintMachine();
  const double megabytes = static_cast<double>(kFiles) * kFileSize / (1024.0 * 1024.0);
  const kxbench::Outcome outcome = kxbench::Report(rounds, kxbench::Ratio::kThroughput, kGoal, "migration (whole run)",
                                                   "bare libcurl, same fetches", megabytes);
  std::printf("  files per second: migration %.0f, bare libcurl %.0f (medians)\n",
              kFiles / kxbench::Median(rounds.module), kFiles / kxbench::Median(rounds.baseline));
  std::printf("  the migration's first %d files: median %.1f ms; its last %d files: median %.1f ms (ratio %.2f)\n",
              kSlice, kxbench::Median(slices.first) * 1e3, kSlice, kxbench::Median(slices.last) * 1e3,
              kxbench::Median(slices.last) / kxbench::Median(slices.first));
  kxbench::PrintSummary("migration_download: 1,000 files of 10 KB", outcome,
                        "first 100 files " + kxbench::Fixed(kxbench::Median(slices.first) * 1e3, 1) + " ms, last 100 " +
                            kxbench::Fixed(kxbench::Median(slices.last) * 1e3, 1) + " ms; " +
                            kxbench::Fixed(kFiles / kxbench::Median(rounds.module), 0) + " against " +
                            kxbench::Fixed(kFiles / kxbench::Median(rounds.baseline), 0) + " files/s");
  sim::SetUiDriver(nullptr);
  return 0;
}
