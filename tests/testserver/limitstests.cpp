// What the test server takes from a client: bodies up to its size limit,
// and requests that arrive within its time limit.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "tests/support/testcert.h"
#include "tests/testserver/serviceclient.h"

namespace vtstest {
namespace {

using vaultrix::TestServerOptions;

constexpr std::uint64_t kLimit = 64 * 1024;

// An API_AddRecord body of exactly `size` bytes.
std::string AddRecordBody(const std::string& ticket, std::size_t size) {
  const std::string empty = Envelope({{"ticket", ticket}}, FieldElement("doc_name", ""));
  return Envelope({{"ticket", ticket}}, FieldElement("doc_name", std::string(size - empty.size(), 'n')));
}

std::string Head(const std::string& extra_lines) {
  return "POST /db/bdemo0001/(_dbid_documents) HTTP/1.1\r\nHost: 127.0.0.1\r\nVAULTRIX-ACTION: API_AddRecord\r\n"
         "Content-Type: application/xml\r\n" +
         extra_lines + "\r\n";
}

class LimitTest : public PlainServerTest {};

TEST_F(LimitTest, ABodyLargerThanTheLimitIsRefusedUnreadWithTheSizeError) {
  TestServerOptions options;
  options.max_request_body = kLimit;
  StartServer(options);
  const std::string ticket = m_server->IssueTicket("demo@example.com");
  Client client(m_server->BaseUrl(), {});

  // At the limit a body is taken.
  EXPECT_EQ(client.Post("/db/bdemo0001/(_dbid_documents)", "API_AddRecord", AddRecordBody(ticket, kLimit)).errcode, 0);

  // A client that sends the whole body before it reads gets the refusal
  // too: the server reads and drops the rest of the body.
  const std::string big = AddRecordBody(ticket, 4 * 1024 * 1024);
  Reply refused = client.Post("/db/bdemo0001/(_dbid_documents)", "API_AddRecord", big);
  ASSERT_TRUE(refused.transferred) << httplib::to_string(refused.error);
  EXPECT_EQ(refused.status, 413);
  EXPECT_EQ(refused.errcode, vaultrix::errc::kInvalidInput);
  EXPECT_EQ(refused.Text("errtext"), "Request too large");
  const vaultrix::ReceivedRequest request = m_server->Requests().back();
  EXPECT_EQ(request.body_size, big.size());
  EXPECT_TRUE(request.body.empty());

  // A client that waits for "100 Continue" gets the refusal instead.
  {
    RawConnection connection(m_server->Port());
    const std::string reply =
        connection.ExchangeHead(Head("Expect: 100-continue\r\nContent-Length: " + std::to_string(kLimit + 1) + "\r\n"));
    EXPECT_EQ(reply.rfind("HTTP/1.1 413", 0), 0u) << reply;
    EXPECT_NE(reply.find("Connection: close"), std::string::npos) << reply;
  }
  // A body of no announced length is refused once it grows past the limit.
  {
    RawConnection connection(m_server->Port());
    std::string chunked = Head("Transfer-Encoding: chunked\r\n");
    const std::string chunk(8 * 1024, 'c');
    for (int i = 0; i < 10; ++i) chunked += "2000\r\n" + chunk + "\r\n";
    chunked += "0\r\n\r\n";
    const std::string reply = connection.Exchange(chunked);
    EXPECT_EQ(reply.rfind("HTTP/1.1 413", 0), 0u) << reply.substr(0, 200);
    EXPECT_NE(reply.find("<errtext>Request too large</errtext>"), std::string::npos);
    EXPECT_TRUE(connection.ClosedByServer(5000));
  }
  EXPECT_EQ(m_server->Records("bdemo0001", vaultrix::Table::kDocuments).size(), 1u) << "only the first was added";
  EXPECT_EQ(client.Post("/db/main", "API_SignOut", Envelope({})).errcode, 0) << "the server goes on serving";
}

// Clients that send a request a byte at a time, each byte well within the
// read timeout, on more connections than the server has threads.
class SlowClients {
 public:
  SlowClients(int port, int count, const std::string& first_bytes) {
    for (int i = 0; i < count; ++i) {
      m_connections.push_back(std::make_unique<RawConnection>(port));
      m_connections.back()->Send(first_bytes);
    }
    m_thread = std::thread([this] {
      while (!m_stop) {
        for (auto& connection : m_connections) connection->Send("x");
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
      }
    });
  }
  ~SlowClients() {
    m_stop = true;
    m_thread.join();
  }
  int Count() const { return static_cast<int>(m_connections.size()); }
  // How many connections the server has closed.
  int Closed() {
    int closed = 0;
    for (auto& connection : m_connections) closed += connection->ClosedByServer(0) ? 1 : 0;
    return closed;
  }

 private:
  std::vector<std::unique_ptr<RawConnection>> m_connections;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

// The server answers others within about its time limit, and the slow
// clients lose their connections, however long they go on.
void ExpectAnsweredDespite(vaultrix::TestServer& server, std::vector<SlowClients*> slow,
                           const std::filesystem::path& ca) {
  const auto start = std::chrono::steady_clock::now();
  Client client(server.BaseUrl(), ca);
  Reply reply = client.Post("/db/main", "API_SignOut", Envelope({}));
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(reply.errcode, 0) << httplib::to_string(reply.error);
  EXPECT_LT(waited, std::chrono::seconds(5)) << "the slow clients held every thread";
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  for (SlowClients* clients : slow) EXPECT_EQ(clients->Closed(), clients->Count());
}

TEST_F(LimitTest, SlowRequestHeadsAndBodiesLoseTheirConnection) {
  TestServerOptions options;
  options.threads = 4;
  options.request_time_limit = std::chrono::milliseconds(1000);
  StartServer(options);
  SlowClients heads(m_server->Port(), 3, "POST /db/main HTTP/1.1\r\nX-Slow: ");
  SlowClients bodies(m_server->Port(), 3, Head("Content-Length: 100000\r\n"));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ExpectAnsweredDespite(*m_server, {&heads, &bodies}, {});
}

TEST_F(LimitTest, SlowTlsHandshakesLoseTheirConnection) {
  kxtest::TestCertificate cert;
  std::string error;
  ASSERT_TRUE(kxtest::MakeTestCertificate(m_dir.path(), &cert, &error)) << error;
  TestServerOptions options;
  options.cert_file = cert.cert_file.string();
  options.key_file = cert.key_file.string();
  options.threads = 4;
  options.request_time_limit = std::chrono::milliseconds(1000);
  StartServer(options);
  // The start of a TLS record that announces a ClientHello of 512 bytes.
  SlowClients handshakes(m_server->Port(), 6, std::string("\x16\x03\x01\x02\x00", 5));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ExpectAnsweredDespite(*m_server, {&handshakes}, cert.cert_file);
}

}  // namespace
}  // namespace vtstest
