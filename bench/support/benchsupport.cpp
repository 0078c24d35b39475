/*
 * Supports benchmarks that time a module against a baseline: it runs the two in alternating
 * rounds, turns the times into per-round ratios and prints them, and it sets up what both sides
 * run against. A negative number of seconds means failure throughout, so a side that fails ends
 * the run instead of entering the statistics. The setup makes a temporary folder, loads the module
 * into the process and starts an HTTPS test server on a certificate made for the run. The
 * baseline's requests go through libcurl handles that share connections, with each reply streamed
 * into temporary files that vanish with their owner.
 */
#include "bench/support/benchsupport.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "host/sim.h"
#include "host/utilitieslib.h"
#include "testserver/loopbackcert.h"

namespace kxbench {

namespace {

bool WriteAll(int fd, const char* data, std::size_t length) {
  while (length > 0) {
    const ssize_t n = ::write(fd, data, length);
    // An interrupted write has stored nothing, so the same bytes are tried again; a short write
    // instead moves the pointer on and loops for the rest.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    length -= static_cast<std::size_t>(n);
  }
  return true;
}

// A new file of a unique name in `folder`, owner read/write only.
int UniqueFile(const std::filesystem::path& folder, const char* prefix, const char* suffix, std::string* path) {
  // mkostemps overwrites the six X's in place, so it needs this writable copy, and the suffix
  // length tells it where they end.
  std::string pattern = (folder / (std::string(prefix) + "XXXXXX" + suffix)).string();
  const int fd = ::mkostemps(pattern.data(), static_cast<int>(std::strlen(suffix)), O_CLOEXEC);
  // The path is set only on success; an empty path later tells the ReplyFiles destructor that
  // there is nothing to unlink.
  if (fd >= 0) *path = pattern;
  return fd;
}

}  // namespace

// ---- Measuring ----

double Seconds(const std::function<bool()>& work) {
  const auto start = std::chrono::steady_clock::now();
  const bool ok = work();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return ok ? seconds : -1;
}

bool Alternate(int warmup, int rounds, const std::function<double()>& module, const std::function<double()>& baseline,
               Rounds* out, std::string* error) {
  // Warm-up rounds have negative numbers: with warmup 1 and rounds 7 the loop runs from -1 to 6,
  // eight rounds of which seven count.
  for (int round = -warmup; round < rounds; ++round) {
    // The side that goes first swaps each round, so that neither always profits from what the
    // other left warm. Adding warmup keeps the operand of % non-negative: with warmup 1, round -1
    // gives 0 (module first) and round 0 gives 1 (baseline first).
    const bool module_first = (round + warmup) % 2 == 0;
    double times[2] = {0, 0};  // module, baseline
    for (int turn = 0; turn < 2; ++turn) {
      const bool is_module = (turn == 0) == module_first;
      const double seconds = is_module ? module() : baseline();
      if (seconds < 0) {
        *error = std::string(is_module ? "the module" : "the baseline") + " failed in round " +
                 std::to_string(round + warmup + 1);
        return false;
      }
      // Stored by side, not by turn, so index 0 is the module whichever ran first.
      times[is_module ? 0 : 1] = seconds;
    }
    if (round < 0) continue;
    out->module.push_back(times[0]);
    out->baseline.push_back(times[1]);
  }
  return true;
}

double Min(std::vector<double> values) {
  return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

// Takes a copy because it sorts. For 3, 1, 2 it returns 2; for 4, 1, 3, 2 it returns the mean of 2
// and 3, which is 2.5.
double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// A negative goal means none was set and counts as met. Otherwise the median decides, as an upper
// bound for times and a lower bound for throughput.
bool Outcome::Met() const {
  return goal < 0 || (ratio == Ratio::kTime ? median <= goal : median >= goal);
}

Outcome Report(const Rounds& rounds, Ratio ratio, double goal, const char* module_name, const char* baseline_name,
               double megabytes) {
  auto side = [&](const char* name, const std::vector<double>& seconds) {
    std::printf("  %-28s median %9.2f ms, fastest %9.2f ms", name, Median(seconds) * 1e3, Min(seconds) * 1e3);
    if (megabytes > 0) std::printf("  (%.1f MB/s median)", megabytes / Median(seconds));
    std::printf("\n");
  };
  side(module_name, rounds.module);
  side(baseline_name, rounds.baseline);
  std::vector<double> ratios;
  // Pairs the sides by index, so both vectors need the same length, as Alternate leaves them.
  for (std::size_t i = 0; i < rounds.module.size(); ++i) {
    // Both sides move the same data, so the throughput ratio is the inverse of the time ratio: 2 s
    // for the module against 1 s gives 2.0 as time and 0.5 as throughput.
    ratios.push_back(ratio == Ratio::kTime ? rounds.module[i] / rounds.baseline[i]
                                           : rounds.baseline[i] / rounds.module[i]);
  }
  const Outcome outcome{ratio, goal, Min(ratios), Median(ratios)};
  std::printf("  ratio (%s) over %zu alternating rounds: min %.3f, median %.3f",
              ratio == Ratio::kTime ? "module time / baseline time" : "module throughput / baseline throughput",
              ratios.size(), outcome.min, outcome.median);
  if (goal >= 0) {
    std::printf(" (goal: %s %.2f) %s", ratio == Ratio::kTime ? "at most" : "at least", goal,
                outcome.Met() ? "met" : "NOT MET");
  }
  std::printf("\n");
  return outcome;
}

std::string Fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// A single value fills both columns that the other overload uses for minimum and median, so the
// rows line up.
void PrintSummary(const std::string& name, const std::string& goal, const std::string& value, bool met,
                  const std::string& other) {
  std::printf("summary| %s | %s | %s | %s | %s | %s |\n", name.c_str(), goal.c_str(), value.c_str(), value.c_str(),
              met ? "met" : "NOT MET", other.c_str());
  std::fflush(stdout);
}

void PrintSummary(const std::string& name, const Outcome& outcome, const std::string& other) {
  std::string goal = "none";
  if (outcome.goal >= 0) {
    goal = (outcome.ratio == Ratio::kTime ? "time ≤ " : "throughput ≥ ") + Fixed(outcome.goal, 2) + "×";
  }
  std::printf("summary| %s | %s | %.3f | %.3f | %s | %s |\n", name.c_str(), goal.c_str(), outcome.min, outcome.median,
              outcome.goal < 0 ? "-"
              : outcome.Met()  ? "met"
                               : "NOT MET",
              other.c_str());
  std::fflush(stdout);
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void PrintMachine() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  std::printf("machine: %u processors, load average %s %s %s\n", std::thread::hardware_concurrency(), one.c_str(),
              five.c_str(), fifteen.c_str());
}

// Both figures are in kB, as the kernel reports them. An argument whose line is not found keeps
// the caller's value.
void ResidentMemory(long& peak, long& now) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmHWM:", 0) == 0) peak = std::atol(line.c_str() + 6);
    if (line.rfind("VmRSS:", 0) == 0) now = std::atol(line.c_str() + 6);
  }
}

