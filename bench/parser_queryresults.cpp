// The query-results parser on a 10,000-row documents reply with the 19
// columns of the Doc Center sync, compact and indented, against pugixml's
// own load of the same file.  After Google Benchmark's own figures it
// prints, for each reply, the throughput of both (MB/s; the mean and the
// fastest of runs taken in turn, with a cold and with a warm heap), their
// ratios, and the peak heap of one parse against the reply's size; the
// DOM's load alone is shown beside them.  The parser runs as the sync calls it
// (records and a client) and as the maintenance runs do (a client only).
//
// Goal: the parser reaches at least half of pugixml's load throughput, with
// a peak heap under 3 times the reply's size.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "host/msxml.h"
#include "host/sim.h"
#include "online/docmanqueryresultsparser.h"

// ---- Heap accounting ---------------------------------------------------
// Every allocation of the process (the libraries' too) goes through these,
// which count the bytes in use and their peak.  (Not in a sanitizer build,
// whose own allocator must stay in place.)
#if defined(__SANITIZE_ADDRESS__)
#define KX_COUNT_HEAP 0
#else
#define KX_COUNT_HEAP 1
#endif

namespace {
std::atomic<long long> g_inUse{0};
std::atomic<long long> g_peak{0};
std::atomic<bool> g_counting{false};  // only while a peak is measured, so that timing runs pay nothing
}  // namespace

#if KX_COUNT_HEAP
namespace {
bool Counting() {
  return g_counting.load(std::memory_order_relaxed);
}

void Count(long long delta) {
  long long now = g_inUse.fetch_add(delta) + delta;
  long long peak = g_peak.load();
  while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
  }
}
}  // namespace

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void __libc_free(void*);
void* __libc_memalign(std::size_t, std::size_t);

void* malloc(std::size_t size) {
  void* p = __libc_malloc(size);
  if (p && Counting()) Count(static_cast<long long>(malloc_usable_size(p)));
  return p;
}
void* calloc(std::size_t n, std::size_t size) {
  void* p = __libc_calloc(n, size);
  if (p && Counting()) Count(static_cast<long long>(malloc_usable_size(p)));
  return p;
}
void* realloc(void* old, std::size_t size) {
  if (!Counting()) return __libc_realloc(old, size);
  long long before = old ? static_cast<long long>(malloc_usable_size(old)) : 0;
  void* p = __libc_realloc(old, size);
  if (p) {
    Count(static_cast<long long>(malloc_usable_size(p)) - before);
  } else if (size == 0) {
    Count(-before);
  }
  return p;
}
void free(void* p) {
  if (p && Counting()) Count(-static_cast<long long>(malloc_usable_size(p)));
  __libc_free(p);
}
void* memalign(std::size_t alignment, std::size_t size) {
  void* p = __libc_memalign(alignment, size);
  if (p && Counting()) Count(static_cast<long long>(malloc_usable_size(p)));
  return p;
}
int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
  void* p = __libc_memalign(alignment, size);
  if (!p) return ENOMEM;
  if (Counting()) Count(static_cast<long long>(malloc_usable_size(p)));
  *out = p;
  return 0;
}
void* aligned_alloc(std::size_t alignment, std::size_t size) {
  return memalign(alignment, size);
}
}
#endif

