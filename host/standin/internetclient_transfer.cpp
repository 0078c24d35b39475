// The internet client's transfer thread: one curl multi handle that runs
// every initiated request, reports progress and completion to the requests'
// callbacks, and stops requests on demand.
#include <curl/curl.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "host/standin/internetclient.h"
#include "host/utilitieslib.h"

namespace korvex::standin::ic {

// The transfer thread's part of a running request.
struct Transfer {
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  char errorText[CURL_ERROR_SIZE] = {};

  int phase = -1;  // the last phase reported
  DWORD toDownload = 0;
  DWORD toUpload = 0;
  std::uint64_t downloaded = 0;
  DWORD uploaded = 0;
  DWORD reportedDownloaded = 0;
  DWORD reportedUploaded = 0;
  DWORD reportedToDownload = 0;
  std::chrono::steady_clock::time_point lastReport{};

  std::size_t headersWritten = 0;  // bytes in the headers file
  std::string pendingHeaders;      // lines of the response's header block not yet written
  bool sawErrorHeader = false;
  std::string dispositionName;  // kGetFile: the name the reply gives the file

  ~Transfer() {
    if (easy != nullptr) curl_easy_cleanup(easy);
    if (headers != nullptr) curl_slist_free_all(headers);
  }
};

namespace {

constexpr auto kReportInterval = std::chrono::milliseconds(100);
constexpr long kBufferSize = 256 * 1024;
// The name of the service's error header line, which makes a failed fetch
// a delivered reply that the caller reads.
constexpr char kServiceErrorHeader[] = "VAULTRIX-ERRCODE:";

bool StartsWithNoCase(const char* text, std::size_t length, const char* prefix) {
  std::size_t n = std::strlen(prefix);
  if (length < n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i]))) {
      return false;
    }
  }
  return true;
}

bool WriteAll(int fd, const char* data, std::size_t length) {
  while (length > 0) {
    ssize_t n = ::write(fd, data, length);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    length -= static_cast<std::size_t>(n);
  }
  return true;
}

std::string PercentDecode(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() + 0 && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The file name a Content-Disposition value gives, or "".
std::string NameFromDisposition(std::string value) {
  std::size_t star = value.find("filename*=");
  if (star != std::string::npos) {
    std::string v = value.substr(star + 10);
    v = v.substr(0, v.find(';'));
    std::size_t quotes = v.find("''");
    if (quotes != std::string::npos) return PercentDecode(v.substr(quotes + 2));
  }
  std::size_t at = value.find("filename=");
  if (at == std::string::npos) return "";
  std::string v = value.substr(at + 9);
  if (!v.empty() && v[0] == '"') {
    std::string name;
    for (std::size_t i = 1; i < v.size() && v[i] != '"'; ++i) {
      if (v[i] == '\\' && i + 1 < v.size()) ++i;
      name += v[i];
    }
    return name;
  }
  v = v.substr(0, v.find(';'));
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.pop_back();
  return v;
}

// The last component of the address's path, decoded, or "".
std::string NameFromUrl(const std::string& url) {
  std::size_t scheme = url.find("://");
  std::size_t pathStart = url.find('/', scheme == std::string::npos ? 0 : scheme + 3);
  if (pathStart == std::string::npos) return "";
  std::string path = url.substr(pathStart, url.find_first_of("?#", pathStart) - pathStart);
  return PercentDecode(path.substr(path.find_last_of('/') + 1));
}

// True when `name` is one plain path component that fits beside `folder`
// in the status block.
bool IsPlainName(const std::string& name, const std::string& folder) {
  if (name.empty() || name == "." || name == ".." || name.size() > 255) return false;
  if (folder.size() + 1 + name.size() + 1 > IC_STATUS_PATH_SIZE) return false;
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7F || c == '/' || c == '\\') return false;
  }
  return true;
}

