// The calls of InternetClientLib: sessions, making and setting up requests,
// starting and stopping them, and the error texts.  The transfers themselves
// run on the library's thread (internetclient_transfer.cpp).
#include "host/standin/internetclient.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/internetclientlib.h"
#include "host/standin/log.h"
#include "host/utilitieslib.h"

namespace korvex::standin::ic {
namespace {

std::mutex g_caMutex;
std::string g_extraCaFile;

// The codes that calls fail with when the sim switches their faults on.
std::array<std::atomic<LONG>, static_cast<std::size_t>(FaultKind::kCount)> g_faultCodes{};
std::atomic<std::size_t> g_badSessionCloses{0};

bool StartsWithNoCase(const std::string& text, const char* prefix) {
  std::size_t n = std::strlen(prefix);
  return text.size() >= n && Util::CompareStrings(text.substr(0, n).c_str(), prefix, Util::kCaseInsensitive) == 0;
}

bool IsCredentialName(const std::string& name) {
  static const char* const kNames[] = {"ticket", "iamticket", "authid", "agentid", "apptoken", "password"};
  for (const char* n : kNames) {
    if (Util::CompareStrings(name.c_str(), n, Util::kCaseInsensitive) == 0) return true;
  }
  return false;
}

void SetError(LONG* error, LONG code) {
  if (error != nullptr) *error = code;
}

// Makes `folder` and any missing folder above it, private to the user.
bool MakeFolders(const std::string& folder) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  std::size_t slash = folder.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !MakeFolders(folder.substr(0, slash))) return false;
  return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

// Makes an empty file of a name no other caller gets, from `pattern` ending
// in "XXXXXX" followed by `suffix`.
int MakeUniqueFile(const std::string& folder, const char* stem, const char* suffix, std::string& path) {
  std::string pattern = folder + "/" + stem + "XXXXXX" + suffix;
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back(0);
  int fd = ::mkostemps(name.data(), static_cast<int>(std::strlen(suffix)), O_CLOEXEC);
  if (fd >= 0) path = name.data();
  return fd;
}

// Validates the common arguments of the three request calls and makes the
// request's record (not yet in the tables) with its reply files.
LONG MakeRequest(HICINET inet, RequestKind kind, const char* url, const char* folder, ICStatusCallback callback,
                 void* context, std::unique_ptr<Request>& out) {
  if (!Library::Get().Started()) return IC_ERR_NOT_INITIALIZED;
  if (inet == nullptr) return IC_ERR_INVALID_HANDLE;
  if (url == nullptr || folder == nullptr || *folder == 0 || callback == nullptr) return IC_ERR_INVALID_ARGUMENT;
  std::string address = url;
  if (!StartsWithNoCase(address, "http://") && !StartsWithNoCase(address, "https://")) {
    LogFailure("Internet client: not an http or https address: " + MaskUrl(address));
    return IC_ERR_BAD_ADDRESS;
  }
  auto request = std::make_unique<Request>();
  request->kind = kind;
  request->url = address;
  request->callback = callback;
  request->context = context;
  request->post = kind != RequestKind::kGetFile;
  request->folder = folder;
  while (request->folder.size() > 1 && request->folder.back() == '/') request->folder.pop_back();
  // The longest name this request may report must fit the status block.
  if (request->folder.size() + 1 + 32 >= IC_STATUS_PATH_SIZE) {
    LogFailure("Internet client: the reply folder's path is too long: " + request->folder);
    return IC_ERR_CANNOT_MAKE_FOLDER;
  }
  if (!MakeFolders(request->folder)) {
    LogFailure("Internet client: the reply folder cannot be made: " + request->folder + " (" + std::strerror(errno) +
               ")");
    return IC_ERR_CANNOT_MAKE_FOLDER;
  }
  request->headersFd = MakeUniqueFile(request->folder, "kxheaders-", ".hdr", request->headersPath);
  if (request->headersFd < 0) {
    LogFailure("Internet client: no reply file can be made in " + request->folder + " (" + std::strerror(errno) + ")");
    return IC_ERR_CANNOT_MAKE_FOLDER;
  }
  if (kind != RequestKind::kGetFile) {
    request->replyFd = MakeUniqueFile(request->folder, "kxreply-", ".dat", request->replyPath);
    if (request->replyFd < 0) {
      LogFailure("Internet client: no reply file can be made in " + request->folder + " (" + std::strerror(errno) +
                 ")");
      return IC_ERR_CANNOT_MAKE_FOLDER;
    }
  }
  out = std::move(request);
  return 0;
}

// Enters a made request into the tables; returns its handle, or null when
// the session is not open (any more).
HICREQUEST Register(LONG* error, HICINET inet, std::unique_ptr<Request> request) {
  Library& library = Library::Get();
  std::lock_guard<std::mutex> lock(library.Mutex());
  auto session = library.Sessions().find(reinterpret_cast<std::uintptr_t>(inet));
  if (session == library.Sessions().end() || session->second.closing) {
    SetError(error, IC_ERR_INVALID_HANDLE);
    return nullptr;
  }
  request->id = library.NewId();
  request->session = session->first;
  session->second.requests.insert(request->id);
  HICREQUEST handle = reinterpret_cast<HICREQUEST>(request->id);
  library.Requests().emplace(request->id, std::move(request));
  SetError(error, 0);
  return handle;
}

}  // namespace