namespace {

// The peak heap above what was in use before `work` ran.
long long PeakOf(const std::function<void()>& work) {
  if (!KX_COUNT_HEAP) return -1;
  g_inUse.store(0);
  g_peak.store(0);
  g_counting.store(true);
  work();
  g_counting.store(false);
  return g_peak.load();
}

// ---- The reply ---------------------------------------------------------

const int kRows = 10000;
const int kColumns[] = {3, 6, 8, 9, 10, 11, 39, 1, 2, 38, 14, 15, 18, 19, 21, 28, 26, 23, 24};

std::string ValueOf(int id, int row) {
  char text[256];
  switch (id) {
    case 3:
      return std::to_string(1000 + row);
    case 6:
      std::snprintf(text, sizeof text,
                    "Invoice-%05d.pdf<url>https://files.vaultrix.example/up/bq7abcdxy/a/r%d/e6/v0</url>"
                    "<size>%d</size>",
                    row, 1000 + row, 20000 + row * 7);
      return text;
    case 8:
      std::snprintf(text, sizeof text, "Invoice %05d from Acme Supplies", row);
      return text;
    case 9:
      return "Scanned copy of the vendor's invoice";
    case 10:
      return row % 3 ? "paid" : "";
    case 11:
      return "";
    case 39:
      return "jane.doe@example.com";
    case 1:
      return std::to_string(1690000000000LL + row * 60000LL);
    case 2:
      return std::to_string(1690000000000LL + row * 60000LL + 12345);
    case 38:
      std::snprintf(text, sizeof text, "Bill %d Acme Supplies 12/01/2023", 4400 + row);
      return text;
    case 14:
      return "9";
    case 15:
      std::snprintf(text, sizeof text, "%X-%d", 0x80000000u | static_cast<unsigned>(row), 1690000000);
      return text;
    case 18:
      return "1";
    case 19:
      return "80000007-1698765432";
    default:
      return "";
  }
}

// The reply as the service sends it: compact, or indented one column a line.
std::string MakeReply(bool indented) {
  const char* nl = indented ? "\n" : "";
  std::string s =
      "<?xml version=\"1.0\" ?>\n<vrxdbapi>\n<action>API_DoQuery</action>\n<errcode>0</errcode>\n"
      "<errtext>No error</errtext>\n<dbinfo><name>Documents</name></dbinfo>\n<records>\n";
  for (int r = 0; r < kRows; ++r) {
    s += indented ? "  <record>\n" : "<record>";
    for (int id : kColumns) {
      s += indented ? "    " : "";
      s += "<f id=\"" + std::to_string(id) + "\">" + ValueOf(id, r) + "</f>" + nl;
    }
    s += indented ? "    " : "";
    s += "<update_id>" + ValueOf(2, r) + "</update_id>" + nl;
    s += indented ? "  </record>\n" : "</record>\n";
  }
  s += "</records>\n</vrxdbapi>\n";
  return s;
}

struct Reply {
  std::string path;
  std::size_t size = 0;
};

Reply WriteReply(bool indented) {
  static std::filesystem::path folder = [] {
    std::filesystem::path p = std::filesystem::temp_directory_path() / ("kxbench-" + std::to_string(getpid()));
    std::filesystem::create_directories(p);
    korvex::sim::SetDataFolder(p);
    return p;
  }();
  std::string text = MakeReply(indented);
  Reply reply;
  reply.path = (folder / (indented ? "indented.xml" : "compact.xml")).string();
  reply.size = text.size();
  std::ofstream(reply.path, std::ios::binary) << text;
  return reply;
}

const Reply& ReplyFor(bool indented) {
  static const Reply compact = WriteReply(false);
  static const Reply pretty = WriteReply(true);
  return indented ? pretty : compact;
}

// A client as the maintenance runs have one: it reads each row's record id.
class SyncLikeClient : public IDocManQueryResultsParserClient {
 public:
  HRESULT RowCallback(DocManFieldMap& row) override {
    auto it = row.find(3);
    if (it != row.end()) ++rows;
    return 0;
  }
  long rows = 0;
};

enum Shape { kClientOnly, kRecordsAndClient };

void ParseOnce(const Reply& reply, Shape shape, long& rows) {
  SyncLikeClient client;
  std::vector<AttachmentRecord*> records;
  HRESULT hr;
  if (shape == kClientOnly) {
    DocManQueryResultsParser parser(Util::TString(reply.path.c_str()), &client);
    hr = parser.Parse();
  } else {
    DocManQueryResultsParser parser(Util::TString(reply.path.c_str()), &records, &client);
    hr = parser.Parse();
  }
  if (hr < 0) std::fprintf(stderr, "parse failed: %08X\n", static_cast<unsigned>(hr));
  rows = client.rows;
  for (AttachmentRecord* r : records) delete r;
}

void BM_PugixmlLoad(benchmark::State& state) {
  const Reply& reply = ReplyFor(state.range(0) != 0);
  for (auto _ : state) {
    pugi::xml_document doc;
    pugi::xml_parse_result result = doc.load_file(reply.path.c_str());
    benchmark::DoNotOptimize(result);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * reply.size));
}

void BM_QueryResultsParser(benchmark::State& state) {
  const Reply& reply = ReplyFor(state.range(0) != 0);
  Shape shape = static_cast<Shape>(state.range(1));
  long rows = 0;
  for (auto _ : state) ParseOnce(reply, shape, rows);
  if (rows != kRows) state.SkipWithError("not every row was read");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * reply.size));
}

BENCHMARK(BM_PugixmlLoad)->ArgName("indented")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QueryResultsParser)
    ->ArgNames({"indented", "records"})
    ->Args({0, kClientOnly})
    ->Args({1, kClientOnly})
    ->Args({0, kRecordsAndClient})
    ->Args({1, kRecordsAndClient})
    ->Unit(benchmark::kMillisecond);

struct Timing {
  double mean = 0;  // MB/s over all runs
  double best = 0;  // MB/s of the fastest run
};