// Opens the file a fetch writes to, under the reply's name, the address's
// name, or a made-up one, in that order of preference.
bool OpenDownloadFile(Request& request) {
  std::string names[] = {request.transfer->dispositionName, NameFromUrl(request.url), "download"};
  for (const std::string& name : names) {
    if (!IsPlainName(name, request.folder)) continue;
    std::string path = request.folder + "/" + name;
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      request.replyFd = fd;
      request.replyPath = path;
      return true;
    }
  }
  std::string pattern = request.folder + "/download-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back(0);
  int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return false;
  request.replyFd = fd;
  request.replyPath = name.data();
  return true;
}

// Reports progress in `phase` (or the current one, for -1).  Phases only
// move forward, except to cancelling.  Same-phase reports are spread out
// unless `force`.  Returns false when the callback asked to stop.
bool Report(Request& request, int phase, bool force) {
  Transfer& t = *request.transfer;
  if (phase >= 0 && phase != t.phase) {
    if (phase < t.phase && phase != IC_PHASE_CANCELLING) return true;
    t.phase = phase;
    force = true;
  }
  DWORD downloaded = static_cast<DWORD>(t.downloaded);
  bool changed =
      downloaded != t.reportedDownloaded || t.uploaded != t.reportedUploaded || t.toDownload != t.reportedToDownload;
  auto now = std::chrono::steady_clock::now();
  if (!force && (!changed || now - t.lastReport < kReportInterval)) return true;
  t.lastReport = now;
  t.reportedDownloaded = downloaded;
  t.reportedUploaded = t.uploaded;
  t.reportedToDownload = t.toDownload;

  ICStatusBlock block{};
  block.context = request.context;
  block.progress.phase = t.phase < 0 ? static_cast<DWORD>(IC_PHASE_LOOKING_UP_NAME) : static_cast<DWORD>(t.phase);
  block.progress.bytesToDownload = t.toDownload;
  block.progress.bytesToUpload = t.toUpload;
  block.progress.bytesDownloaded = downloaded;
  block.progress.bytesUploaded = t.uploaded;
  LONG answer = request.callback(IC_EVENT_PROGRESS, &block);
  if (answer != 0 && t.phase != IC_PHASE_CANCELLING) {
    LONG none = 0;
    request.stopCode.compare_exchange_strong(none, answer);
    return false;
  }
  return request.stopCode == 0 || t.phase == IC_PHASE_CANCELLING;
}

// Writes the header lines not yet written; false when the file cannot take
// them.
bool FlushHeaders(Request& request) {
  Transfer& t = *request.transfer;
  if (t.pendingHeaders.empty()) return true;
  if (!WriteAll(request.headersFd, t.pendingHeaders.data(), t.pendingHeaders.size())) return false;
  t.headersWritten += t.pendingHeaders.size();
  t.pendingHeaders.clear();
  return true;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  Request& request = *static_cast<Request*>(user);
  Transfer& t = *request.transfer;
  std::size_t length = size * count;
  std::size_t lineLength = length;
  while (lineLength > 0 && (data[lineLength - 1] == '\n' || data[lineLength - 1] == '\r')) --lineLength;
  if (StartsWithNoCase(data, lineLength, "HTTP/")) {
    // A new response (after a redirect or an interim answer): the file
    // keeps only the final response's lines.
    if (t.headersWritten > 0) {
      if (::ftruncate(request.headersFd, 0) != 0 || ::lseek(request.headersFd, 0, SEEK_SET) != 0) return 0;
      t.headersWritten = 0;
    }
    t.pendingHeaders.clear();
    t.sawErrorHeader = false;
    t.dispositionName.clear();
    if (t.phase == IC_PHASE_UPLOADING) {
      // The whole body is out: the upload's final count is shown before the
      // reply's phase begins.
      curl_off_t sent = 0;
      curl_easy_getinfo(t.easy, CURLINFO_SIZE_UPLOAD_T, &sent);
      t.uploaded = static_cast<DWORD>(sent);
      if (!Report(request, -1, true)) return 0;
    }
    if (!Report(request, IC_PHASE_DOWNLOADING, true)) return 0;
  } else if (StartsWithNoCase(data, lineLength, kServiceErrorHeader)) {
    t.sawErrorHeader = true;
  } else if (StartsWithNoCase(data, lineLength, "Content-Disposition:")) {
    t.dispositionName = NameFromDisposition(std::string(data + 20, lineLength - 20));
  }
  // A header block goes to the file in one write, when its blank line ends it.
  if (lineLength == 0) return FlushHeaders(request) ? length : 0;
  t.pendingHeaders.append(data, lineLength);
  t.pendingHeaders += '\n';
  return length;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  Request& request = *static_cast<Request*>(user);
  std::size_t length = size * count;
  if (request.replyFd < 0 && !OpenDownloadFile(request)) return 0;
  if (!WriteAll(request.replyFd, data, length)) return 0;
  request.transfer->downloaded += length;
  return Report(request, IC_PHASE_DOWNLOADING, false) ? length : 0;
}

