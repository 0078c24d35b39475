// What the benchmarks share: the module and the test server set up as the
// product runs them, a bare-libcurl baseline that does the same work as the
// host's internet client, and the comparison of the module with a baseline
// in alternating rounds, reported as the minimum and median of the per-round
// ratio.
//
// The shape of a benchmark: set up both sides so that they do the same
// work (the same server over HTTPS, the same connection reuse, buffer sizes,
// sink and parse options, and no state that the product never creates);
// write each side as a function that runs once and returns its seconds;
// Alternate() them; Report() the ratio against the goal.
#pragma once

#include <curl/curl.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "testserver/vaultrixserver.h"

namespace kxbench {

class ReplyFiles;

// ---- Measuring ----

// The seconds `work` takes, or -1 when it returns false.
double Seconds(const std::function<bool()>& work);

// The seconds of each measured round, one entry per round for each side.
struct Rounds {
  std::vector<double> module;
  std::vector<double> baseline;
};

// Runs `warmup` rounds that are not counted, then `rounds` measured ones. In
// each round both sides run once, the module first in even rounds and the
// baseline first in odd ones, so that a drift of the machine's speed (or a
// neighbour's load) touches both alike. A side returns its seconds, or a
// negative number when it failed: that ends the comparison with false and
// the reason in *error.
bool Alternate(int warmup, int rounds, const std::function<double()>& module, const std::function<double()>& baseline,
               Rounds* out, std::string* error);

// How a round's ratio is formed.
enum class Ratio {
  kTime,        // module time / baseline time: at most the goal is met
  kThroughput,  // baseline time / module time, the module's share of the baseline's throughput: at least the goal
};

double Min(std::vector<double> values);
double Median(std::vector<double> values);

// The outcome of one comparison: its goal and the minimum and median of the
// per-round ratio.
struct Outcome {
  Ratio ratio = Ratio::kTime;
  double goal = -1;  // negative: none
  double min = 0;
  double median = 0;
  // Whether the median meets the goal (true when there is none).
  bool Met() const;
};

// Prints both sides' median and fastest round in milliseconds (and MB/s when
// `megabytes` is above 0), then the minimum and median of the per-round
// ratio and whether the median meets the goal (none when `goal` is
// negative). Returns the outcome.
Outcome Report(const Rounds& rounds, Ratio ratio, double goal, const char* module_name, const char* baseline_name,
               double megabytes = 0);

// Prints the one line that scripts/bench.sh collects from every benchmark
// into its table:
//   "summary| NAME | GOAL | MIN | MEDIAN | VERDICT | OTHER FIGURES |"
// `name` says what was compared, `other` the figures beyond the ratio
// (peak memory, times of parts of the run), or "".
void PrintSummary(const std::string& name, const Outcome& outcome, const std::string& other = "");
// The same line for a figure measured once, not as a ratio of rounds
// (`goal` and `value` as they are to be shown).
void PrintSummary(const std::string& name, const std::string& goal, const std::string& value, bool met,
                  const std::string& other = "");
// `value` with `decimals` decimals.
std::string Fixed(double value, int decimals);

// A whole file; "" when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);

// One line on the machine's state, for the record: the load averages and
// the number of processors.
void PrintMachine();

// The process's peak resident memory (VmHWM) and its resident memory now,
// in KB.
void ResidentMemory(long& peak, long& now);
// Starts a new peak of the resident memory at what is resident now; false
// when the system does not allow it.
bool ResetResidentPeak();

// ---- The product's setup ----

// A private data folder for the host (removed at the end) with the module
// loaded into it, as kxhost runs it.
class ModuleHost {
 public:
  explicit ModuleHost(const std::string& name);
  ~ModuleHost();
  ModuleHost(const ModuleHost&) = delete;
  ModuleHost& operator=(const ModuleHost&) = delete;

  bool ok() const { return m_error.empty(); }
  const std::string& error() const { return m_error; }
  const std::filesystem::path& folder() const { return m_folder; }
  // The folder the host's internet client writes replies into (path type 21).
  std::filesystem::path ReplyFolder() const;

 private:
  std::filesystem::path m_folder;
  std::string m_error;
};

// The test server over HTTPS, as kxhost runs it for a person: a loopback
// certificate that the host's internet client is told to trust (and a
// baseline is given as its CA file), a user, a store granted to it and a
// ticket of that user.
class HttpsServer {
 public:
  bool Start(const std::filesystem::path& folder, std::string* error);
  ~HttpsServer();

  vaultrix::TestServer& server() { return *m_server; }
  const std::string& ca_file() const { return m_ca; }
  const std::string& dbid() const { return m_dbid; }
  const std::string& ticket() const { return m_ticket; }

 private:
  std::unique_ptr<vaultrix::TestServer> m_server;
  std::string m_ca;
  std::string m_dbid;
  std::string m_ticket;
};

// ---- The bare-libcurl baseline ----

// The buffers the host's internet client gives libcurl for reading and
// sending (host/standin/internetclient_transfer.cpp).
inline constexpr long kHostBufferSize = 256 * 1024;

// libcurl as a bare program uses it for requests made one after another
// with a fresh easy handle each, as the host's internet client makes them:
// the handles share a connection cache, TLS sessions and DNS (the host's
// handles share its multi handle's cache), and get the host's options.
class Curl {
 public:
  explicit Curl(std::string ca_file);
  ~Curl();
  Curl(const Curl&) = delete;
  Curl& operator=(const Curl&) = delete;

  // A fresh easy handle for `url` with the host's options: HTTP/1.1, TLS
  // 1.2 or later verified against the CA file, no signals, the host's
  // buffer sizes. The caller cleans it up.
  CURL* NewHandle(const std::string& url) const;
  // Header lines as the host sends them: `lines`, then the one that stops
  // libcurl from waiting for "100 Continue". The caller frees the list.
  static curl_slist* HeaderLines(const std::vector<std::string>& lines);
  // Posts `body` (application/xml) to `url` with the User-Agent line
  // `userAgent` and the header line `action`, the reply going to `files`;
  // true when the exchange completed and the files were written.
  bool PostXml(const std::string& url, const std::string& body, const char* userAgent, const char* action,
               ReplyFiles& files) const;

 private:
  std::string m_ca;
  CURLSH* m_share = nullptr;
};

// A reply and its header lines written to files in `folder`, as the host's
// internet client leaves them for the module: files of unique names made
// for each exchange (owner read/write only), written as the bytes arrive.
class ReplyFiles {
 public:
  explicit ReplyFiles(const std::filesystem::path& folder);
  ~ReplyFiles();  // closes and deletes both files
  ReplyFiles(const ReplyFiles&) = delete;
  ReplyFiles& operator=(const ReplyFiles&) = delete;

  bool ok() const { return m_reply >= 0 && m_headers >= 0; }
  // Sends the reply's body and header lines of `easy` into the files.
  void Attach(CURL* easy);
  // Closes both files (their paths stay until the destructor deletes them).
  bool Close();
  const std::string& reply_path() const { return m_replyPath; }

 private:
  struct Sink {
    int fd = -1;
    bool* failed = nullptr;
  };
  static size_t ToFile(char* data, size_t size, size_t count, void* sink);

  int m_reply = -1;
  int m_headers = -1;
  Sink m_replySink;
  Sink m_headersSink;
  std::string m_replyPath;
  std::string m_headersPath;
  bool m_failed = false;
};

}  // namespace kxbench
