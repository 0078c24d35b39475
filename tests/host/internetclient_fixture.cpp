/*
 * Runs a cpp-httplib server on a background thread and drives requests through the internet
 * client, so that a test can compare what the server received with what the client's callback was
 * told. A LoopbackServer is given its handlers, then started, and only then hands out addresses
 * with the port it was bound to. ClientRun makes one Outcome for each started request and passes
 * its address as the callback's context. The callback fills it under a process-wide mutex, and
 * Wait sleeps on the matching condition until a completion is counted.
 */
#include "tests/host/internetclient_fixture.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "host/sim.h"

namespace kxtest::ic {

TestCertificate TestCertificate::Make(const std::filesystem::path& folder, const std::string& name,
                                      const std::string& subjectAltName) {
  TestCertificate made;
  made.cert = (folder / (name + "-cert.pem")).string();
  made.key = (folder / (name + "-key.pem")).string();
  // -nodes leaves the key unencrypted, so that the server can load it without a passphrase.
  std::string command =
      "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj "
      "/CN=localhost -addext subjectAltName=" +
      subjectAltName + " -keyout '" + made.key + "' -out '" + made.cert + "' >/dev/null 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return made;
}

std::string SeenRequest::Header(const std::string& name) const {
  // The comparison is case-sensitive, unlike HTTP's own rule, so a test can check the spelling the
  // client sent. Of repeated headers the first is returned.
  for (const auto& [key, value] : headers) {
    if (key == name) return value;
  }
  return "";
}

LoopbackServer::LoopbackServer(const TestCertificate* tls) : m_tls(tls != nullptr) {
  if (tls != nullptr) {
    m_server = std::make_unique<httplib::SSLServer>(tls->cert.c_str(), tls->key.c_str());
  } else {
    m_server = std::make_unique<httplib::Server>();
  }
  // One request per connection, so that stopping the server never waits
  // for a connection the client keeps for later.
  m_server->set_keep_alive_max_count(1);
}

void LoopbackServer::Start() {
  // Binding comes before the thread, so that Url has the real port once Start returns. A failed
  // bind leaves Start before there is a thread to join.
  m_port = m_server->bind_to_any_port("127.0.0.1");
  ASSERT_GT(m_port, 0);
  m_thread = std::thread([this] { m_server->listen_after_bind(); });
  // A stop before the server runs would be lost, and the destructor would
  // wait for it for ever.
  while (!m_server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

LoopbackServer::~LoopbackServer() {
  // A handler still blocked in GateWait would never finish, and the join below would wait for it,
  // so the gate opens first.
  GateOpen();
  m_server->stop();
  if (m_thread.joinable()) m_thread.join();
}

std::string LoopbackServer::Url(const std::string& path) const {
  return std::string(m_tls ? "https" : "http") + "://localhost:" + std::to_string(m_port) + path;
}

void LoopbackServer::Record(const httplib::Request& request) {
  SeenRequest seen;
  seen.method = request.method;
  seen.path = request.path;
  seen.version = request.version;
  for (const auto& [key, value] : request.headers) seen.headers.emplace_back(key, value);
  seen.body = request.body;
  std::lock_guard<std::mutex> lock(m_mutex);
  m_seen.push_back(std::move(seen));
}

std::vector<SeenRequest> LoopbackServer::Seen() {
  std::lock_guard<std::mutex> lock(m_mutex);
  // The copy lets the test read the list while handlers go on recording.
  return m_seen;
}

void LoopbackServer::GateWait() {
  std::unique_lock<std::mutex> lock(m_mutex);
  // The count never falls, so WaitForWaiters counts arrivals so far, also those that have already
  // passed the gate.
  ++m_waiters;
  m_changed.notify_all();
  m_changed.wait(lock, [this] { return m_open; });
}

void LoopbackServer::GateOpen() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_open = true;
  m_changed.notify_all();
}

bool LoopbackServer::WaitForWaiters(int count) {
  std::unique_lock<std::mutex> lock(m_mutex);
  return m_changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_waiters >= count; });
}

std::mutex& OutcomeMutex() {
  static std::mutex m;
  return m;
}

std::condition_variable& OutcomeChanged() {
  static std::condition_variable c;
  return c;
}

ClientRun::ClientRun() {
  EXPECT_EQ(ICInitialize(0), 0);
  LONG error = -1;
  m_inet = ICOpenInet(&error);
  EXPECT_EQ(error, 0);
  EXPECT_NE(m_inet, nullptr);
}

