/*
 * Builds the demo server in dependent steps: certificate files first, then the server that loads
 * them, then the user, the store and the grant joining the two. A failed step returns null and
 * leaves its reason in `error`.
 */
#include "tests/support/testserverfixture.h"

namespace kxtest {

std::unique_ptr<vaultrix::TestServer> StartDemoServer(const std::filesystem::path& folder, TestCertificate* cert,
                                                      std::string* error) {
  if (!MakeTestCertificate(folder, cert, error)) return nullptr;
  vaultrix::TestServerOptions options;
  options.cert_file = cert->cert_file.string();
  options.key_file = cert->key_file.string();
  auto server = std::make_unique<vaultrix::TestServer>(options);
  if (!server->Start(error)) return nullptr;
  server->AddUser(DemoAccount::kUser, DemoAccount::kPassword, {"Administrator"});
  server->AddStore(DemoAccount::kStoreName, DemoAccount::kDbid);
  server->GrantStore(DemoAccount::kUser, DemoAccount::kDbid);
  return server;
}

void TestServerTest::SetUp() {
  std::string error;
  m_server = StartDemoServer(m_serverDir.path(), &m_cert, &error);
  ASSERT_NE(m_server, nullptr) << error;
}

void TestServerTest::TearDown() {
  // TearDown also runs after a failed SetUp, when there is no server.
  if (m_server) m_server->Stop();
}

}  // namespace kxtest