// Writing 5 to clear_refs makes Linux lower VmHWM to the current resident size, so a later peak
// belongs to the work that follows.
bool ResetResidentPeak() {
  std::ofstream out("/proc/self/clear_refs");
  out << "5";
  return static_cast<bool>(out);
}

// ---- The product's setup ----

ModuleHost::ModuleHost(const std::string& name) {
  // The process id keeps simultaneous runs of one benchmark out of each other's folder, which the
  // destructor removes whole.
  m_folder = std::filesystem::temp_directory_path() / ("kxbench-" + name + "-" + std::to_string(::getpid()));
  std::error_code ec;
  std::filesystem::create_directories(m_folder, ec);
  std::filesystem::permissions(m_folder, std::filesystem::perms::owner_all, ec);
  korvex::sim::SetDataFolder(m_folder);
  std::string error;
  if (korvex::sim::LoadModule("libpaperdeck.so", &error) == nullptr) m_error = "the module does not start: " + error;
}

ModuleHost::~ModuleHost() {
  std::error_code ec;
  std::filesystem::remove_all(m_folder, ec);
}

std::filesystem::path ModuleHost::ReplyFolder() const {
  return Util::GetSystemDirectoryPath(Util::kSystemDirTemp).c_str();
}

bool HttpsServer::Start(const std::filesystem::path& folder, std::string* error) {
  std::filesystem::path cert, key;
  if (!vaultrix::MakeLoopbackCertificate(folder, 2, &cert, &key, error)) return false;
  vaultrix::TestServerOptions options;
  options.cert_file = cert.string();
  options.key_file = key.string();
  // Held in the member before it starts, so the destructor also stops a server whose start failed.
  m_server = std::make_unique<vaultrix::TestServer>(options);
  if (!m_server->Start(error)) return false;
  m_ca = cert.string();
  korvex::sim::SetExtraCaFile(m_ca);
  m_server->AddUser("bench@example.com", "bench-password-1", {"Administrator"});
  m_dbid = m_server->AddStore("Bench");
  m_server->GrantStore("bench@example.com", m_dbid, true);
  m_ticket = m_server->IssueTicket("bench@example.com");
  return true;
}