size_t OnReadBody(char* buffer, size_t size, size_t count, void* user) {
  Request& request = *static_cast<Request*>(user);
  for (;;) {
    ssize_t n = ::read(request.requestFd, buffer, size * count);
    if (n >= 0) return static_cast<size_t>(n);
    if (errno != EINTR) return CURL_READFUNC_ABORT;
  }
}

int OnProgress(void* user, curl_off_t downloadTotal, curl_off_t /*downloadNow*/, curl_off_t /*uploadTotal*/,
               curl_off_t uploadNow) {
  Request& request = *static_cast<Request*>(user);
  if (request.stopCode != 0) return 1;
  Transfer& t = *request.transfer;
  t.toDownload = static_cast<DWORD>(downloadTotal);
  t.uploaded = static_cast<DWORD>(uploadNow);
  return Report(request, -1, false) ? 0 : 1;
}

// Called when the connection is made or reused, just before the request
// goes out.
int OnConnected(void* user, char* /*ip*/, char* /*localIp*/, int /*port*/, int /*localPort*/) {
  Request& request = *static_cast<Request*>(user);
  if (!Report(request, IC_PHASE_CONTACTING_HOST, true)) return CURL_PREREQFUNC_ABORT;
  if (request.post && !Report(request, IC_PHASE_UPLOADING, true)) return CURL_PREREQFUNC_ABORT;
  return CURL_PREREQFUNC_OK;
}

// Called for a new socket, once the name is known and before it connects.
int OnSocket(void* user, curl_socket_t /*socket*/, curlsocktype /*purpose*/) {
  Request& request = *static_cast<Request*>(user);
  return Report(request, IC_PHASE_CONTACTING_HOST, true) ? CURL_SOCKOPT_OK : CURL_SOCKOPT_ERROR;
}

LONG CodeForCurl(CURLcode code) {
  switch (code) {
    case CURLE_OK:
      return 0;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
      return IC_ERR_BAD_ADDRESS;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return IC_ERR_NAME_NOT_RESOLVED;
    case CURLE_COULDNT_CONNECT:
      return IC_ERR_CANNOT_CONNECT;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_USE_SSL_FAILED:
      return IC_ERR_SECURE_CHANNEL;
    case CURLE_OPERATION_TIMEDOUT:
      return IC_ERR_TIMED_OUT;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_WEIRD_SERVER_REPLY:
      return IC_ERR_CONNECTION_LOST;
    case CURLE_READ_ERROR:
      return IC_ERR_CANNOT_READ_REQUEST;
    case CURLE_WRITE_ERROR:
      return IC_ERR_CANNOT_WRITE_REPLY;
    case CURLE_TOO_MANY_REDIRECTS:
      return IC_ERR_TOO_MANY_REDIRECTS;
    case CURLE_OUT_OF_MEMORY:
      return IC_ERR_OUT_OF_MEMORY;
    case CURLE_ABORTED_BY_CALLBACK:
      return IC_ERR_STOPPED;
    default:
      return IC_ERR_TRANSFER_FAILED;
  }
}

