// 200 small API_DoQuery exchanges with the test server over HTTPS, through
// DocManUploader (inside the busy animation, as the module's callers run
// it) against bare libcurl doing the same work: a fresh easy handle per
// exchange that shares the connection cache, TLS sessions and DNS (as the
// host's handles share its multi handle's cache), the host's options and
// buffer sizes, the same header lines and body, and the reply and its header
// lines written to files of their own in the host's reply folder and
// deleted afterwards (as the uploader's exchange leaves and deletes them).
//
// Prints both sides and the minimum and median of the per-round ratio of
// their times; the goal is a ratio of at most 1.3.
#include <cstdio>
#include <string>

#include "bench/support/benchsupport.h"
#include "host/featureslib.h"
#include "online/docmanuploader.h"

namespace {

constexpr int kExchanges = 200;
constexpr int kWarmup = 1;
constexpr int kRounds = 15;
constexpr double kGoal = 1.3;
constexpr char kUserAgent[] = "User-Agent: Korvex Attached Documents (Version=28; Flavor=pro)";

long g_curlConnects = 0;  // connections the baseline opened
std::string g_lastReply;  // with `g_keepReply`, the baseline's last reply
bool g_keepReply = false;

bool GoodReply(const std::string& reply) {
  return reply.find("<errcode>0</errcode>") != std::string::npos && reply.find("Doc 1") != std::string::npos;
}

bool ThroughUploader(const std::string& url, const std::string& body, int exchanges = kExchanges) {
  for (int i = 0; i < exchanges; ++i) {
    DocManUploader uploader(DocManUploader::kSendData);
    uploader.SetURL(url.c_str());
    uploader.SetUploadData(body.data(), static_cast<unsigned int>(body.size()));
    uploader.SetHeaders("VAULTRIX-ACTION: API_DoQuery\n");
    CSessionAnim animation(3);
    animation.DoAnimation(CBFunctor0([&] { uploader.TransportCallback(); }));
    if (uploader.GetResult() != 0) return false;
    if (g_keepReply) g_lastReply = kxbench::ReadFile(uploader.GetResponseFile().c_str());
  }
  return true;
}

bool ThroughCurl(const kxbench::Curl& curl, const std::filesystem::path& folder, const std::string& url,
                 const std::string& body, int exchanges = kExchanges) {
  for (int i = 0; i < exchanges; ++i) {
    kxbench::ReplyFiles files(folder);
    CURL* easy = curl.NewHandle(url);
    curl_slist* headers =
        kxbench::Curl::HeaderLines({kUserAgent, "VAULTRIX-ACTION: API_DoQuery", "Content-Type: application/xml"});
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.data());
    files.Attach(easy);
    const CURLcode code = files.ok() ? curl_easy_perform(easy) : CURLE_WRITE_ERROR;
    long connects = 0;
    curl_easy_getinfo(easy, CURLINFO_NUM_CONNECTS, &connects);
    g_curlConnects += connects;
    curl_easy_cleanup(easy);
    curl_slist_free_all(headers);
    if (!files.Close() || code != CURLE_OK) return false;
    if (g_keepReply) g_lastReply = kxbench::ReadFile(files.reply_path());
  }
  return true;
}

}  // namespace

int main() {
  kxbench::ModuleHost host("query");
  kxbench::HttpsServer https;
  std::string error;
  if (!host.ok() || !https.Start(host.folder(), &error)) {
    std::fprintf(stderr, "%s\n", host.ok() ? error.c_str() : host.error().c_str());
    return 1;
  }
  const std::string rid = https.server().AddRecord(https.dbid(), vaultrix::Table::kDocuments, {{8, "Doc 1"}});
  const std::string url = https.server().TableUrl(https.dbid(), vaultrix::Table::kDocuments);
  const std::string body = "<?xml version=\"1.0\" ?>\r\n<vrxapi>\r\n<ticket>" + https.ticket() +
                           "</ticket>\r\n<query>{'3'.EX.'" + rid +
                           "'}</query>\r\n<clist>3.8</clist>\r\n<fmt>structured</fmt>\r\n</vrxapi>\r\n";
  const kxbench::Curl curl(https.ca_file());
  const std::filesystem::path replies = host.ReplyFolder();

  // Both sides get the service's answer.
  g_keepReply = true;
  for (bool module : {true, false}) {
    g_lastReply.clear();
    const bool sent = module ? ThroughUploader(url, body, 1) : ThroughCurl(curl, replies, url, body, 1);
    if (!sent || !GoodReply(g_lastReply)) {
      std::fprintf(stderr, "%s did not get the reply: %s\n", module ? "the module" : "the baseline",
                   g_lastReply.c_str());
      return 1;
    }
  }
  g_keepReply = false;

  kxbench::Rounds rounds;
  g_curlConnects = 0;
  if (!kxbench::Alternate(
          kWarmup, kRounds, [&] { return kxbench::Seconds([&] { return ThroughUploader(url, body); }); },
          [&] { return kxbench::Seconds([&] { return ThroughCurl(curl, replies, url, body); }); }, &rounds, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::printf("%d API_DoQuery exchanges with the test server over HTTPS, one connection kept on both sides\n",
              kExchanges);
  kxbench::PrintMachine();
  const kxbench::Outcome outcome =
      kxbench::Report(rounds, kxbench::Ratio::kTime, kGoal, "DocManUploader", "bare libcurl, shared cache");
  std::printf("  connections the baseline opened in %d exchanges: %ld\n", (kWarmup + kRounds) * kExchanges,
              g_curlConnects);
  kxbench::PrintSummary("transport_query: 200 small exchanges", outcome);
  return 0;
}
