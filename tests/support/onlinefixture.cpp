/*
 * Brings up the online test environment on top of the company-file fixture and takes it down
 * again. SetUp goes from module to server, then trusts the server's certificate, points the debug
 * INI at its address and installs the UI driver; the association comes last because it needs the
 * running server and an open company file. Sign-in runs through the driver's queue, so the form is
 * scripted before the ticket is requested.
 */
#include "tests/support/onlinefixture.h"

#include "host/databasemanagerlib.h"
#include "host/sim.h"
#include "host/utilitieslib.h"
#include "online/docmanutil.h"

namespace kxtest {

void OnlineTest::SetUp() {
  CompanyFileTest::SetUp();
  // A fatal assertion in the base SetUp returns only from that function, so it has to be checked
  // for here.
  if (HasFatalFailure()) return;
  ASSERT_NE(StartModule(), nullptr);
  std::string error;
  m_server = StartDemoServer(m_serverDir.path(), &m_cert, &error);
  ASSERT_NE(m_server, nullptr) << error;
  korvex::sim::SetExtraCaFile(m_cert.cert_file.string());
  SetDebugIni("DocManServerURLPrefix", m_server->BaseUrl());
  m_driver = std::make_unique<ScriptedUiDriver>();
  if (m_associate) AssociateDemoStore();
}

void OnlineTest::TearDown() {
  // Destroying the driver restores the previous one and reports unused expectations while the test
  // is still current.
  m_driver.reset();
  korvex::sim::SetExtraCaFile("");
  // Null when SetUp stopped before the server was started.
  if (m_server) m_server->Stop();
  CompanyFileTest::TearDown();
}

void OnlineTest::ExpectSignInForm(const std::string& userId, const std::string& password) {
  // The entries are captured by value because the script runs later, when the form opens.
  Driver().ExpectForm(kSignInForm, [userId, password](korvex::sim::FormView& form) {
    EXPECT_TRUE(form.Type(102, userId)) << form.LastError();
    EXPECT_TRUE(form.Type(104, password)) << form.LastError();
    EXPECT_TRUE(form.Click(51)) << form.LastError();
  });
}

std::string OnlineTest::SignIn(bool* error) {
  ExpectSignInForm(kDemoUser, kDemoPassword);
  bool failed = false;
  std::string ticket = DocManUtil::GetAuthenticationTicket(true, failed, false).c_str();
  if (error != nullptr) *error = failed;
  return ticket;
}

void OnlineTest::AssociateDemoStore() {
  DBMgr::FileMgr* file = DBMgr::DBManager::GetActiveFileMgr();
  ASSERT_NE(file, nullptr);
  ASSERT_TRUE(file->SetDocManDBID(kDemoDbid).Succeeded());
  // For a company named Acme the store becomes "Korvex Attached Documents:Acme", under the same
  // store id.
  m_server->AddStore(std::string(DemoAccount::kStoreName) + ":" + korvex::sim::CompanyName(), kDemoDbid);
  m_server->SetStoreVariable(kDemoDbid, "DocManAssociatedGuid", korvex::sim::CompanyGUID());
}

void OnlineTest::SetDebugIni(const std::string& key, const std::string& value) {
  std::string ini = korvex::sim::DebugIniPath();
  ASSERT_TRUE(
      Util::_UtilWritePrivateProfileString("debugging", key.c_str(), value.c_str(), ini.c_str(), __FILE__, __LINE__));
}

void OnlineTest::SetDataIni(const std::string& section, const std::string& key, const std::string& value) {
  std::string ini = korvex::sim::DataIniPath();
  ASSERT_TRUE(Util::_UtilWritePrivateProfileString(section.c_str(), key.c_str(), value.c_str(), ini.c_str(), __FILE__,
                                                   __LINE__));
}

}  // namespace kxtest