HttpsServer::~HttpsServer() {
  if (m_server) m_server->Stop();
}

// ---- The bare-libcurl baseline ----

Curl::Curl(std::string ca_file) : m_ca(std::move(ca_file)) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  m_share = curl_share_init();
  // PostXml makes a new easy handle for each request; without the share, each would open its own
  // connection and repeat the TLS handshake. No lock callbacks are set, so handles of one share
  // must stay on one thread.
  curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
  curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
}

Curl::~Curl() {
  curl_share_cleanup(m_share);
}

// The caller owns the handle and must clean it up before this Curl goes, since a share still in
// use cannot be freed.
CURL* Curl::NewHandle(const std::string& url) const {
  CURL* easy = curl_easy_init();
  if (easy == nullptr) return nullptr;
  curl_easy_setopt(easy, CURLOPT_SHARE, m_share);
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(easy, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  curl_easy_setopt(easy, CURLOPT_CAINFO, m_ca.c_str());
  curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kHostBufferSize);
  curl_easy_setopt(easy, CURLOPT_UPLOAD_BUFFERSIZE, kHostBufferSize);
  return easy;
}

curl_slist* Curl::HeaderLines(const std::vector<std::string>& lines) {
  curl_slist* list = nullptr;
  for (const std::string& line : lines) list = curl_slist_append(list, line.c_str());
  // A header name with no value makes libcurl drop that header. Otherwise it may send "Expect:
  // 100-continue" with larger bodies and wait for the server's answer before sending them.
  return curl_slist_append(list, "Expect:");
}

ReplyFiles::ReplyFiles(const std::filesystem::path& folder) {
  m_headers = UniqueFile(folder, "bench-headers-", ".hdr", &m_headersPath);
  m_reply = UniqueFile(folder, "bench-reply-", ".dat", &m_replyPath);
}

ReplyFiles::~ReplyFiles() {
  Close();
  if (!m_replyPath.empty()) ::unlink(m_replyPath.c_str());
  if (!m_headersPath.empty()) ::unlink(m_headersPath.c_str());
}

// Returning fewer bytes than were offered makes libcurl abort the transfer; the shared flag also
// makes Close report the failure.
size_t ReplyFiles::ToFile(char* data, size_t size, size_t count, void* user) {
  Sink* sink = static_cast<Sink*>(user);
  if (!WriteAll(sink->fd, data, size * count)) {
    *sink->failed = true;
    return 0;
  }
  return size * count;
}

// libcurl keeps pointers to the two sinks, so this object must stay in place until the transfer
// ends.
void ReplyFiles::Attach(CURL* easy) {
  m_replySink = Sink{m_reply, &m_failed};
  m_headersSink = Sink{m_headers, &m_failed};
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, ToFile);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &m_replySink);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, ToFile);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &m_headersSink);
}

bool Curl::PostXml(const std::string& url, const std::string& body, const char* userAgent, const char* action,
                   ReplyFiles& files) const {
  CURL* easy = NewHandle(url);
  if (easy == nullptr) return false;
  curl_slist* headers = HeaderLines({userAgent, action, "Content-Type: application/xml"});
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(easy, CURLOPT_POST, 1L);
  curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  // libcurl does not copy the body, which must therefore outlive the transfer.
  curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.data());
  files.Attach(easy);
  const CURLcode code = files.ok() ? curl_easy_perform(easy) : CURLE_WRITE_ERROR;
  curl_easy_cleanup(easy);
  curl_slist_free_all(headers);
  // Close comes first so that the files are closed even after a failed transfer. An HTTP error
  // status still returns true, so callers must judge the reply itself.
  return files.Close() && code == CURLE_OK;
}

// Each close stands before "&& ok" so that it runs even after an earlier failure. Setting both
// descriptors to -1 lets the destructor call this again without closing a reused number.
bool ReplyFiles::Close() {
  bool ok = !m_failed;
  if (m_reply >= 0) ok = ::close(m_reply) == 0 && ok;
  if (m_headers >= 0) ok = ::close(m_headers) == 0 && ok;
  m_reply = m_headers = -1;
  return ok;
}

}  // namespace kxbench
