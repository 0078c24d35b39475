// A 100 MB download from the test server over HTTPS, through the transport
// (DocManUploader fetching into a new folder, inside the busy animation)
// against bare libcurl doing the same work: a fresh easy handle that shares
// the connection cache, TLS sessions and DNS (as the host's handles share
// its multi handle's cache), the host's options and 256 KiB buffers, and the
// file written as the bytes arrive into a new folder of its own in the
// host's temporary folder.
//
// Prints both sides and the minimum and median of the per-round ratio of the
// module's throughput to the baseline's; the goal is at least 0.8.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "bench/support/benchsupport.h"
#include "host/featureslib.h"
#include "online/docmanuploader.h"

namespace {

constexpr std::size_t kSize = 100u * 1024 * 1024;
constexpr int kWarmup = 1;
constexpr int kRounds = 7;
constexpr double kGoal = 0.8;

// The file the download wrote, deleted with its folder after the round.
struct Downloaded {
  std::filesystem::path file;
  ~Downloaded() {
    std::error_code ec;
    if (!file.empty()) std::filesystem::remove_all(file.parent_path(), ec);
  }
  bool Complete() const {
    std::error_code ec;
    return !file.empty() && std::filesystem::file_size(file, ec) == kSize;
  }
};

double ThroughUploader(const std::string& url) {
  Downloaded downloaded;
  DocManUploader uploader(DocManUploader::kGetFile);  // deletes the file before `downloaded` goes
  uploader.SetURL(url.c_str());
  uploader.SetProgressKind(DocManUploader::kProgressDownloading);
  const double seconds = kxbench::Seconds([&] {
    CSessionAnim animation(3);
    animation.DoAnimation(CBFunctor0([&] { uploader.TransportCallback(); }));
    return uploader.GetResult() == 0;
  });
  downloaded.file = uploader.GetResponseFile().c_str();
  return downloaded.Complete() ? seconds : -1;
}

size_t WriteToFile(char* data, size_t size, size_t count, void* user) {
  const int fd = *static_cast<int*>(user);
  const size_t length = size * count;
  size_t done = 0;
  while (done < length) {
    const ssize_t n = ::write(fd, data + done, length - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return 0;
    done += static_cast<size_t>(n);
  }
  return length;
}

double ThroughCurl(const kxbench::Curl& curl, const std::filesystem::path& temp, const std::string& url) {
  Downloaded downloaded;
  const double seconds = kxbench::Seconds([&] {
    std::string folder = (temp / "bench-download-XXXXXX").string();
    if (::mkdtemp(folder.data()) == nullptr) return false;
    downloaded.file = std::filesystem::path(folder) / "big.bin";
    int fd = ::open(downloaded.file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    CURL* easy = curl.NewHandle(url);
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, WriteToFile);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &fd);
    const CURLcode code = curl_easy_perform(easy);
    curl_easy_cleanup(easy);
    return ::close(fd) == 0 && code == CURLE_OK;
  });
  return downloaded.Complete() ? seconds : -1;
}

}  // namespace

int main() {
  kxbench::ModuleHost host("download");
  kxbench::HttpsServer https;
  std::string error;
  if (!host.ok() || !https.Start(host.folder(), &error)) {
    std::fprintf(stderr, "%s\n", host.ok() ? error.c_str() : host.error().c_str());
    return 1;
  }
  std::string bytes(kSize, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
  const std::string rid = https.server().AddRecord(https.dbid(), vaultrix::Table::kDocuments, {{8, "Big"}},
                                                   vaultrix::StoredFile{"big.bin", std::move(bytes)});
  const std::string url = https.server().DownloadUrl(https.dbid(), rid);
  const kxbench::Curl curl(https.ca_file());
  const std::filesystem::path temp = host.ReplyFolder();

  kxbench::Rounds rounds;
  if (!kxbench::Alternate(
          kWarmup, kRounds, [&] { return ThroughUploader(url); }, [&] { return ThroughCurl(curl, temp, url); }, &rounds,
          &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  const double megabytes = static_cast<double>(kSize) / (1024.0 * 1024.0);
  std::printf("A %.0f MB download from the test server over HTTPS into a new folder\n", megabytes);
  kxbench::PrintMachine();
  kxbench::PrintSummary(
      "transport_download: 100 MB download",
      kxbench::Report(rounds, kxbench::Ratio::kThroughput, kGoal, "transport", "bare libcurl, shared cache", megabytes),
      kxbench::Fixed(megabytes / kxbench::Median(rounds.module), 0) + " MB/s against " +
          kxbench::Fixed(megabytes / kxbench::Median(rounds.baseline), 0) + " MB/s (medians)");
  return 0;
}
