// A 100 MB download from the test server on loopback, through the transport
// (DocManUploader fetching into a new folder, inside the busy animation)
// against bare libcurl writing the same file with a fresh handle.  Prints the
// throughput of both and their ratio; the goal is at least 0.8 of bare
// libcurl's throughput.
#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "host/featureslib.h"
#include "host/sim.h"
#include "online/docmanuploader.h"
#include "testserver/vaultrixserver.h"

namespace {

constexpr std::size_t kSize = 100u * 1024 * 1024;
constexpr int kRounds = 3;
constexpr double kGoal = 0.8;

// Seconds for one download through the transport, or -1 on failure.
double ThroughUploader(const std::string& url) {
  auto start = std::chrono::steady_clock::now();
  DocManUploader uploader(DocManUploader::kGetFile);
  uploader.SetURL(url.c_str());
  uploader.SetProgressKind(DocManUploader::kProgressDownloading);
  CSessionAnim animation(3);
  animation.DoAnimation(CBFunctor0([&] { uploader.TransportCallback(); }));
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::error_code ec;
  if (uploader.GetResult() != 0 || std::filesystem::file_size(uploader.GetResponseFile().c_str(), ec) != kSize) {
    return -1;
  }
  std::filesystem::path folder = std::filesystem::path(uploader.GetResponseFile().c_str()).parent_path();
  uploader.DeleteTemporaryFiles();
  std::filesystem::remove(folder, ec);
  return seconds;
}

size_t WriteToFile(char* data, size_t size, size_t count, void* user) {
  int fd = *static_cast<int*>(user);
  size_t length = size * count;
  size_t done = 0;
  while (done < length) {
    ssize_t n = ::write(fd, data + done, length - done);
    if (n <= 0) return 0;
    done += static_cast<size_t>(n);
  }
  return length;
}

double ThroughCurl(const std::string& url, const std::filesystem::path& file) {
  auto start = std::chrono::steady_clock::now();
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  CURL* curl = curl_easy_init();
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteToFile);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &fd);
  CURLcode code = curl_easy_perform(curl);
  curl_easy_cleanup(curl);
  ::close(fd);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::error_code ec;
  bool complete = code == CURLE_OK && std::filesystem::file_size(file, ec) == kSize;
  std::filesystem::remove(file, ec);
  return complete ? seconds : -1;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main() {
  std::error_code ec;
  std::filesystem::path data =
      std::filesystem::temp_directory_path() / ("kxbench-download-" + std::to_string(getpid()));
  std::filesystem::create_directories(data, ec);
  std::filesystem::permissions(data, std::filesystem::perms::owner_all, ec);
  korvex::sim::SetDataFolder(data);
  std::string error;
  if (korvex::sim::LoadModule("libpaperdeck.so", &error) == nullptr) {
    std::fprintf(stderr, "the module does not start: %s\n", error.c_str());
    return 1;
  }
  curl_global_init(CURL_GLOBAL_DEFAULT);

  vaultrix::TestServer server;
  if (!server.Start(&error)) {
    std::fprintf(stderr, "the test server does not start: %s\n", error.c_str());
    return 1;
  }
  const std::string dbid = server.AddStore("Bench");
  std::string bytes(kSize, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
  const std::string rid =
      server.AddRecord(dbid, vaultrix::Table::kDocuments, {{8, "Big"}}, vaultrix::StoredFile{"big.bin", bytes});
  bytes.clear();
  bytes.shrink_to_fit();
  const std::string url = server.DownloadUrl(dbid, rid);
  const std::filesystem::path bareFile = data / "bare.bin";

  if (ThroughUploader(url) < 0 || ThroughCurl(url, bareFile) < 0) {
    std::fprintf(stderr, "a download failed\n");
    return 1;
  }
  std::vector<double> uploader;
  std::vector<double> curl;
  for (int round = 0; round < kRounds; ++round) {
    uploader.push_back(ThroughUploader(url));
    curl.push_back(ThroughCurl(url, bareFile));
  }
  server.Stop();
  std::filesystem::remove_all(data, ec);
  if (*std::min_element(uploader.begin(), uploader.end()) < 0 || *std::min_element(curl.begin(), curl.end()) < 0) {
    std::fprintf(stderr, "a download failed\n");
    return 1;
  }

  const double megabytes = static_cast<double>(kSize) / (1024.0 * 1024.0);
  double ours = megabytes / Median(uploader);
  double bare = megabytes / Median(curl);
  double ratio = ours / bare;
  std::printf("A %.0f MB download over loopback (median of %d rounds)\n", megabytes, kRounds);
  std::printf("  transport:    %8.1f MB/s\n", ours);
  std::printf("  bare libcurl: %8.1f MB/s\n", bare);
  std::printf("  ratio: %.2f of bare libcurl's throughput (goal: at least %.1f) %s\n", ratio, kGoal,
              ratio >= kGoal ? "met" : "NOT MET");
  return 0;
}