// Sets up the easy handle of `request`; false when curl refuses.
bool SetUp(Request& request) {
  Transfer& t = *request.transfer;
  CURL* e = t.easy;
  bool https = request.url.size() >= 8 &&
               Util::CompareStrings(request.url.substr(0, 8).c_str(), "https://", Util::kCaseInsensitive) == 0;
  bool ok = true;
  auto set = [&](CURLcode code) { ok = ok && code == CURLE_OK; };
  set(curl_easy_setopt(e, CURLOPT_URL, request.url.c_str()));
  set(curl_easy_setopt(e, CURLOPT_PRIVATE, &request));
  set(curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L));
  set(curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.errorText));
  set(curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https"));
  set(curl_easy_setopt(e, CURLOPT_HTTP_VERSION, request.http11 ? CURL_HTTP_VERSION_1_1 : CURL_HTTP_VERSION_1_0));
  set(curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L));
  set(curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L));
  set(curl_easy_setopt(e, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2)));
  // The extra file replaces only curl's bundle file; the system's folder of
  // trusted certificates stays in use.
  std::string ca = ExtraCaFile();
  if (!ca.empty()) set(curl_easy_setopt(e, CURLOPT_CAINFO, ca.c_str()));
  set(curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, 60L));
  if (request.timeoutSeconds > 0) set(curl_easy_setopt(e, CURLOPT_TIMEOUT, request.timeoutSeconds));
  set(curl_easy_setopt(e, CURLOPT_BUFFERSIZE, kBufferSize));
  set(curl_easy_setopt(e, CURLOPT_UPLOAD_BUFFERSIZE, kBufferSize));

  for (const std::string& line : request.headerLines) t.headers = curl_slist_append(t.headers, line.c_str());
  if (!request.contentType.empty()) {
    t.headers = curl_slist_append(t.headers, ("Content-Type: " + request.contentType).c_str());
  }
  // No waiting for an interim "100 Continue" before a large body.
  t.headers = curl_slist_append(t.headers, "Expect:");
  if (t.headers == nullptr) return false;
  set(curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headers));

  if (request.post) {
    set(curl_easy_setopt(e, CURLOPT_POST, 1L));
    if (request.kind == RequestKind::kSendFile) {
      t.toUpload = static_cast<DWORD>(request.requestSize);
      set(curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.requestSize)));
      set(curl_easy_setopt(e, CURLOPT_READFUNCTION, OnReadBody));
      set(curl_easy_setopt(e, CURLOPT_READDATA, &request));
    } else {
      t.toUpload = static_cast<DWORD>(request.dataLength);
      set(curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.dataLength)));
      set(curl_easy_setopt(e, CURLOPT_POSTFIELDS, request.data != nullptr ? request.data : ""));
    }
  } else {
    set(curl_easy_setopt(e, CURLOPT_HTTPGET, 1L));
  }
  if (request.kind == RequestKind::kGetFile) {
    set(curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L));
    set(curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L));
    // A secure address never redirects to a plain one.
    set(curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, https ? "https" : "http,https"));
  }
  set(curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, OnHeader));
  set(curl_easy_setopt(e, CURLOPT_HEADERDATA, &request));
  set(curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, OnBody));
  set(curl_easy_setopt(e, CURLOPT_WRITEDATA, &request));
  set(curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L));
  set(curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, OnProgress));
  set(curl_easy_setopt(e, CURLOPT_XFERINFODATA, &request));
  set(curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, OnConnected));
  set(curl_easy_setopt(e, CURLOPT_PREREQDATA, &request));
  set(curl_easy_setopt(e, CURLOPT_SOCKOPTFUNCTION, OnSocket));
  set(curl_easy_setopt(e, CURLOPT_SOCKOPTDATA, &request));
  return ok;
}

}  // namespace

Request::Request() = default;
Request::~Request() {
  DiscardFiles();
}

Library& Library::Get() {
  static Library library;
  return library;
}

