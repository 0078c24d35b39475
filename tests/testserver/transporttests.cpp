// What the test server keeps of the requests it receives, its TLS and its
// journal.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "tests/testserver/serviceclient.h"

namespace vtstest {
namespace {

using vaultrix::Table;
using vaultrix::TestServer;
using vaultrix::TestServerOptions;

// Checks what a server keeps of its traffic, in memory through Requests() and in an optional
// journal file, and how it behaves as a listener with and without TLS. The two records differ in
// what they hide: both mask passwords, but tickets and application tokens are masked only in the
// journal. PlainServerTest tests start a server with the options they need, while TlsTest uses the
// HTTPS server that ServiceTest provides. Requests go out over a raw connection where the exact
// bytes matter, and through a client elsewhere.
TEST_F(PlainServerTest, KeepsHeaderLinesInOrderWithTheirCaseAndMasksPasswords) {
  StartServer();
  const std::string body = "<vrxapi><username>demo@example.com</username><password>pw-of-demo</password></vrxapi>";
  // Written out by hand because a client library could add, reorder or recase header lines. The
  // names are not in alphabetical order, one value has two spaces inside, and the query repeats
  // "a", so sorting, trimming or merging would show.
  const std::string first =
      "POST /db/main?a=API_SignOut&b=x%20y&a=other HTTP/1.1\r\n"
      "Host: 127.0.0.1\r\n"
      "zeta-Last: 1\r\n"
      "VAULTRIX-ACTION: API_Authenticate\r\n"
      "Alpha: two  words\r\n"
      "Content-Type: application/xml\r\n"
      "Content-Length: " +
      std::to_string(body.size()) + "\r\n\r\n" + body;
  const std::string second =
      "POST /db/main HTTP/1.1\r\nHost: 127.0.0.1\r\nVAULTRIX-ACTION: API_SignOut\r\n"
      "Content-Length: 0\r\n\r\n";
  // Both requests use this one connection, so anything left over from the first would turn up in
  // the record of the second.
  RawConnection connection(m_server->Port());
  const std::string reply = connection.Exchange(first);
  EXPECT_NE(reply.find("<errcode>0</errcode>"), std::string::npos) << reply;
  EXPECT_NE(connection.Exchange(second).find("API_SignOut"), std::string::npos);

  std::vector<vaultrix::ReceivedRequest> requests = m_server->Requests();
  ASSERT_EQ(requests.size(), 2u);
  const vaultrix::ReceivedRequest& r = requests[0];
  std::vector<std::pair<std::string, std::string>> lines;
  for (const auto& line : r.headers) lines.emplace_back(line.name, line.value);
  EXPECT_EQ(lines, (std::vector<std::pair<std::string, std::string>>{{"Host", "127.0.0.1"},
                                                                     {"zeta-Last", "1"},
                                                                     {"VAULTRIX-ACTION", "API_Authenticate"},
                                                                     {"Alpha", "two  words"},
                                                                     {"Content-Type", "application/xml"},
                                                                     {"Content-Length", std::to_string(body.size())}}));
  EXPECT_EQ(r.action, "API_Authenticate");  // the header line wins over the "a" parameter
  // The parameters are URL-decoded but keep their order, and the repeated name keeps both of its
  // values.
  EXPECT_EQ(r.params,
            (std::vector<std::pair<std::string, std::string>>{{"a", "API_SignOut"}, {"b", "x y"}, {"a", "other"}}));
  // Looking up a header ignores case, although the stored line keeps the case it was sent in.
  EXPECT_EQ(r.Header("vaultrix-action"), "API_Authenticate");
  EXPECT_EQ(r.Param("b"), "x y");
  EXPECT_EQ(r.path, "/db/main");
  EXPECT_FALSE(r.tls);
  // The sign-in above succeeded, so the server compared the real password and masked only the copy
  // it keeps.
  EXPECT_EQ(r.body.find("pw-of-demo"), std::string::npos);
  EXPECT_NE(r.body.find("<password>********</password>"), std::string::npos);
  EXPECT_NE(r.body.find("<username>demo@example.com</username>"), std::string::npos);

  // The second request on the same connection has its own header lines only.
  EXPECT_EQ(requests[1].headers.size(), 3u);
  EXPECT_EQ(requests[1].action, "API_SignOut");
}

// The client sends the head alone, waits for the interim 100 reply and only then sends the
// 200000-character description. The server must read on to the announced length and not take the
// head for a complete request.
TEST_F(PlainServerTest, BodyAfterHundredContinueIsReadWhole) {
  StartServer();
  const std::string ticket = m_server->IssueTicket("demo@example.com");
  const std::string body =
      Envelope({{"ticket", ticket}},
               FieldElement("doc_name", "Big") + FieldElement("doc_description1", std::string(200000, 'd')));
  const std::string head =
      "POST /db/bdemo0001/(_dbid_documents) HTTP/1.1\r\nHost: 127.0.0.1\r\n"
      "VAULTRIX-ACTION: API_AddRecord\r\nExpect: 100-continue\r\n"
      "Content-Length: " +
      std::to_string(body.size()) + "\r\n\r\n";
  RawConnection connection(m_server->Port());
  EXPECT_NE(connection.ExchangeHead(head).find("100 Continue"), std::string::npos);
  EXPECT_NE(connection.Exchange(body).find("<errcode>0</errcode>"), std::string::npos);
  const vaultrix::ReceivedRequest request = m_server->Requests().at(0);
  EXPECT_EQ(request.Header("Expect"), "100-continue");
  // Host, VAULTRIX-ACTION, Expect and Content-Length.
  EXPECT_EQ(request.headers.size(), 4u);
  // The body holds a ticket but no password, so the kept copy equals what was sent, byte for byte.
  EXPECT_EQ(request.body, body);
  EXPECT_EQ(m_server->Records("bdemo0001", Table::kDocuments).at(0).fields.at(9).size(), 200000u);
}

TEST_F(PlainServerTest, ServesPlainHttpWhenNoCertificateIsGiven) {
  StartServer();
  // Searching backwards from position 0 can match only at the start, which makes this a test for
  // the prefix.
  EXPECT_EQ(m_server->BaseUrl().rfind("http://127.0.0.1:", 0), 0u);
  Client client(m_server->BaseUrl(), {});
  EXPECT_EQ(client.Post("/db/main", "API_SignOut", Envelope({})).errcode, 0);
}

TEST_F(PlainServerTest, StartFailsClearlyForABadCertificateOrPort) {
  std::ofstream(m_dir.path() / "cert.pem") << "not a certificate";
  TestServerOptions options;
  options.cert_file = (m_dir.path() / "cert.pem").string();
  // The same unusable file serves as certificate and key; the message must speak of the
  // certificate.
  options.key_file = (m_dir.path() / "cert.pem").string();
  TestServer broken(options);
  std::string error;
  EXPECT_FALSE(broken.Start(&error));
  EXPECT_NE(error.find("certificate"), std::string::npos) << error;

  StartServer();
  TestServerOptions taken;
  // The port is held by the server just started, so a second one cannot bind it.
  taken.port = m_server->Port();
  TestServer second(taken);
  EXPECT_FALSE(second.Start(&error));
  // The string still held the message of the first failure. Finding the port number in it shows
  // that the second start replaced it.
  EXPECT_NE(error.find(std::to_string(taken.port)), std::string::npos) << error;
}

TEST_F(PlainServerTest, JournalMasksEverySecret) {
  TestServerOptions options;
  options.journal_file = (m_dir.path() / "journal.log").string();
  StartServer(options);
  Client client(m_server->BaseUrl(), {});
  // Signs in over the wire instead of calling IssueTicket, so that the password and the reply's
  // ticket both pass by the journal.
  const std::string ticket = client
                                 .Post("/db/main", "API_Authenticate",
                                       Envelope({{"username", "demo@example.com"}, {"password", "pw-of-demo"}}))
                                 .Text("ticket");
  ASSERT_FALSE(ticket.empty());
  const std::string app_token = "apptoken0123456789abcdefgh";
  // The file travels inside the XML as base64 here. The journal shows its length instead, 24
  // characters.
  client.Post("/db/bdemo0001/(_dbid_documents)", "API_AddRecord",
              Envelope({{"ticket", ticket}, {"apptoken", app_token}},
                       "  <field name=\"document\" filename=\"a.txt\">c2VjcmV0IGZpbGUgYnl0ZXM=</field>\r\n"));
  const std::string boundary = "b0undary";
  // The same secrets again in other places: token and ticket in the query, the ticket in the
  // envelope part, and the file as raw bytes in a multipart body.
  client.Post("/file/bdemo0001/(_dbid_documents)?fid=6&apptoken=" + app_token + "&ticket=" + ticket, "",
              MultipartBody(boundary, Envelope({{"ticket", ticket}}), "b.bin", "raw upload bytes"),
              "multipart/form-data; boundary=" + boundary);
  // A bare httplib client, because this request needs a Cookie header of its own.
  httplib::Client cookies(m_server->BaseUrl());
  cookies.Get("/db/main?a=API_SignOut&iamticket=cookie-ticket-value", {{"Cookie", "kxn.ticket=cookie-value-1"}});

  const std::string journal = ReadFile(options.journal_file);
  for (const std::string& secret :
       {std::string("pw-of-demo"), ticket, app_token, std::string("c2VjcmV0IGZpbGUgYnl0ZXM="),
        std::string("raw upload bytes"), std::string("cookie-value-1"), std::string("cookie-ticket-value")}) {
    EXPECT_EQ(journal.find(secret), std::string::npos) << secret << " in\n" << journal;
  }
  // The journal must remain useful: the action, the user name and the name and size of the upload
  // can still be read, with only the secrets replaced.
  EXPECT_NE(journal.find("VAULTRIX-ACTION: API_Authenticate"), std::string::npos);
  EXPECT_NE(journal.find("<username>demo@example.com</username>"), std::string::npos);
  EXPECT_NE(journal.find("[24 characters of base64]"), std::string::npos);
  EXPECT_NE(journal.find("file \"b.bin\": 16 bytes"), std::string::npos);
  EXPECT_NE(journal.find("ticket=********"), std::string::npos);

  struct stat info {};
  ASSERT_EQ(::stat(options.journal_file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // What the server keeps in memory masks the password only.
  std::vector<vaultrix::ReceivedRequest> requests = m_server->Requests();
  EXPECT_EQ(requests[0].body.find("pw-of-demo"), std::string::npos);
  // Requests are kept in the order they arrived: 0 is the sign-in and 1 the record with its inline
  // file. Its ticket can still be read here, unlike in the journal.
  EXPECT_NE(requests[1].body.find(ticket), std::string::npos);
}

// Secrets are found as an XML reader finds the elements, whatever the
// markup around them looks like.
TEST_F(PlainServerTest, JournalAndKeptBodiesMaskSecretsWhereverXmlPutsThem) {
  TestServerOptions options;
  options.journal_file = (m_dir.path() / "journal.log").string();
  StartServer(options);
  // A body, the text that must not reach the journal, and whether the copy in memory may still
  // hold it.
  struct Case {
    const char* body;
    const char* secret;
    bool kept_in_memory;  // tickets and tokens are kept; passwords never
  };
  // Each body would mislead a plain text search for the tags. In the first, the bracket inside the
  // attribute value does not end the tag, so secret-01 is the element's text. In the fifth a
  // comment splits the value, so the part after it is looked for. In the ninth the password tag is
  // only a comment, and the token behind it is what counts. Others use CDATA, a nested element,
  // another case or an attribute.
  const Case cases[] = {
      {"<vrxapi><password a=\"/>\">secret-01</password></vrxapi>", "secret-01", false},
      {"<vrxapi><password\n  >secret-02</password ></vrxapi>", "secret-02", false},
      {"<vrxapi><ticket b='x>'>secret-03</ticket></vrxapi>", "secret-03", true},
      {"<vrxapi><password><![CDATA[secret-04]]></password></vrxapi>", "secret-04", false},
      {"<vrxapi><password>sec<!-- a comment -->ret-05</password></vrxapi>", "ret-05", false},
      {"<vrxapi><password><b>secret-06</b></password></vrxapi>", "secret-06", false},
      {"<vrxapi><Password>secret-07</Password></vrxapi>", "secret-07", false},
      {"<vrxapi><password>secret-08</vrxapi>", "secret-08", false},  // not well-formed
      {"<vrxapi><!-- <password> --><apptoken>secret-09</apptoken></vrxapi>", "secret-09", true},
      {"<vrxapi><password value=\"secret-10\"/></vrxapi>", "secret-10", false},
      {"<vrxapi><x>&lt;password&gt;</x><password>secret-11</password></vrxapi>", "secret-11", false},
  };
  Client client(m_server->BaseUrl(), {});
  // The replies are not looked at; the requests are sent only to be recorded, the malformed one
  // included.
  for (const Case& c : cases) client.Post("/db/main", "API_SignOut", c.body);

  const std::string journal = ReadFile(options.journal_file);
  const std::vector<vaultrix::ReceivedRequest> requests = m_server->Requests();
  // One record for each case in the same order, which lets the loop use one index for both lists.
  ASSERT_EQ(requests.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(journal.find(cases[i].secret), std::string::npos) << cases[i].body << " in\n" << journal;
    EXPECT_EQ(requests[i].body.find(cases[i].secret) != std::string::npos, cases[i].kept_in_memory)
        << cases[i].body << " kept as " << requests[i].body;
  }
  // The mask has a fixed eight characters, while the secrets here have nine, so it does not give
  // away their length.
  EXPECT_NE(journal.find("<vrxapi><password>********</password></vrxapi>"), std::string::npos) << journal;
  // Without a proper tree the elements cannot be told apart, so the journal gives only the size of
  // the body with secret-08, 36 bytes.
  EXPECT_NE(journal.find("[36 bytes that are not well-formed XML]"), std::string::npos) << journal;
  // Escaped angle brackets are text and open no element, so this stays as it was and is written
  // out escaped again.
  EXPECT_NE(journal.find("<x>&lt;password&gt;</x>"), std::string::npos) << journal;
}

TEST_F(PlainServerTest, JournalShowsLongValuesAndRefusedBodiesByTheirSize) {
  TestServerOptions options;
  options.journal_file = (m_dir.path() / "journal.log").string();
  // The limit lies between the two large bodies: the 3000000-character value fits within 4194304
  // bytes, the 5 MiB one does not.
  options.max_request_body = 4 * 1024 * 1024;
  StartServer(options);
  const std::string ticket = m_server->IssueTicket("demo@example.com");
  Client client(m_server->BaseUrl(), {});
  const std::string long_value(3000000, 'd');
  client.Post("/db/bdemo0001/(_dbid_documents)", "API_AddRecord",
              Envelope({{"ticket", ticket}}, FieldElement("doc_description1", "start " + long_value)));
  client.Post("/db/main", "API_SignOut", std::string(5 * 1024 * 1024, 'r'));
  // The length 9 counts two control bytes, a space and six letters. The space also ends the hex
  // escape, which would otherwise take in the "b" as another digit.
  client.Post("/db/main", "API_SignOut", std::string("\x01\x02 binary", 9));

  const std::string journal = ReadFile(options.journal_file);
  // About 8 MB were sent in three requests, so the journal must have shortened them all.
  EXPECT_LT(journal.size(), 8000u);
  EXPECT_NE(journal.find("<field name=\"doc_description1\">start ddd"), std::string::npos) << journal;
  // "start " adds 6 to the 3000000 characters. The journal shows the beginning and then this
  // total.
  EXPECT_NE(journal.find("[... 3000006 bytes in all]</field>"), std::string::npos) << journal;
  EXPECT_NE(journal.find("[a body of 5242880 bytes, refused unread as too large]"), std::string::npos) << journal;
  EXPECT_NE(journal.find("[9 bytes that are not well-formed XML]"), std::string::npos) << journal;
  // Only the journal shortens the value; the record has all of it.
  EXPECT_EQ(m_server->Records("bdemo0001", Table::kDocuments).at(0).fields.at(9).size(), 3000006u);
}

TEST_F(PlainServerTest, RequiredAppTokenIsChecked) {
  TestServerOptions options;
  options.app_token = "theonlytoken0123456789abcd";
  StartServer(options);
  const std::string ticket = m_server->IssueTicket("demo@example.com");
  Client client(m_server->BaseUrl(), {});
  const std::string table = "/db/bdemo0001/(_dbid_documents)";
  // A wrong token and, just below, an absent one get the same errcode, even though the ticket is
  // valid.
  EXPECT_EQ(client.Post(table, "API_DoQuery", Envelope({{"ticket", ticket}, {"apptoken", "wrong"}})).errcode,
            vaultrix::errc::kInvalidAppToken);
  EXPECT_EQ(client.Post(table, "API_DoQuery", Envelope({{"ticket", ticket}})).errcode,
            vaultrix::errc::kInvalidAppToken);
  EXPECT_EQ(client.Post(table, "API_DoQuery", Envelope({{"ticket", ticket}, {"apptoken", options.app_token}})).errcode,
            0);
  // Account-level actions carry no token.
  EXPECT_EQ(client.Post("/db/main", "API_GrantedDBs", Envelope({{"ticket", ticket}})).errcode, 0);
}

class TlsTest : public ServiceTest {};

TEST_F(TlsTest, ClientsTrustingTheCertificateGetThrough) {
  Reply trusted = client().Post("/db/main", "API_SignOut", Envelope({}));
  ASSERT_TRUE(trusted.transferred);
  // The request just made is the last one kept, and it is marked as received over TLS.
  EXPECT_TRUE(Server().Requests().back().tls);

  // By its name too: the certificate holds DNS:localhost.
  Client by_name("https://localhost:" + std::to_string(Server().Port()), CaFile());
  EXPECT_TRUE(by_name.Post("/db/main", "API_SignOut", Envelope({})).transferred);

  // A client that trusts only the system's certificates refuses the server.
  httplib::Client untrusting(Server().BaseUrl());
  // Set outright, so the check does not hang on the library's default.
  untrusting.enable_server_certificate_verification(true);
  auto refused = untrusting.Post("/db/main", "", "application/xml");
  EXPECT_FALSE(refused);
  // The cause matters: a refused connection would also give no reply, but would not show that the
  // certificate was rejected.
  EXPECT_EQ(refused.error(), httplib::Error::SSLServerVerification);
}

TEST_F(TlsTest, UnknownAddressesAndActions) {
  // With a valid ticket, the errors below come from the address or the action and not from a
  // failed sign-in.
  const std::string ticket = DemoTicket();
  struct Case {
    std::string path;
    const char* action;
    int errcode;
  };
  // An action that does not exist, or none at all, is unknown. An action that exists but is sent
  // to the wrong kind of address is invalid input, as is an address or table the server does not
  // have.
  const std::vector<Case> cases = {
      {"/db/main", "API_NoSuchThing", vaultrix::errc::kUnknownAction},
      {"/db/main", "", vaultrix::errc::kUnknownAction},
      {"/db/main", "API_DoQuery", vaultrix::errc::kInvalidInput},        // a table action at the main address
      {TablePath(), "API_Authenticate", vaultrix::errc::kInvalidInput},  // sign-in only at the main address
      {"/nowhere", "API_DoQuery", vaultrix::errc::kInvalidInput},
      {std::string("/db/") + kDemoDbid + "/(_dbid_other)", "API_DoQuery", vaultrix::errc::kInvalidInput},
  };
  for (const Case& c : cases) {
    Reply reply = client().Post(c.path, c.action, Envelope({{"ticket", ticket}}));
    EXPECT_EQ(reply.errcode, c.errcode) << c.path << " " << c.action << "\n" << reply.body;
  }
  // The "a" parameter names the action when there is no action header line.
  EXPECT_EQ(client().Post("/db/main?a=API_GrantedDBs", "", Envelope({{"ticket", ticket}})).errcode, 0);
}

}  // namespace
}  // namespace vtstest
