// TLS: the peer's certificate and host name are always verified; the extra
// trusted file of the settings is the only way to trust a test server.
#include "host/sim.h"
#include "tests/host/internetclient_fixture.h"

namespace kxtest::ic {
namespace {

TEST_F(InternetClientTest, TlsTrustsOnlyVerifiedPeersForTheirOwnNames) {
  TestCertificate otherName = TestCertificate::Make(m_dataDir.path(), "other", "DNS:other.example");
  // It covers the same names as the server's certificate, so the second case can fail only because
  // the key is a different one. In the third case the certificate itself is trusted, which leaves
  // the name as the only reason to fail.
  TestCertificate unrelated = TestCertificate::Make(m_dataDir.path(), "unrelated", "DNS:localhost,IP:127.0.0.1");
  struct Case {
    const char* what;
    const TestCertificate* serverCert;
    std::string trusted;
    LONG expected;
  };
  const Case cases[] = {
      {"a certificate nobody trusts", &Cert(), "", IC_ERR_SECURE_CHANNEL},
      {"another certificate trusted", &Cert(), unrelated.cert, IC_ERR_SECURE_CHANNEL},
      {"trusted, but for another name", &otherName, otherName.cert, IC_ERR_SECURE_CHANNEL},
      {"trusted and for this name", &Cert(), Cert().cert, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new server and client for each case, so that no connection or recorded request carries
    // over.
    LoopbackServer server(c.serverCert);
    server.server().Post("/db/main", [&](const httplib::Request& req, httplib::Response& res) {
      server.Record(req);
      res.set_content("<vrxapi/>", "application/xml");
    });
    server.Start();
    korvex::sim::SetExtraCaFile(c.trusted);
    ClientRun run;
    run.Start(ClientRun::Kind::kData, server.Url("/db/main"), "<vrxapi><ticket>secret</ticket></vrxapi>",
              Folder("replies").string(), "application/xml", nullptr);
    Outcome& outcome = run.Wait();
    EXPECT_EQ(outcome.error, c.expected);
    // A refused handshake ends before any HTTP is exchanged, so the handler never runs and nothing
    // is recorded.
    EXPECT_EQ(server.Seen().size(), c.expected == 0 ? 1u : 0u) << "nothing is sent to an unverified peer";
  }
  // Covers all four cases, including the one where the ticket was really sent.
  EXPECT_EQ(Log().find("secret"), std::string::npos);
}

}  // namespace
}  // namespace kxtest::ic
