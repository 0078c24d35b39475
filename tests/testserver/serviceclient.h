// A small client of the test service for its own tests: requests in the form
// the module sends them, over cpp-httplib, and the replies read with pugixml.
#pragma once

#include <httplib.h>

#include <filesystem>
#include <map>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/testserverfixture.h"

namespace vtstest {

// One reply as the client saw it.
struct Reply {
  bool transferred = false;  // a whole HTTP reply arrived
  httplib::Error error = httplib::Error::Success;
  int status = 0;
  std::string body;
  httplib::Headers headers;
  std::shared_ptr<pugi::xml_document> doc;  // null when the body is not XML
  int errcode = -1;                         // -1: no errcode element

  // The text of the first element of that name anywhere, or "".
  std::string Text(const char* name) const;
  // The rows of a structured query reply: field id to the field's own text
  // (for the document column, its file name), plus the url and size of the
  // document column under the ids -6 and -7, and the update id under 0.
  std::vector<std::map<int, std::string>> Rows() const;
  // The record ids (field 3) of the rows, in order.
  std::vector<std::string> Rids() const;
};

// A request body: the envelope with these elements, values escaped as XML
// text, each on its own line as the module writes them.
std::string Envelope(const std::vector<std::pair<std::string, std::string>>& elements, const std::string& raw = {});

// A field element <field name="...">value</field>.
std::string FieldElement(const std::string& name, const std::string& value);

// The multipart body of a new record as the module builds it; `xml` is the
// request text (ending in CR LF).
std::string MultipartBody(const std::string& boundary, const std::string& xml, const std::string& file_name,
                          const std::string& bytes);

class Client {
 public:
  // For "https://..." addresses `ca_file` is the only certificate trusted.
  Client(const std::string& base_url, const std::filesystem::path& ca_file);

  // POST with the action header line (none when `action` is empty).
  Reply Post(const std::string& target, const std::string& action, const std::string& body,
             const std::string& content_type = "application/xml");
  Reply Get(const std::string& target);

 private:
  Reply Read(const httplib::Result& result);
  httplib::Client m_client;
};

// Reads a whole file; "" when it cannot.
std::string ReadFile(const std::filesystem::path& path);

// A plain TCP connection to the server that sends bytes as given (also
// slowly, also over a TLS server, where they are not TLS).
class RawConnection {
 public:
  explicit RawConnection(int port);
  ~RawConnection();
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool connected() const { return m_connected; }
  // Sends the bytes; false when the connection is gone.
  bool Send(const std::string& bytes);
  // Sends the head of a request that waits for "100 Continue" and returns
  // the interim (or final) reply's head.
  std::string ExchangeHead(const std::string& head);
  // Sends the bytes and reads one reply with a Content-Length; "" on failure.
  std::string Exchange(const std::string& request);
  // Reads one reply with a Content-Length.
  std::string ReadReply();
  // Whether the server has closed the connection (waits at most `wait_ms`).
  bool ClosedByServer(int wait_ms);

 private:
  int m_fd = -1;
  bool m_connected = false;
};

// A plain HTTP test server of the test's own options, with the demo user
// "demo@example.com" (password "pw-of-demo") and the store "bdemo0001".
class PlainServerTest : public ::testing::Test {
 protected:
  void StartServer(vaultrix::TestServerOptions options = {});
  void TearDown() override;

  kxtest::TempDir m_dir;
  std::unique_ptr<vaultrix::TestServer> m_server;
};

// A test against the fixture's TLS server with a client that trusts it and
// the addresses of the demo store.
class ServiceTest : public kxtest::TestServerTest {
 protected:
  void SetUp() override {
    kxtest::TestServerTest::SetUp();
    m_client = std::make_unique<Client>(Server().BaseUrl(), CaFile());
  }

  Client& client() { return *m_client; }
  static std::string TablePath() { return std::string("/db/") + kDemoDbid + "/(_dbid_documents)"; }
  static std::string InvitationsPath() { return std::string("/db/") + kDemoDbid + "/(_dbid_invitations)"; }
  static std::string StorePath() { return std::string("/db/") + kDemoDbid; }
  static std::string FilePath() { return std::string("/file/") + kDemoDbid + "/(_dbid_documents)"; }

  // An API_DoQuery on the demo documents table with these elements after the ticket.
  Reply Query(const std::string& ticket, const std::vector<std::pair<std::string, std::string>>& elements) {
    std::vector<std::pair<std::string, std::string>> all = {{"ticket", ticket}, {"apptoken", "token"}};
    all.insert(all.end(), elements.begin(), elements.end());
    return client().Post(TablePath(), "API_DoQuery", Envelope(all, "  <fmt>structured</fmt>\r\n"));
  }

 private:
  std::unique_ptr<Client> m_client;
};

}  // namespace vtstest
