// A small HTTP(S) server on loopback for the internet client's tests, with
// certificates made by openssl for the test, and a helper that runs one
// request through the client and collects what its callback saw.
#pragma once

#include <httplib.h>

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/internetclientlib.h"
#include "tests/support/hostfixture.h"

namespace kxtest::ic {

// A self-signed certificate and its key, made in `folder` for `subjectAltName`
// (e.g. "DNS:localhost,IP:127.0.0.1").
struct TestCertificate {
  std::string cert;
  std::string key;
  static TestCertificate Make(const std::filesystem::path& folder, const std::string& name,
                              const std::string& subjectAltName);
};

// What a server handler saw of one request.
struct SeenRequest {
  std::string method;
  std::string path;
  std::string version;
  std::vector<std::pair<std::string, std::string>> headers;  // names as sent
  std::string body;
  std::string Header(const std::string& name) const;  // exact name; "" when absent
};

// A cpp-httplib server on an ephemeral loopback port, plain or TLS.
class LoopbackServer {
 public:
  explicit LoopbackServer(const TestCertificate* tls = nullptr);
  ~LoopbackServer();
  httplib::Server& server() { return *m_server; }
  std::string Url(const std::string& path) const;

  // Records a request (handlers call it first).
  void Record(const httplib::Request& request);
  std::vector<SeenRequest> Seen();

  // A gate that handlers wait on: they block in Wait until Open, and
  // WaitForWaiters lets a test see that n requests have arrived.
  void GateWait();
  void GateOpen();
  bool WaitForWaiters(int count);

  void Start();

 private:
  std::unique_ptr<httplib::Server> m_server;
  bool m_tls;
  int m_port = 0;
  std::thread m_thread;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<SeenRequest> m_seen;
  int m_waiters = 0;
  bool m_open = false;
};

// One request run through the internet client, and what its callback saw.
struct Outcome {
  LONG error = -1;
  std::string replyFile;
  std::string headersFile;
  std::vector<DWORD> phases;  // each phase as it changed
  DWORD lastUploaded = 0;
  DWORD lastDownloaded = 0;
  DWORD lastToUpload = 0;
  DWORD lastToDownload = 0;
  std::thread::id callbackThread;
  int completions = 0;
  LONG stopAfterPhase = -1;  // a progress call in this phase answers IC_ERR_STOPPED + 1
};

// Runs requests and waits for their completions.
class ClientRun {
 public:
  enum class Kind { kData, kFile, kGet };
  ClientRun();
  ~ClientRun();
  // Makes, sets up and initiates a request; returns the handle, or null
  // with `error` set (the outcome then is not waited for).
  HICREQUEST Start(Kind kind, const std::string& url, const std::string& payload, const std::string& folder,
                   const char* contentType, const char* headers, LONG* error = nullptr);
  // Waits (at most 20 s) for the completion of the request made by the n-th
  // Start; returns its outcome.
  Outcome& Wait(int index = 0);
  HICINET inet() const { return m_inet; }
  Outcome& outcome(int index) { return *m_outcomes[index]; }
  // Makes the next Start's callback answer a stop in `phase`.
  void StopInPhase(DWORD phase) { m_stopPhase = static_cast<LONG>(phase); }

 private:
  static LONG Callback(LONG event, ICStatusBlock* status);
  HICINET m_inet = nullptr;
  LONG m_stopPhase = -1;
  std::vector<std::unique_ptr<Outcome>> m_outcomes;
  std::deque<std::string> m_payloads;  // stable: the library keeps pointers into them
};

// The shared condition that callbacks signal.
std::mutex& OutcomeMutex();
std::condition_variable& OutcomeChanged();

std::string ReadFile(const std::string& path);

class InternetClientTest : public kxtest::HostTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The certificate of "localhost" and 127.0.0.1, made once per test.
  const TestCertificate& Cert();
  std::filesystem::path Folder(const std::string& name) const { return m_dataDir.path() / name; }

 private:
  std::unique_ptr<TestCertificate> m_cert;
};

}  // namespace kxtest::ic
