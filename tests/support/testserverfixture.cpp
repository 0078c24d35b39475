#include "tests/support/testserverfixture.h"

namespace kxtest {

void TestServerTest::SetUp() {
  std::string error;
  ASSERT_TRUE(MakeTestCertificate(m_serverDir.path(), &m_cert, &error)) << error;
  vaultrix::TestServerOptions options;
  options.cert_file = m_cert.cert_file.string();
  options.key_file = m_cert.key_file.string();
  m_server = std::make_unique<vaultrix::TestServer>(options);
  ASSERT_TRUE(m_server->Start(&error)) << error;
  m_server->AddUser(kDemoUser, kDemoPassword, {"Administrator"});
  m_server->AddStore(kDemoStoreName, kDemoDbid);
  m_server->GrantStore(kDemoUser, kDemoDbid);
}

void TestServerTest::TearDown() {
  if (m_server) m_server->Stop();
}

}  // namespace kxtest