void Request::DiscardFiles() {
  if (requestFd >= 0) ::close(requestFd);
  requestFd = -1;
  if (replyFd >= 0) ::close(replyFd);
  replyFd = -1;
  if (headersFd >= 0) ::close(headersFd);
  headersFd = -1;
  if (!replyPath.empty()) ::unlink(replyPath.c_str());
  replyPath.clear();
  if (!headersPath.empty()) ::unlink(headersPath.c_str());
  headersPath.clear();
}

Request* Library::FindRequest(HICINET inet, HICREQUEST request) {
  auto it = m_requests.find(reinterpret_cast<std::uintptr_t>(request));
  if (it == m_requests.end()) return nullptr;
  if (inet != nullptr && it->second->session != reinterpret_cast<std::uintptr_t>(inet)) return nullptr;
  return it->second.get();
}

void Library::WaitForSessionEmpty(std::unique_lock<std::mutex>& lock, std::uintptr_t session) {
  m_forgotten.wait(lock, [&] {
    auto it = m_sessions.find(session);
    return it == m_sessions.end() || it->second.requests.empty();
  });
}

void SetCallFaultCode(FaultKind kind, LONG code) {
  g_faultCodes[static_cast<std::size_t>(kind)] = code;
}

LONG CallFault(FaultKind kind, const char* call) {
  if (!ConsumeFault(kind)) return 0;
  LONG code = g_faultCodes[static_cast<std::size_t>(kind)];
  if (code == 0) code = IC_ERR_TRANSFER_FAILED;
  char text[96];
  std::snprintf(text, sizeof text, "Internet client: %s fails with 0x%08X (a fault switched on)", call,
                static_cast<unsigned>(code));
  LogFailure(text);
  return code;
}

std::size_t OpenSessionCount() {
  std::lock_guard<std::mutex> lock(Library::Get().Mutex());
  return Library::Get().Sessions().size();
}

std::size_t OpenRequestCount() {
  std::lock_guard<std::mutex> lock(Library::Get().Mutex());
  return Library::Get().Requests().size();
}

std::size_t BadSessionCloses() {
  return g_badSessionCloses;
}

void SetExtraCaFile(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_caMutex);
  g_extraCaFile = path;
}

std::string ExtraCaFile() {
  std::lock_guard<std::mutex> lock(g_caMutex);
  return g_extraCaFile;
}

std::string MaskUrl(const std::string& url) {
  static const char kMask[] = "********";
  std::string out = url;
  // User information before the host: "scheme://user:password@host".
  std::size_t scheme = out.find("://");
  if (scheme != std::string::npos) {
    std::size_t hostStart = scheme + 3;
    std::size_t hostEnd = out.find_first_of("/?#", hostStart);
    std::size_t at = out.rfind('@', hostEnd == std::string::npos ? out.size() : hostEnd);
    if (at != std::string::npos && at >= hostStart) out.replace(hostStart, at - hostStart, kMask);
  }
  std::size_t query = out.find('?');
  if (query == std::string::npos) return out;
  std::size_t pos = query + 1;
  while (pos <= out.size()) {
    std::size_t end = out.find_first_of("&#", pos);
    if (end == std::string::npos) end = out.size();
    std::size_t eq = out.find('=', pos);
    if (eq != std::string::npos && eq < end && IsCredentialName(out.substr(pos, eq - pos))) {
      out.replace(eq + 1, end - eq - 1, kMask);
      end = eq + 1 + (sizeof kMask - 1);
    }
    if (end >= out.size() || out[end] == '#') break;
    pos = end + 1;
  }
  return out;
}

