// A test of the module's online operations: the company-file test with the
// module started, a TLS test server on loopback (the demo user with its
// password and the demo store granted to it), its certificate trusted, the
// debug INI's server address pointed at it, and a scripted UI driver
// installed.  Unless a derived fixture clears m_associate in its
// constructor, the company file is bound to the demo store, as a first
// association would leave it.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "paperdeck/cnotifydocmanstatechange.h"
#include "tests/support/companyfixture.h"
#include "tests/support/scripteddriver.h"
#include "tests/support/testcert.h"
#include "tests/support/testserverfixture.h"
#include "testserver/vaultrixserver.h"

namespace kxtest {

// Records the module's state-change notifications (new state, old state)
// while it lives.
class StateChangeRecorder : public CNotify<CNotifyDocManStateChange> {
 public:
  void OnNotify(const CNotifyDocManStateChange* change) override {
    changes.emplace_back(change->NewState().GetState(), change->OldState().GetState());
  }
  std::vector<std::pair<int, int>> changes;
};

class OnlineTest : public CompanyFileTest {
 protected:
  static constexpr const char* kDemoUser = DemoAccount::kUser;
  static constexpr const char* kDemoPassword = DemoAccount::kPassword;
  static constexpr const char* kDemoDbid = DemoAccount::kDbid;
  static constexpr int kSignInForm = 1100;

  void SetUp() override;
  void TearDown() override;

  vaultrix::TestServer& Server() { return *m_server; }
  ScriptedUiDriver& Driver() { return *m_driver; }
  const std::filesystem::path& CaFile() const { return m_cert.cert_file; }

  // Scripts the sign-in form with the demo user's ID and password and OK,
  // and calls DocManUtil::GetAuthenticationTicket(true, error, false).
  // Returns the ticket's text (empty on failure); `error`, when given,
  // receives the error flag.
  std::string SignIn(bool* error = nullptr);
  // Expects the next sign-in form: types these entries and clicks OK.
  void ExpectSignInForm(const std::string& userId, const std::string& password);

  // Binds the open company file to the demo store: its store id in the
  // company file, the store renamed and tagged with the company file's GUID.
  void AssociateDemoStore();

  // Writes a key of the debug INI's section "debugging".
  void SetDebugIni(const std::string& key, const std::string& value);
  // Writes a key of the data INI.
  void SetDataIni(const std::string& section, const std::string& key, const std::string& value);

  bool m_associate = true;

 private:
  TempDir m_serverDir;
  TestCertificate m_cert;
  std::unique_ptr<vaultrix::TestServer> m_server;
  std::unique_ptr<ScriptedUiDriver> m_driver;
};

}  // namespace kxtest
