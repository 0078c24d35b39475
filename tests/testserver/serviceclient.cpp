/*
 * Builds the XML and multipart bodies the tests send, posts them and turns each answer into a
 * Reply that can be searched by element name or read as rows. Envelope and FieldElement make the
 * request text, Client sends it, and Client::Read fills the Reply, whose methods then work on the
 * parsed document it holds. RawConnection goes beneath HTTP to a bare socket, for tests that
 * control the exact bytes and watch when the server closes. PlainServerTest starts a server with
 * options chosen by the test, which must call StartServer before using it.
 */
#include "tests/testserver/serviceclient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <functional>
#include <sstream>

namespace vtstest {

namespace {

// Replaces the five characters XML predefines entities for, so the result fits both element text
// and the quoted attribute in FieldElement. It makes one pass over the input, so the ampersand of
// an entity just written is not escaped again. Other bytes, UTF-8 included, pass unchanged.
std::string Escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace

// A body that is not XML, a missing element and an empty element all give "", so a test that must
// tell them apart looks at doc or errcode as well.
std::string Reply::Text(const char* name) const {
  if (!doc) return std::string();
  pugi::xml_node node = doc->find_node([&](pugi::xml_node n) { return std::string(n.name()) == name; });
  return node.text().get();
}

std::vector<std::map<int, std::string>> Reply::Rows() const {
  std::vector<std::map<int, std::string>> rows;
  if (!doc) return rows;
  pugi::xml_node records = doc->find_node([](pugi::xml_node n) { return std::string(n.name()) == "records"; });
  for (pugi::xml_node record : records.children("record")) {
    std::map<int, std::string> row;
    for (pugi::xml_node column : record.children()) {
      if (std::string(column.name()) == "update_id") {
        row[0] = column.text().get();
        continue;
      }
      const int id = column.attribute("id").as_int();
      for (pugi::xml_node part : column.children()) {
        // Takes just the text directly inside the column, leaving out the url and size elements
        // nested in the document column. A column without text gets no entry, so at() on it throws
        // while [] gives "".
        if (part.type() == pugi::node_pcdata) row[id] += part.value();
      }
      // The negative keys keep these two values apart from the field ids.
      if (column.child("url")) row[-6] = column.child("url").text().get();
      if (column.child("size")) row[-7] = column.child("size").text().get();
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// Needs field 3 in the clist of the query; without it each row yields an empty id.
std::vector<std::string> Reply::Rids() const {
  std::vector<std::string> rids;
  for (auto& row : Rows()) rids.push_back(row[3]);
  return rids;
}

// The raw text is appended last and unescaped, and has to bring its own line ends. Element names
// are not escaped either.
std::string Envelope(const std::vector<std::pair<std::string, std::string>>& elements, const std::string& raw) {
  std::string body = "<vrxapi>\r\n  <encoding>UTF-8</encoding>\r\n";
  for (const auto& [name, value] : elements) body += "  <" + name + ">" + Escape(value) + "</" + name + ">\r\n";
  body += raw;
  body += "</vrxapi>\r\n";
  return body;
}

std::string FieldElement(const std::string& name, const std::string& value) {
  return "  <field name=\"" + Escape(name) + "\">" + Escape(value) + "</field>\r\n";
}

std::string MultipartBody(const std::string& boundary, const std::string& xml, const std::string& file_name,
                          const std::string& bytes) {
  std::string body = "--" + boundary + "\r\n";
  body += "Content-Disposition: form-data; name=\"vrxapi\"\r\n";
  body += "Content-Type: application/xml\r\n\r\n";
  body += xml;
  body += "--" + boundary + "\r\n";
  body += "Content-Disposition: form-data; name=\"filename\"; filename=\"" + file_name + "\"\r\n";
  body += "Content-Type: application/octet-stream\r\n\r\n";
  body += bytes;
  // The line end before the closing boundary belongs to the delimiter, so the file's bytes arrive
  // without an addition.
  body += "\r\n--" + boundary + "--\r\n";
  return body;
}

// Without a CA file the library's default certificates apply; verification stays on in both cases.
// The read timeout of 20 seconds keeps a silent server from hanging the test run.
Client::Client(const std::string& base_url, const std::filesystem::path& ca_file) : m_client(base_url) {
  if (!ca_file.empty()) m_client.set_ca_cert_path(ca_file.string().c_str());
  m_client.enable_server_certificate_verification(true);
  m_client.set_read_timeout(20, 0);
}

Reply Client::Post(const std::string& target, const std::string& action, const std::string& body,
                   const std::string& content_type) {
  httplib::Headers headers;
  if (!action.empty()) headers.emplace("VAULTRIX-ACTION", action);
  return Read(m_client.Post(target.c_str(), headers, body, content_type.c_str()));
}

Reply Client::Get(const std::string& target) {
  return Read(m_client.Get(target.c_str()));
}

Reply Client::Read(const httplib::Result& result) {
  Reply reply;
  reply.error = result.error();
  // When nothing came back the Reply keeps its defaults: status 0, no document and errcode -1,
  // with the cause in error.
  if (!result) return reply;
  reply.transferred = true;
  reply.status = result->status;
  reply.body = result->body;
  reply.headers = result->headers;
  auto doc = std::make_shared<pugi::xml_document>();
  // load_buffer parses its own copy, so the document stays valid when the Reply and its body are
  // moved. The document is kept only if the whole parse succeeds.
  if (doc->load_buffer(reply.body.data(), reply.body.size())) {
    reply.doc = doc;
    pugi::xml_node code = doc->find_node([](pugi::xml_node n) { return std::string(n.name()) == "errcode"; });
    if (code) reply.errcode = code.text().as_int(-1);
  }
  return reply;
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Connects to the loopback address. m_connected records the outcome of this call alone and stays
// true if the server closes later; ClosedByServer answers that question.
RawConnection::RawConnection(int port) {
  m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  m_connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

RawConnection::~RawConnection() {
  ::close(m_fd);
}

// Loops because send may take just part of the bytes.
bool RawConnection::Send(const std::string& bytes) {
  std::size_t done = 0;
  while (m_connected && done < bytes.size()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise SIGPIPE
    // would end the test program.
    const ssize_t n = ::send(m_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return m_connected;
}

// Reads one byte at a time so that nothing beyond the blank line is taken from the socket. The
// final reply after an interim one is then still there for ReadReply.
std::string RawConnection::ExchangeHead(const std::string& head) {
  if (!Send(head)) return std::string();
  std::string reply;
  char c;
  while (reply.find("\r\n\r\n") == std::string::npos && ::recv(m_fd, &c, 1, 0) == 1) reply += c;
  return reply;
}

std::string RawConnection::Exchange(const std::string& request) {
  return Send(request) ? ReadReply() : std::string();
}

// Reads until the head and the announced body are complete. With the blank line at offset 60 and a
// length of 5, that is 60 + 4 + 5 = 69 bytes. Without the header the length counts as 0. If the
// connection ends early, what has arrived is returned.
std::string RawConnection::ReadReply() {
  std::string reply;
  char buffer[4096];
  while (true) {
    const std::size_t head_end = reply.find("\r\n\r\n");
    if (head_end != std::string::npos) {
      const std::size_t at = reply.find("Content-Length: ");
      const std::size_t length = at == std::string::npos ? 0 : std::stoul(reply.substr(at + 16));
      if (reply.size() >= head_end + 4 + length) return reply;
    }
    const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
    if (n <= 0) return reply;
    reply.append(buffer, static_cast<std::size_t>(n));
  }
}

// The wait covers the first event only: if data is there but the close has not followed, the
// answer is false at once. Unread replies are discarded on the way. An error other than "no data
// yet", such as a reset, counts as closed.
bool RawConnection::ClosedByServer(int wait_ms) {
  pollfd fd{m_fd, POLLIN, 0};
  if (::poll(&fd, 1, wait_ms) <= 0) return false;
  char buffer[4096];
  while (true) {  // past any reply the server sent before it closed
    const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n == 0) return true;
    if (n < 0) return errno != EAGAIN && errno != EWOULDBLOCK;
  }
}

void PlainServerTest::StartServer(vaultrix::TestServerOptions options) {
  m_server = std::make_unique<vaultrix::TestServer>(options);
  std::string error;
  // A failed start returns here, before the user and store are added.
  ASSERT_TRUE(m_server->Start(&error)) << error;
  m_server->AddUser("demo@example.com", "pw-of-demo", {"Administrator"});
  m_server->AddStore("Korvex Attached Documents", "bdemo0001");
  m_server->GrantStore("demo@example.com", "bdemo0001");
}

void PlainServerTest::TearDown() {
  // The pointer is null in a test that never called StartServer.
  if (m_server) m_server->Stop();
}

}  // namespace vtstest