// Runs the candidates in turn, `runs` rounds after one round of warm-up, so
// that a drift of the machine's speed touches all alike.  With `cold`, the
// allocator hands all free memory back to the system before each run, so
// that every run pays for faulting its pages in, whatever ran before it.
std::vector<Timing> TimeInTurn(const Reply& reply, const std::vector<std::function<void()>>& work, int runs,
                               bool cold) {
  std::vector<double> total(work.size(), 0), best(work.size(), 1e100);
  for (int round = -1; round < runs; ++round) {
    for (std::size_t i = 0; i < work.size(); ++i) {
      if (cold) malloc_trim(0);
      auto start = std::chrono::steady_clock::now();
      work[i]();
      double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (round < 0) continue;
      total[i] += seconds;
      if (seconds < best[i]) best[i] = seconds;
    }
  }
  std::vector<Timing> timings(work.size());
  double mb = static_cast<double>(reply.size) / 1e6;
  for (std::size_t i = 0; i < work.size(); ++i) {
    timings[i].mean = mb / (total[i] / runs);
    timings[i].best = mb / best[i];
  }
  return timings;
}

// Loads the reply into a DOM document as the parser's Prepare does, and
// reads nothing: the share of the parse that is the DOM's load.
void DomLoadOnce(const Reply& reply) {
  IXMLDOMDocument2* doc = nullptr;
  if (FAILED(Util::MSXML_XML::CreateDOMDocument(&doc))) return;
  doc->put_async(VARIANT_FALSE);
  doc->put_validateOnParse(VARIANT_FALSE);
  VARIANT source;
  VariantInit(&source);
  source.vt = VT_BSTR;
  source.bstrVal = CComBSTR(reply.path.c_str()).Detach();
  VARIANT_BOOL loaded = VARIANT_FALSE;
  doc->load(source, &loaded);
  VariantClear(&source);
  doc->Release();
}

// The figures of all candidates and the parser's ratios to pugixml, in two
// states of the heap: "cold", where every run faults its memory in (as a
// process that reads a reply now and then), and "warm", where the allocator
// keeps the memory of earlier runs (as a process that reads replies one
// after another).  Each gives the mean and the fastest run.
void PrintSummary() {
  std::printf("\nQuery-results parser against pugixml's load_file (%d rows, %zu columns)\n", kRows,
              sizeof kColumns / sizeof kColumns[0]);
  const char* names[] = {"pugixml load_file", "DOM load only", "parser, client only", "parser, records and client"};
  const int kRuns = 15;
  struct Figures {
    std::vector<Timing> cold, warm;
    std::vector<double> peak;
  } figures[2];
  for (int pass = 0; pass < 2; ++pass) {
    bool cold = pass == 0;
    if (!cold) {
      // From here on, freed memory stays with the allocator.
      mallopt(M_MMAP_THRESHOLD, 1 << 30);
      mallopt(M_TRIM_THRESHOLD, 1 << 30);
    }
    for (bool indented : {false, true}) {
      const Reply& reply = ReplyFor(indented);
      long rows = 0;
      std::vector<std::function<void()>> work = {
          [&] {
            pugi::xml_document doc;
            doc.load_file(reply.path.c_str());
          },
          [&] { DomLoadOnce(reply); },
          [&] { ParseOnce(reply, kClientOnly, rows); },
          [&] { ParseOnce(reply, kRecordsAndClient, rows); },
      };
      Figures& f = figures[indented];
      (cold ? f.cold : f.warm) = TimeInTurn(reply, work, kRuns, cold);
      if (cold) {
        for (auto& w : work) {
          f.peak.push_back(static_cast<double>(PeakOf(w)) / static_cast<double>(reply.size));
        }
      }
    }
  }
  for (bool indented : {false, true}) {
    const Reply& reply = ReplyFor(indented);
    const Figures& f = figures[indented];
    std::printf("%s reply, %.2f MB (MB/s; ratio to pugixml in brackets)\n", indented ? "indented" : "compact",
                static_cast<double>(reply.size) / 1e6);
    std::printf("  %-27s %-20s %-20s %-20s %-20s %s\n", "", "cold mean", "cold best", "warm mean", "warm best",
                "peak heap");
    for (std::size_t i = 0; i < f.peak.size(); ++i) {
      std::printf("  %-27s", names[i]);
      for (const std::vector<Timing>* t : {&f.cold, &f.warm}) {
        for (bool best : {false, true}) {
          double v = best ? (*t)[i].best : (*t)[i].mean;
          double base = best ? (*t)[0].best : (*t)[0].mean;
          char cell[32];
          if (i == 0) {
            std::snprintf(cell, sizeof cell, "%7.1f", v);
          } else {
            std::snprintf(cell, sizeof cell, "%7.1f (%.2f)", v, v / base);
          }
          std::printf(" %-20s", cell);
        }
      }
      if (f.peak[i] < 0) {
        std::printf(" not measured\n");
      } else {
        std::printf(" %.2f x the reply\n", f.peak[i]);
      }
    }
  }
  std::printf("goal: the parser's ratio >= 0.50 and its peak heap < 3 x the reply\n");
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  PrintSummary();
  benchmark::Shutdown();
  std::error_code ec;
  std::filesystem::remove_all(std::filesystem::path(ReplyFor(false).path).parent_path(), ec);
  return 0;
}
