// 200 small API_DoQuery exchanges over loopback, through DocManUploader
// (inside the busy animation, reply and header files written and deleted)
// against the same requests through bare libcurl with a fresh handle per
// request.  Prints both figures and their ratio; the goal is a ratio of at
// most 1.3.
//
// The server is a cpp-httplib server in this program that answers as the
// service does, with TCP_NODELAY on its connections: the test server sends
// a reply's head and body in separate writes without it, so every request
// on a kept connection waits for a delayed acknowledgement (about 40 ms),
// which would measure the server rather than the transport.
#include <curl/curl.h>
#include <httplib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "host/featureslib.h"
#include "host/sim.h"
#include "online/docmanuploader.h"

namespace {

constexpr int kRequests = 200;
constexpr int kRounds = 5;
constexpr double kGoal = 1.3;

size_t Collect(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

// One round through the module's transport; returns seconds, or -1 on a
// failed exchange.
double RoundThroughUploader(const std::string& url, const std::string& body) {
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kRequests; ++i) {
    DocManUploader uploader(DocManUploader::kSendData);
    uploader.SetURL(url.c_str());
    uploader.SetUploadData(body.data(), static_cast<unsigned int>(body.size()));
    uploader.SetHeaders("VAULTRIX-ACTION: API_DoQuery\n");
    CSessionAnim animation(3);
    animation.DoAnimation(CBFunctor0([&] { uploader.TransportCallback(); }));
    if (uploader.GetResult() != 0) return -1;
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double RoundThroughCurl(const std::string& url, const std::string& body) {
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kRequests; ++i) {
    CURL* curl = curl_easy_init();
    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, "User-Agent: Korvex Attached Documents (Version=28; Flavor=pro)");
    headers = curl_slist_append(headers, "VAULTRIX-ACTION: API_DoQuery");
    headers = curl_slist_append(headers, "Content-Type: application/xml");
    std::string reply;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
    CURLcode code = curl_easy_perform(curl);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    if (code != CURLE_OK || reply.find("<errcode>0</errcode>") == std::string::npos) return -1;
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main() {
  std::error_code ec;
  std::filesystem::path data = std::filesystem::temp_directory_path() / ("kxbench-query-" + std::to_string(getpid()));
  std::filesystem::create_directories(data, ec);
  std::filesystem::permissions(data, std::filesystem::perms::owner_all, ec);
  korvex::sim::SetDataFolder(data);
  std::string error;
  if (korvex::sim::LoadModule("libpaperdeck.so", &error) == nullptr) {
    std::fprintf(stderr, "the module does not start: %s\n", error.c_str());
    return 1;
  }
  curl_global_init(CURL_GLOBAL_DEFAULT);

  httplib::Server server;
  server.set_tcp_nodelay(true);
  server.set_keep_alive_max_count(100000);
  server.set_keep_alive_timeout(1);
  const std::string reply =
      "<?xml version=\"1.0\" ?>\n<vrxapi>\n<action>API_DoQuery</action>\n<errcode>0</errcode>\n"
      "<errtext>No error</errtext>\n<table><records><record rid=\"1\" update_id=\"1700000000000\">"
      "<f id=\"3\">1</f><f id=\"8\">Doc 1</f></record></records></table>\n</vrxapi>\n";
  server.Post("/db/(.*)", [&](const httplib::Request& request, httplib::Response& response) {
    if (request.get_header_value("VAULTRIX-ACTION") != "API_DoQuery") response.status = 400;
    response.set_content(reply, "application/xml");
  });
  int port = server.bind_to_any_port("127.0.0.1");
  if (port <= 0) {
    std::fprintf(stderr, "the server does not start\n");
    return 1;
  }
  std::thread serving([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/db/bdemo0001/(_dbid_documents)";
  const std::string body =
      "<?xml version=\"1.0\" ?>\r\n<vrxapi>\r\n<ticket>bench-ticket</ticket>\r\n<query>{'3'.EX.'1'}</query>\r\n"
      "<fmt>structured</fmt>\r\n</vrxapi>\r\n";

  // One warm-up round each, then alternating measured rounds.
  if (RoundThroughUploader(url, body) < 0 || RoundThroughCurl(url, body) < 0) {
    std::fprintf(stderr, "an exchange failed\n");
    return 1;
  }
  std::vector<double> uploader;
  std::vector<double> curl;
  for (int round = 0; round < kRounds; ++round) {
    uploader.push_back(RoundThroughUploader(url, body));
    curl.push_back(RoundThroughCurl(url, body));
  }
  server.stop();
  serving.join();
  std::filesystem::remove_all(data, ec);

  double ours = Median(uploader);
  double bare = Median(curl);
  double ratio = ours / bare;
  std::printf("%d API_DoQuery exchanges over loopback (median of %d rounds)\n", kRequests, kRounds);
  std::printf("  DocManUploader: %8.1f ms  (%6.1f us per exchange)\n", ours * 1e3, ours * 1e6 / kRequests);
  std::printf("  bare libcurl:   %8.1f ms  (%6.1f us per exchange, a fresh handle each)\n", bare * 1e3,
              bare * 1e6 / kRequests);
  std::printf("  ratio: %.2f (goal: at most %.1f) %s\n", ratio, kGoal, ratio <= kGoal ? "met" : "NOT MET");
  return 0;
}