ClientRun::~ClientRun() {
  // Members are destroyed after this body, so the outcomes and payloads still exist while the
  // session closes.
  if (m_inet != nullptr) ICCloseInet(m_inet);
}

HICREQUEST ClientRun::Start(Kind kind, const std::string& url, const std::string& payload, const std::string& folder,
                            const char* contentType, const char* headers, LONG* errorOut) {
  m_outcomes.push_back(std::make_unique<Outcome>());
  // The unique_ptr keeps this address fixed when later Starts make the vector grow; the callback
  // holds it as its context.
  Outcome* outcome = m_outcomes.back().get();
  outcome->stopAfterPhase = m_stopPhase;
  // A requested stop applies to one Start only.
  m_stopPhase = -1;
  m_payloads.push_back(payload);
  const std::string& data = m_payloads.back();
  LONG error = -1;
  HICREQUEST request = nullptr;
  switch (kind) {
    case Kind::kData:
      request = ICSendDataRequest(&error, m_inet, url.c_str(), data.data(), static_cast<DWORD>(data.size()),
                                  folder.c_str(), &ClientRun::Callback, outcome);
      break;
    case Kind::kFile:
      request = ICSendFileRequest(&error, m_inet, url.c_str(), payload.c_str(), folder.c_str(), &ClientRun::Callback,
                                  outcome);
      break;
    case Kind::kGet:
      request = ICGetFileRequest(&error, m_inet, url.c_str(), folder.c_str(), &ClientRun::Callback, outcome);
      break;
  }
  if (errorOut != nullptr) *errorOut = error;
  // A refused request keeps its Outcome and so uses up an index: after one refused Start, the next
  // request is Wait(1).
  if (request == nullptr) return nullptr;
  EXPECT_EQ(ICSetHTTPInfo(request, 0, kind == Kind::kGet ? 0 : 1, contentType, headers, 1, -1), 0);
  EXPECT_EQ(ICSetSSLInfo(request, 2), 0);
  EXPECT_EQ(ICInitiate(m_inet, request, 0, nullptr), 0);
  return request;
}

Outcome& ClientRun::Wait(int index) {
  // After a timeout the outcome is still returned, with its error normally at the initial -1.
  Outcome& outcome = *m_outcomes.at(index);
  std::unique_lock<std::mutex> lock(OutcomeMutex());
  EXPECT_TRUE(OutcomeChanged().wait_for(lock, std::chrono::seconds(20), [&] { return outcome.completions > 0; }))
      << "no completion";
  return outcome;
}

LONG ClientRun::Callback(LONG event, ICStatusBlock* status) {
  Outcome& outcome = *static_cast<Outcome*>(status->context);
  std::lock_guard<std::mutex> lock(OutcomeMutex());
  outcome.callbackThread = std::this_thread::get_id();
  if (event == IC_EVENT_PROGRESS) {
    // Repeated calls in one phase are folded: uploading, uploading, downloading gives two entries.
    if (outcome.phases.empty() || outcome.phases.back() != status->progress.phase) {
      outcome.phases.push_back(status->progress.phase);
    }
    outcome.lastUploaded = status->progress.bytesUploaded;
    outcome.lastDownloaded = status->progress.bytesDownloaded;
    outcome.lastToUpload = status->progress.bytesToUpload;
    outcome.lastToDownload = status->progress.bytesToDownload;
    // The sign is tested first, because -1 means no stop and would become a huge phase number when
    // cast to DWORD.
    if (outcome.stopAfterPhase >= 0 && status->progress.phase == static_cast<DWORD>(outcome.stopAfterPhase)) {
      return IC_ERR_STOPPED + 1;
    }
    return 0;
  }
  outcome.error = status->errorCode;
  outcome.replyFile = status->done.replyFile;
  outcome.headersFile = status->done.replyHeadersFile;
  // Counted last and under the lock, so a waiter that sees the completion also sees the error and
  // file names.
  ++outcome.completions;
  OutcomeChanged().notify_all();
  return 0;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  // A missing file and an empty one both read as an empty string.
  s << in.rdbuf();
  return s.str();
}

void InternetClientTest::SetUp() {
  kxtest::HostTest::SetUp();
}

void InternetClientTest::TearDown() {
  korvex::sim::SetExtraCaFile("");
  kxtest::HostTest::TearDown();
}

const TestCertificate& InternetClientTest::Cert() {
  if (m_cert == nullptr) {
    m_cert = std::make_unique<TestCertificate>(
        TestCertificate::Make(m_dataDir.path(), "localhost", "DNS:localhost,IP:127.0.0.1"));
  }
  return *m_cert;
}

}  // namespace kxtest::ic