Library::~Library() {
  if (!m_started) return;
  m_stopping = true;
  Wake();
  if (m_thread.joinable()) m_thread.join();
  if (m_multi != nullptr) curl_multi_cleanup(static_cast<CURLM*>(m_multi));
}

LONG Library::Start() {
  std::call_once(m_startOnce, [this] {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
      m_startError = IC_ERR_OUT_OF_MEMORY;
      LogFailure("Internet client: the HTTP library cannot be started.");
      return;
    }
    m_multi = curl_multi_init();
    if (m_multi == nullptr) {
      m_startError = IC_ERR_OUT_OF_MEMORY;
      LogFailure("Internet client: the HTTP library cannot be started.");
      return;
    }
    m_thread = std::thread([this] { Run(); });
    m_threadId = m_thread.get_id();
    m_started = true;
  });
  return m_startError;
}

void Library::Wake() {
  if (m_multi != nullptr) curl_multi_wakeup(static_cast<CURLM*>(m_multi));
}

void Library::QueueStart(Request* request) {
  m_toStart.push_back(request->id);
  m_queued.store(true);
  // A thread that is looking for work finds it; either it sees the flag
  // set above, or this sees that it stopped looking and wakes it.
  if (!m_spinning.load()) Wake();
}

void Library::QueueStop(Request* request) {
  m_toStop.push_back(request->id);
  m_queued.store(true);
  if (!m_spinning.load()) Wake();
}

bool Library::AwaitWorkBriefly() {
  constexpr auto kLook = std::chrono::microseconds(200);
  m_spinning.store(true);
  const auto until = std::chrono::steady_clock::now() + kLook;
  bool found = false;
  while (!(found = m_queued.load()) && !m_stopping.load() && std::chrono::steady_clock::now() < until) {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  }
  m_spinning.store(false);
  return found || m_queued.load();
}

void Library::Run() {
  CURLM* multi = static_cast<CURLM*>(m_multi);
  while (!m_stopping) {
    std::vector<std::uintptr_t> starts;
    std::vector<std::uintptr_t> stops;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_queued.store(false);
      starts.swap(m_toStart);
      stops.swap(m_toStop);
    }
    // Only this thread frees an initiated request, so a record looked up
    // stays valid until this thread completes it.  A start may complete its
    // request at once, so each id is looked up as it is handled.
    auto find = [this](std::uintptr_t id) -> Request* {
      std::lock_guard<std::mutex> lock(m_mutex);
      auto it = m_requests.find(id);
      return it == m_requests.end() ? nullptr : it->second.get();
    };
    for (std::uintptr_t id : starts) {
      if (Request* request = find(id)) StartTransfer(request);
    }
    for (std::uintptr_t id : stops) {
      Request* request = find(id);
      if (request != nullptr && request->state == RequestState::kRunning) StopTransfer(request, request->stopCode);
    }
    int running = 0;
    curl_multi_perform(multi, &running);
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
      if (message->msg != CURLMSG_DONE) continue;
      Request* request = nullptr;
      curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &request);
      if (request != nullptr) Complete(request, message->data.result);
    }
    if (m_running.empty() && !m_stopping && AwaitWorkBriefly()) continue;
    curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
  }
  AbandonAll();
}

void Library::StartTransfer(Request* request) {
  request->state = RequestState::kRunning;
  request->transfer = std::make_unique<Transfer>();
  if (request->stopCode != 0) {
    Complete(request, CURLE_ABORTED_BY_CALLBACK);
    return;
  }
  request->transfer->easy = curl_easy_init();
  if (request->transfer->easy == nullptr || !SetUp(*request)) {
    Complete(request, CURLE_OUT_OF_MEMORY);
    return;
  }
  if (!Report(*request, IC_PHASE_LOOKING_UP_NAME, true)) {
    Complete(request, CURLE_ABORTED_BY_CALLBACK);
    return;
  }
  if (curl_multi_add_handle(static_cast<CURLM*>(m_multi), request->transfer->easy) != CURLM_OK) {
    Complete(request, CURLE_OUT_OF_MEMORY);
    return;
  }
  m_running.push_back(request);
}