void LogFailure(const std::string& text) {
  WriteLogEntry(Util::Ops::kLevelWarning, Util::Ops::kEventGeneral, __FILE__, __LINE__, __func__, __PRETTY_FUNCTION__,
                text.c_str());
}

}  // namespace korvex::standin::ic

using korvex::standin::FaultKind;
using korvex::standin::ic::CallFault;
using korvex::standin::ic::Library;
using korvex::standin::ic::Request;
using korvex::standin::ic::RequestKind;
using korvex::standin::ic::RequestState;

extern "C" {

LONG ICInitialize(DWORD flags) {
  if (flags != 0) return IC_ERR_INVALID_ARGUMENT;
  if (LONG fault = CallFault(FaultKind::kICInitialize, "ICInitialize")) return fault;
  return Library::Get().Start();
}

HICINET ICOpenInet(LONG* error) {
  Library& library = Library::Get();
  if (!library.Started()) {
    korvex::standin::ic::SetError(error, IC_ERR_NOT_INITIALIZED);
    return nullptr;
  }
  if (LONG fault = CallFault(FaultKind::kICOpenInet, "ICOpenInet")) {
    korvex::standin::ic::SetError(error, fault);
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(library.Mutex());
  std::uintptr_t id = library.NewId();
  library.Sessions().emplace(id, korvex::standin::ic::Session{});
  korvex::standin::ic::SetError(error, 0);
  return reinterpret_cast<HICINET>(id);
}

LONG ICCloseInet(HICINET inet) {
  Library& library = Library::Get();
  std::unique_lock<std::mutex> lock(library.Mutex());
  std::uintptr_t id = reinterpret_cast<std::uintptr_t>(inet);
  auto session = library.Sessions().find(id);
  if (session == library.Sessions().end() || session->second.closing) {
    ++korvex::standin::ic::g_badSessionCloses;
    korvex::standin::ic::LogFailure("ICCloseInet: the session is not open (closed twice, or never opened)");
    return IC_ERR_INVALID_HANDLE;
  }
  session->second.closing = true;
  std::set<std::uintptr_t> ids = session->second.requests;
  for (std::uintptr_t requestId : ids) {
    Request* request = library.FindRequest(inet, reinterpret_cast<HICREQUEST>(requestId));
    if (request == nullptr) continue;
    if (request->state == RequestState::kCreated) {
      session->second.requests.erase(requestId);
      library.Requests().erase(requestId);
    } else {
      LONG none = 0;
      request->stopCode.compare_exchange_strong(none, IC_ERR_STOPPED);
      library.QueueStop(request);
    }
  }
  if (!library.OnTransferThread()) library.WaitForSessionEmpty(lock, id);
  // On the transfer thread the session goes once its last request is gone.
  session = library.Sessions().find(id);
  if (session != library.Sessions().end() && session->second.requests.empty()) library.Sessions().erase(session);
  lock.unlock();
  // A close that fails as a fault asks still closes.
  return CallFault(FaultKind::kICCloseInet, "ICCloseInet");
}

BOOL ICNeedsInternetSetup() {
  return FALSE;
}

LONG ICRunInternetSetupEx(ICInternetSetup* setup, DWORD size) {
  if (setup == nullptr || size != sizeof(ICInternetSetup)) return IC_ERR_INVALID_ARGUMENT;
  return 0;
}

LONG ICConnect(HWND /*owner*/) {
  if (!Library::Get().Started()) return IC_ERR_NOT_INITIALIZED;
  return CallFault(FaultKind::kICConnect, "ICConnect");
}

LONG ICDisconnect(HWND /*owner*/) {
  if (!Library::Get().Started()) return IC_ERR_NOT_INITIALIZED;
  return CallFault(FaultKind::kICDisconnect, "ICDisconnect");
}

HICREQUEST ICSendDataRequest(LONG* error, HICINET inet, const char* url, const void* data, DWORD length,
                             const char* replyFolder, ICStatusCallback callback, void* context) {
  if (LONG fault = CallFault(FaultKind::kICSendRequest, "ICSendDataRequest")) {
    korvex::standin::ic::SetError(error, fault);
    return nullptr;
  }
  if (data == nullptr && length > 0) {
    korvex::standin::ic::SetError(error, IC_ERR_INVALID_ARGUMENT);
    return nullptr;
  }
  std::unique_ptr<Request> request;
  LONG code =
      korvex::standin::ic::MakeRequest(inet, RequestKind::kSendData, url, replyFolder, callback, context, request);
  if (code != 0) {
    korvex::standin::ic::SetError(error, code);
    return nullptr;
  }
  request->data = static_cast<const char*>(data);
  request->dataLength = length;
  return korvex::standin::ic::Register(error, inet, std::move(request));
}

HICREQUEST ICSendFileRequest(LONG* error, HICINET inet, const char* url, const char* requestFile,
                             const char* replyFolder, ICStatusCallback callback, void* context) {
  if (LONG fault = CallFault(FaultKind::kICSendRequest, "ICSendFileRequest")) {
    korvex::standin::ic::SetError(error, fault);
    return nullptr;
  }
  if (requestFile == nullptr || *requestFile == 0) {
    korvex::standin::ic::SetError(error, IC_ERR_INVALID_ARGUMENT);
    return nullptr;
  }
  std::unique_ptr<Request> request;
  LONG code =
      korvex::standin::ic::MakeRequest(inet, RequestKind::kSendFile, url, replyFolder, callback, context, request);
  if (code != 0) {
    korvex::standin::ic::SetError(error, code);
    return nullptr;
  }
  request->requestFd = ::open(requestFile, O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (request->requestFd < 0 || ::fstat(request->requestFd, &st) != 0 || !S_ISREG(st.st_mode)) {
    korvex::standin::ic::LogFailure(std::string("Internet client: the file to send cannot be read: ") + requestFile +
                                    " (" + std::strerror(errno) + ")");
    korvex::standin::ic::SetError(error, IC_ERR_CANNOT_READ_REQUEST);
    return nullptr;
  }
  request->requestSize = static_cast<std::uint64_t>(st.st_size);
  return korvex::standin::ic::Register(error, inet, std::move(request));
}

HICREQUEST ICGetFileRequest(LONG* error, HICINET inet, const char* url, const char* downloadFolder,
                            ICStatusCallback callback, void* context) {
  if (LONG fault = CallFault(FaultKind::kICSendRequest, "ICGetFileRequest")) {
    korvex::standin::ic::SetError(error, fault);
    return nullptr;
  }
  std::unique_ptr<Request> request;
  LONG code =
      korvex::standin::ic::MakeRequest(inet, RequestKind::kGetFile, url, downloadFolder, callback, context, request);
  if (code != 0) {
    korvex::standin::ic::SetError(error, code);
    return nullptr;
  }
  return korvex::standin::ic::Register(error, inet, std::move(request));
}

LONG ICSetHTTPInfo(HICREQUEST handle, DWORD flags, DWORD verb, const char* contentType, const char* headerLines,
                   DWORD httpVersion, LONG timeoutSeconds) {
  if (LONG fault = CallFault(FaultKind::kICSetHTTPInfo, "ICSetHTTPInfo")) return fault;
  if (flags != 0 || verb > 1 || httpVersion > 1 || timeoutSeconds < -1) return IC_ERR_INVALID_ARGUMENT;
  std::vector<std::string> lines;
  std::string text = headerLines ? headerLines : "";
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    pos = end + 1;
    if (line.empty()) continue;
    std::size_t colon = line.find(':');
    if (colon == std::string::npos || colon == 0 || line.find('\r') != std::string::npos) {
      return IC_ERR_INVALID_ARGUMENT;
    }
    lines.push_back(line);
  }
  std::string type = contentType ? contentType : "";
  while (!type.empty() && (type.back() == '\n' || type.back() == '\r')) type.pop_back();
  if (type.find_first_of("\r\n") != std::string::npos) return IC_ERR_INVALID_ARGUMENT;

  Library& library = Library::Get();
  std::lock_guard<std::mutex> lock(library.Mutex());
  Request* request = library.FindRequest(nullptr, handle);
  if (request == nullptr) return IC_ERR_INVALID_HANDLE;
  if (request->state != RequestState::kCreated) return IC_ERR_WRONG_STATE;
  if (verb == 0 && request->kind != RequestKind::kGetFile) return IC_ERR_INVALID_ARGUMENT;
  request->post = verb == 1;
  request->contentType = type;
  request->headerLines = std::move(lines);
  request->http11 = httpVersion == 1;
  request->timeoutSeconds = timeoutSeconds;
  return 0;
}

LONG ICSetSSLInfo(HICREQUEST handle, DWORD /*level*/) {
  if (LONG fault = CallFault(FaultKind::kICSetSSLInfo, "ICSetSSLInfo")) return fault;
  Library& library = Library::Get();
  std::lock_guard<std::mutex> lock(library.Mutex());
  Request* request = library.FindRequest(nullptr, handle);
  if (request == nullptr) return IC_ERR_INVALID_HANDLE;
  if (request->state != RequestState::kCreated) return IC_ERR_WRONG_STATE;
  // Every level gets TLS 1.2 or later with full verification.
  return 0;
}

LONG ICInitiate(HICINET inet, HICREQUEST handle, DWORD flags, void* reserved) {
  if (flags != 0 || reserved != nullptr) return IC_ERR_INVALID_ARGUMENT;
  if (LONG fault = CallFault(FaultKind::kICInitiate, "ICInitiate")) return fault;
  Library& library = Library::Get();
  std::lock_guard<std::mutex> lock(library.Mutex());
  Request* request = library.FindRequest(inet, handle);
  if (request == nullptr) return IC_ERR_INVALID_HANDLE;
  if (request->state != RequestState::kCreated) return IC_ERR_WRONG_STATE;
  request->state = RequestState::kQueued;
  library.QueueStart(request);
  return 0;
}

LONG ICCancel(HICINET inet, HICREQUEST handle) {
  Library& library = Library::Get();
  std::lock_guard<std::mutex> lock(library.Mutex());
  Request* request = library.FindRequest(inet, handle);
  if (request == nullptr) return IC_ERR_INVALID_HANDLE;
  LONG none = 0;
  request->stopCode.compare_exchange_strong(none, IC_ERR_STOPPED);
  // A request not yet initiated completes as stopped once it is.
  if (request->state != RequestState::kCreated) library.QueueStop(request);
  return 0;
}

void ICGetErrorString(LONG code, char* buffer, DWORD size) {
  if (buffer == nullptr || size == 0) return;
  const char* text = nullptr;
  switch (code) {
    case 0:
      text = "The operation completed successfully.";
      break;
    case IC_ERR_NOT_INITIALIZED:
      text = "The internet client has not been started.";
      break;
    case IC_ERR_STOPPED:
      text = "The transfer was stopped.";
      break;
    case IC_ERR_INVALID_HANDLE:
      text = "The internet session or request is not open.";
      break;
    case IC_ERR_INVALID_ARGUMENT:
      text = "The internet client was called with an invalid argument.";
      break;
    case IC_ERR_OUT_OF_MEMORY:
      text = "There was not enough memory to complete the transfer.";
      break;
    case IC_ERR_WRONG_STATE:
      text = "The request has already been started.";
      break;
    case IC_ERR_NAME_NOT_RESOLVED:
      text = "The server name could not be resolved.";
      break;
    case IC_ERR_CANNOT_MAKE_FOLDER:
      text = "The folder for the received files could not be created.";
      break;
    case IC_ERR_CANNOT_CONNECT:
      text = "A connection with the server could not be established.";
      break;
    case IC_ERR_SECURE_CHANNEL:
      text =
          "A secure connection with the server could not be established: its certificate is not trusted or does "
          "not match its name.";
      break;
    case IC_ERR_HTTP_STATUS:
      text = "The server could not deliver the requested file.";
      break;
    case IC_ERR_TIMED_OUT:
      text = "The operation timed out.";
      break;
    case IC_ERR_CONNECTION_LOST:
      text = "The connection with the server was terminated abnormally.";
      break;
    case IC_ERR_CANNOT_READ_REQUEST:
      text = "The file to send could not be read.";
      break;
    case IC_ERR_CANNOT_WRITE_REPLY:
      text = "The received data could not be written to disk.";
      break;
    case IC_ERR_BAD_ADDRESS:
      text = "The address is invalid or uses an unsupported protocol.";
      break;
    case IC_ERR_TOO_MANY_REDIRECTS:
      text = "The server redirected the request too many times.";
      break;
    case IC_ERR_REQUEST_TOO_LARGE:
      text = "The server refused the request because it is too large.";
      break;
    case IC_ERR_TRANSFER_FAILED:
      text = "The transfer failed.";
      break;
    default:
      break;
  }
  if (text != nullptr) {
    std::snprintf(buffer, size, "%s", text);
  } else {
    std::snprintf(buffer, size, "Unknown internet client error 0x%08X.", static_cast<unsigned>(code));
  }
}

}  // extern "C"
