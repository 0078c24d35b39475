// The query-results parser on a 10,000-row documents reply with the 19
// columns of the Doc Center sync, compact and indented, against pugixml
// loading the same file as the DOM stand-in under the parser loads it: read
// whole into a buffer of pugixml's allocator and parsed in place with the
// DOM's parse options. It compares, in alternating rounds, the parser as
// the sync calls it (records and a client) and as the maintenance runs do (a
// client only), and the DOM's load alone, with that baseline: the minimum
// and median of the per-round throughput ratio, and the peak heap of one
// run of each against the reply's size. The heap is left as the runs leave
// it, as in a process that reads replies one after another.
//
// Goal: the parser reaches at least half of pugixml's load throughput for a
// client alone and 0.3 of it with records, with a peak heap under 3 times
// the reply's size.
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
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

#include "bench/support/benchsupport.h"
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

// The parse options of the DOM stand-in's load (host/standin/xmldom.cpp,
// Document::Parse, white space not preserved).
constexpr unsigned kDomParseOptions = pugi::parse_default | pugi::parse_declaration | pugi::parse_pi |
                                      pugi::parse_comments | pugi::parse_doctype | pugi::parse_fragment |
                                      pugi::parse_embed_pcdata;

// pugixml's load of the reply as the DOM loads one: the file read whole
// into a buffer of pugixml's allocator, parsed in place with its options.
bool PugixmlLoad(const Reply& reply) {
  const int fd = ::open(reply.path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) return false;
  const std::size_t size = static_cast<std::size_t>(st.st_size);
  char* buffer = static_cast<char*>(pugi::get_memory_allocation_function()(size ? size : 1));
  std::size_t done = 0;
  while (buffer != nullptr && done < size) {
    const ssize_t n = ::read(fd, buffer + done, size - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (buffer == nullptr || done != size) {
    if (buffer != nullptr) pugi::get_memory_deallocation_function()(buffer);
    return false;
  }
  pugi::xml_document doc;
  return static_cast<bool>(doc.load_buffer_inplace_own(buffer, size, kDomParseOptions, pugi::encoding_auto));
}

// Loads the reply into a DOM document as the parser's Prepare does, and
// reads nothing: the share of the parse that is the DOM's load.
bool DomLoadOnce(const Reply& reply) {
  IXMLDOMDocument2* doc = nullptr;
  if (FAILED(Util::MSXML_XML::CreateDOMDocument(&doc))) return false;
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
  return loaded == VARIANT_TRUE;
}

// Each candidate against pugixml's load in alternating rounds, for both
// replies, then the peak heap of one run of each.
void PrintSummary() {
  const int kWarmup = 2;
  const int kRounds = 15;
  std::printf("\nQuery-results parser against pugixml's load with the DOM's options (%d rows, %zu columns)\n", kRows,
              sizeof kColumns / sizeof kColumns[0]);
  kxbench::PrintMachine();
  for (bool indented : {false, true}) {
    const Reply& reply = ReplyFor(indented);
    const double megabytes = static_cast<double>(reply.size) / (1024.0 * 1024.0);
    std::printf("%s reply, %.2f MB\n", indented ? "indented" : "compact", megabytes);
    struct Candidate {
      const char* name;
      const char* summary;  // the name in the summary line; none for a comparison without a goal
      std::function<bool()> run;
      double goal;  // the share of the baseline's throughput to reach; negative: none
    };
    const Candidate candidates[] = {
        {"parser, client only", "client read",
         [&] {
           long rows = 0;
           ParseOnce(reply, kClientOnly, rows);
           return rows == kRows;
         },
         0.5},
        {"parser, records and client", "records and client",
         [&] {
           long rows = 0;
           ParseOnce(reply, kRecordsAndClient, rows);
           return rows == kRows;
         },
         0.3},
        {"DOM load only", nullptr, [&] { return DomLoadOnce(reply); }, -1},
    };
    const std::function<bool()> baseline = [&] { return PugixmlLoad(reply); };
    for (const Candidate& candidate : candidates) {
      kxbench::Rounds rounds;
      std::string error;
      if (!kxbench::Alternate(
              kWarmup, kRounds, [&] { return kxbench::Seconds(candidate.run); },
              [&] { return kxbench::Seconds(baseline); }, &rounds, &error)) {
        std::printf("  %s: %s\n", candidate.name, error.c_str());
        continue;
      }
      std::printf(" %s%s\n", candidate.name, candidate.goal >= 0 ? "" : " (for comparison)");
      const kxbench::Outcome outcome = kxbench::Report(rounds, kxbench::Ratio::kThroughput, candidate.goal,
                                                       candidate.name, "pugixml load, DOM options", megabytes);
      if (candidate.summary != nullptr) {
        kxbench::PrintSummary(std::string("parser_queryresults: ") + candidate.summary + ", " +
                                  (indented ? "indented" : "compact") + " reply of 10,000 rows",
                              outcome);
      }
    }
    std::printf("  peak heap of one run (x the reply):");
    double clientHeap = -1;
    for (const Candidate& candidate : candidates) {
      const long long peak = PeakOf([&] { candidate.run(); });
      if (peak < 0) {
        std::printf(" not measured in this build\n");
        break;
      }
      const double share = static_cast<double>(peak) / static_cast<double>(reply.size);
      if (clientHeap < 0) clientHeap = share;
      std::printf(" %s %.2f;", candidate.name, share);
    }
    if (KX_COUNT_HEAP) {
      const double pugixmlHeap =
          static_cast<double>(PeakOf([&] { PugixmlLoad(reply); })) / static_cast<double>(reply.size);
      std::printf(" pugixml load %.2f (goal for the parser: under 3)\n", pugixmlHeap);
      kxbench::PrintSummary(std::string("parser_queryresults: peak heap of the client read, ") +
                                (indented ? "indented" : "compact") + " reply",
                            "heap < 3× the reply", kxbench::Fixed(clientHeap, 2) + "×", clientHeap < 3,
                            "one run; pugixml's load alone " + kxbench::Fixed(pugixmlHeap, 2) + "×");
    }
  }
}

}  // namespace

int main() {
  PrintSummary();
  std::error_code ec;
  std::filesystem::remove_all(std::filesystem::path(ReplyFor(false).path).parent_path(), ec);
  return 0;
}
