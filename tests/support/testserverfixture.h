// A test that talks to the online document service: a TLS test server on an
// ephemeral loopback port with a demo user and one store.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "tests/support/hostfixture.h"
#include "tests/support/testcert.h"
#include "testserver/vaultrixserver.h"

namespace kxtest {

// The demo account of the test servers that the fixtures start.
struct DemoAccount {
  static constexpr const char* kUser = "demo@example.com";
  static constexpr const char* kPassword = "demo-password-1";
  static constexpr const char* kStoreName = "Korvex Attached Documents";
  static constexpr const char* kDbid = "bdemo0001";
};

// Makes a certificate in `folder` and starts a TLS test server with it, with
// the demo user (role "Administrator") and the demo store granted to it.
// Returns null with the reason in `error` when either fails.
std::unique_ptr<vaultrix::TestServer> StartDemoServer(const std::filesystem::path& folder, TestCertificate* cert,
                                                      std::string* error);

class TestServerTest : public ::testing::Test {
 protected:
  static constexpr const char* kDemoUser = DemoAccount::kUser;
  static constexpr const char* kDemoPassword = DemoAccount::kPassword;
  static constexpr const char* kDemoStoreName = DemoAccount::kStoreName;
  static constexpr const char* kDemoDbid = DemoAccount::kDbid;

  // Makes the certificate and starts the server with the demo user (role
  // "Administrator") and the demo store granted to it.
  void SetUp() override;
  void TearDown() override;

  vaultrix::TestServer& Server() { return *m_server; }
  // The certificate to trust as the only CA.
  const std::filesystem::path& CaFile() const { return m_cert.cert_file; }
  const std::filesystem::path& ServerFolder() const { return m_serverDir.path(); }
  // A valid ticket of the demo user.
  std::string DemoTicket() { return m_server->IssueTicket(kDemoUser); }

 private:
  TempDir m_serverDir;
  TestCertificate m_cert;
  std::unique_ptr<vaultrix::TestServer> m_server;
};

}  // namespace kxtest