void Library::StopTransfer(Request* request, LONG code) {
  if (code == 0) return;
  Complete(request, CURLE_ABORTED_BY_CALLBACK);
}

void Library::Complete(Request* request, int curlCode) {
  Transfer& t = *request->transfer;
  auto running = std::find(m_running.begin(), m_running.end(), request);
  if (running != m_running.end()) {
    curl_multi_remove_handle(static_cast<CURLM*>(m_multi), t.easy);
    m_running.erase(running);
  }
  request->state = RequestState::kCompleting;

  long status = 0;
  LONG result = request->stopCode;
  // However the stop reached the transfer (the queue, a curl callback, the
  // caller's callback), the caller sees it cancelling before it completes.
  if (result != 0 && t.phase != IC_PHASE_CANCELLING) Report(*request, IC_PHASE_CANCELLING, true);
  if (result == 0) result = CodeForCurl(static_cast<CURLcode>(curlCode));
  if (result == 0) {
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
    bool success = status >= 200 && status < 300;
    if (request->kind == RequestKind::kGetFile) {
      if (!success && !t.sawErrorHeader) result = IC_ERR_HTTP_STATUS;
    } else if (status == 413) {
      result = IC_ERR_REQUEST_TOO_LARGE;
    }
  }
  if (result == 0 && request->replyFd < 0 && !OpenDownloadFile(*request)) result = IC_ERR_CANNOT_WRITE_REPLY;
  if (result == 0 && !FlushHeaders(*request)) result = IC_ERR_CANNOT_WRITE_REPLY;
  if (result == 0) Report(*request, -1, true);
  if (result != 0 && result != IC_ERR_STOPPED) {
    std::string text = "Internet client: the request to " + MaskUrl(request->url) + " failed";
    char description[256];
    ICGetErrorString(result, description, sizeof description);
    text += std::string(": ") + description;
    if (status != 0) text += " (HTTP status " + std::to_string(status) + ")";
    if (t.errorText[0] != 0) text += std::string(" (") + t.errorText + ")";
    LogFailure(text);
  }

  // A fetched file is whole on disk now; a test may stop the process here.
  if (result == 0 && request->kind == RequestKind::kGetFile) PassSeam(Seam::kDownloadCompleted);

  ICStatusBlock block{};
  block.errorCode = result;
  block.context = request->context;
  if (result == 0) {
    std::snprintf(block.done.replyFile, IC_STATUS_PATH_SIZE, "%s", request->replyPath.c_str());
    std::snprintf(block.done.replyHeadersFile, IC_STATUS_PATH_SIZE, "%s", request->headersPath.c_str());
    // The files are the caller's from now on; what was written is in them
    // already, so they are closed only after the caller has been told.
    request->replyPath.clear();
    request->headersPath.clear();
  } else {
    request->DiscardFiles();
  }
  request->callback(IC_EVENT_COMPLETE, &block);
  request->DiscardFiles();
  if (t.easy != nullptr) {
    curl_easy_cleanup(t.easy);
    t.easy = nullptr;
  }
  Forget(request);
}

void Library::Forget(Request* request) {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::uintptr_t id = request->id;
  auto session = m_sessions.find(request->session);
  if (session != m_sessions.end()) {
    session->second.requests.erase(id);
    if (session->second.closing && session->second.requests.empty()) {
      // A session closed from a callback, which did not wait, goes now.
      m_sessions.erase(session);
    }
  }
  m_requests.erase(id);
  m_forgotten.notify_all();
}

void Library::AbandonAll() {
  // The process is ending: running transfers stop without callbacks, as
  // their callers may be gone already.
  for (Request* request : m_running) {
    curl_multi_remove_handle(static_cast<CURLM*>(m_multi), request->transfer->easy);
  }
  m_running.clear();
}

}  // namespace korvex::standin::ic
