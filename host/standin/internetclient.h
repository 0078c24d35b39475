// Insides of the internet client shared by its sources: the request record,
// the session and request tables, and the transfer thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "host/internetclientlib.h"
#include "host/standin/hoststate.h"

namespace korvex::standin::ic {

enum class RequestKind { kSendData, kSendFile, kGetFile };

// Where a request is in its life.  Only the transfer thread moves a request
// past kQueued.
enum class RequestState { kCreated, kQueued, kRunning, kCompleting };

struct Transfer;  // the transfer thread's part of a running request

// One request.  Set up by the caller's thread while kCreated; from
// ICInitiate on, only the transfer thread touches it, except `stopCode`.
struct Request {
  std::uintptr_t id = 0;
  std::uintptr_t session = 0;
  RequestKind kind = RequestKind::kSendData;
  std::string url;
  ICStatusCallback callback = nullptr;
  void* context = nullptr;

  const char* data = nullptr;  // kSendData: the caller's bytes
  std::uint64_t dataLength = 0;
  int requestFd = -1;  // kSendFile: the open file and its size
  std::uint64_t requestSize = 0;

  std::string folder;  // where the reply files go
  std::string replyPath;
  int replyFd = -1;  // kGetFile: opened when the first byte arrives
  std::string headersPath;
  int headersFd = -1;

  bool post = true;
  std::string contentType;
  std::vector<std::string> headerLines;
  bool http11 = true;
  long timeoutSeconds = -1;

  RequestState state = RequestState::kCreated;
  // Non-zero once the request is to stop: the code it then completes with.
  std::atomic<LONG> stopCode{0};

  std::unique_ptr<Transfer> transfer;

  Request();
  ~Request();
  // Closes the files and removes those made for the reply.
  void DiscardFiles();
};

struct Session {
  std::set<std::uintptr_t> requests;
  bool closing = false;
};

// The library's tables and its transfer thread; one per process.
class Library {
 public:
  static Library& Get();
  ~Library();

  // Starts the transfer thread once; returns 0 or an error code.
  LONG Start();
  bool Started() const { return m_started; }
  bool OnTransferThread() const { return std::this_thread::get_id() == m_threadId; }

  std::mutex& Mutex() { return m_mutex; }
  // All below need Mutex() held.
  std::uintptr_t NewId() { return m_nextId += 8; }
  std::map<std::uintptr_t, Session>& Sessions() { return m_sessions; }
  std::map<std::uintptr_t, std::unique_ptr<Request>>& Requests() { return m_requests; }
  Request* FindRequest(HICINET inet, HICREQUEST request);
  // Hands a request to the transfer thread to start, or to stop.
  void QueueStart(Request* request);
  void QueueStop(Request* request);
  // Waits until `session` holds no request.
  void WaitForSessionEmpty(std::unique_lock<std::mutex>& lock, std::uintptr_t session);

  // The transfer thread's side (transfer.cpp).
  void Run();
  void Wake();
  // Frees a request that has delivered its completion.
  void Forget(Request* request);

 private:
  Library() = default;
  void StartTransfer(Request* request);
  void StopTransfer(Request* request, LONG code);
  // With no transfer running: looks for a queued start or stop for a short
  // while before the thread sleeps (a caller making one request after
  // another initiates the next within moments, and needs no wake-up then).
  // True when one came.
  bool AwaitWorkBriefly();
  void Complete(Request* request, int curlCode);
  void AbandonAll();

  std::mutex m_mutex;
  std::condition_variable m_forgotten;
  std::map<std::uintptr_t, Session> m_sessions;
  std::map<std::uintptr_t, std::unique_ptr<Request>> m_requests;
  std::uintptr_t m_nextId = 0x10000;
  std::vector<std::uintptr_t> m_toStart;  // ids: a stop may come for a request already freed
  std::vector<std::uintptr_t> m_toStop;
  std::vector<Request*> m_running;  // transfer thread only

  std::once_flag m_startOnce;
  std::atomic<bool> m_started{false};
  LONG m_startError = 0;
  std::atomic<bool> m_stopping{false};
  std::atomic<bool> m_queued{false};    // a start or stop waits in the queues
  std::atomic<bool> m_spinning{false};  // the thread looks for work without sleeping
  void* m_multi = nullptr;              // the curl multi handle
  std::thread m_thread;
  std::thread::id m_threadId;
};

// The code a call of `kind` (one of the internet client's fault kinds) fails
// with when its fault switch is on.
void SetCallFaultCode(FaultKind kind, LONG code);
// Counts one call of `kind`: 0 when it is to go on, else the code it is to
// fail with (logged).
LONG CallFault(FaultKind kind, const char* call);

// Open sessions and requests, and closes of a session that was not open.
std::size_t OpenSessionCount();
std::size_t OpenRequestCount();
std::size_t BadSessionCloses();

// The file of extra trusted certificates set through the sim ("" for none).
void SetExtraCaFile(const std::string& path);
std::string ExtraCaFile();

// `url` with the values of credential parameters (ticket, apptoken, ...) and
// any user information replaced by "********", for the log.
std::string MaskUrl(const std::string& url);

// Logs a failure of the library.
void LogFailure(const std::string& text);

}  // namespace korvex::standin::ic
