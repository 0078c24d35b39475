// A test of the module's online operations: the company-file test with a
// TLS test server on loopback (a demo user with its password and one store
// granted to it), its certificate trusted, the debug INI's server address
// pointed at it, and a scripted UI driver installed.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "tests/support/companyfixture.h"
#include "tests/support/scripteddriver.h"
#include "tests/support/testcert.h"
#include "testserver/vaultrixserver.h"

namespace kxtest {

class OnlineTest : public CompanyFileTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  vaultrix::TestServer& Server() { return *m_server; }
  ScriptedUiDriver& Driver() { return *m_driver; }

  // Scripts the sign-in form (form 1100) with the demo user's ID and
  // password and OK, and calls DocManUtil::GetAuthenticationTicket(true,
  // error, false).  Returns the ticket's text (empty on failure); `error`,
  // when given, receives the error flag.
  std::string SignIn(bool* error = nullptr);
  // Scripts the sign-in form with these entries and OK, as SignIn does.
  void ExpectSignInForm(const std::string& userId, const std::string& password);

  // Writes a key of the debug INI's section "debugging".
  void SetDebugIni(const std::string& key, const std::string& value);

 private:
  TempDir m_serverDir;
  TestCertificate m_cert;
  std::unique_ptr<vaultrix::TestServer> m_server;
  std::unique_ptr<ScriptedUiDriver> m_driver;
};

}  // namespace kxtest
