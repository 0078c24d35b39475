// The sign-in's secrets stay secret: no password, ticket, cookie value or
// application token in the host's data folder or log after a session with
// request logging on, and no password left in freed memory on any way the
// sign-in form is left.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>

#include "host/sim.h"
#include "online/docmanutil.h"
#include "tests/support/onlinefixture.h"

namespace kxtest {
namespace {

using korvex::sim::FormView;

std::string ReadWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The files under `folder` (recursively) that hold `secret`.
std::vector<std::string> FilesHolding(const std::filesystem::path& folder, const std::string& secret) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file() && ReadWhole(entry.path()).find(secret) != std::string::npos) {
      found.push_back(entry.path().string());
    }
  }
  return found;
}

TEST_F(OnlineTest, ALoggedSessionLeavesNoSecretInTheDataFolderOrTheLog) {
  SetDebugIni("TurnOnDocManRequestLogging", "Y");
  ASSERT_TRUE(DocManUtil::IsRequestLoggingOn());
  const std::string wrongPassword = "wrong-password-7";
  std::vector<std::string> secrets = {kDemoPassword, wrongPassword, DocManUtil::GetAppToken().c_str()};

  ExpectSignInForm(kDemoUser, wrongPassword);
  Driver().ExpectMessage(2241);
  std::string ticket = SignIn();
  ASSERT_FALSE(ticket.empty());
  secrets.push_back(ticket);
  for (const Util::TString* cookie : {&DocManUtil::s_ticketCookie, &DocManUtil::s_authId, &DocManUtil::s_agentId}) {
    ASSERT_FALSE(cookie->IsEmpty());
    secrets.push_back(cookie->c_str());
  }
  korvex::sim::AdvanceClock(900000);  // a refresh
  ASSERT_NE(DocManUtil::s_ticket.c_str(), ticket);
  secrets.push_back(DocManUtil::s_ticket.c_str());
  bool error = false;
  DocManUtil::GetUserRoles(true, error);
  DocManUtil::LogOut();

  // The requests were logged and the files of plain exchanges kept.
  std::string log = Log();
  EXPECT_NE(log.find("ICSendDataRequest--"), std::string::npos);
  EXPECT_NE(log.find("(request data hidden)"), std::string::npos);
  EXPECT_NE(log.find("Ticket timer event: asking server for refresh."), std::string::npos);
  EXPECT_FALSE(FilesHolding(korvex::sim::DataFolder(), "API_GetUserRole").empty());
  // Of the exchanges whose replies carry a ticket or cookies no file is
  // kept, not even a masked one.
  for (const char* text : {"<ticket>", "Set-Cookie"}) {
    for (const std::string& file : FilesHolding(korvex::sim::DataFolder(), text)) {
      if (file != korvex::sim::LogPath().string()) ADD_FAILURE() << file << " holds " << text;
    }
  }
  for (const std::string& secret : secrets) {
    SCOPED_TRACE(secret);
    EXPECT_EQ(log.find(secret), std::string::npos);
    EXPECT_EQ(FilesHolding(korvex::sim::DataFolder(), secret), std::vector<std::string>{});
    EXPECT_EQ(FilesHolding(m_companyDir.path(), secret), std::vector<std::string>{});
  }
}

// Counts the released blocks that hold any of the secrets.
class SecretWatch {
 public:
  explicit SecretWatch(std::vector<std::string> secrets) : m_secrets(std::move(secrets)) {
    korvex::sim::SetReleasedMemoryObserver([this](const void* bytes, std::size_t size) { Look(bytes, size); });
  }
  ~SecretWatch() { Stop(); }
  void Stop() { korvex::sim::SetReleasedMemoryObserver(nullptr); }
  int Found() const { return m_found; }
  int Released() const { return m_released; }

 private:
  void Look(const void* bytes, std::size_t size) {
    ++m_released;
    for (const std::string& secret : m_secrets) {
      if (memmem(bytes, size, secret.data(), secret.size()) != nullptr) ++m_found;
    }
  }

  std::vector<std::string> m_secrets;
  std::atomic<int> m_found{0};
  std::atomic<int> m_released{0};
};

TEST_F(OnlineTest, NoPasswordIsLeftInFreedMemory) {
  // Markup characters make the body's escaping work on the password too.
  const std::string password = "p&ss<w>\"rd'9";
  const std::string wrong = "wr&ng<pass>2";
  const std::string user = "special@example.com";
  Server().AddUser(user, password, {"Viewer"});
  Server().GrantStore(user, kDemoDbid);
  auto typeAndClick = [](const std::string& userId, const std::string& secret, int button) {
    return [=](FormView& form) {
      EXPECT_TRUE(form.Type(102, userId));
      EXPECT_TRUE(form.Type(104, secret));
      EXPECT_TRUE(form.Click(button)) << form.LastError();
    };
  };

  // Each as typed and as the request body holds it (made before the watch
  // starts: these temporaries are released unwiped).
  std::vector<std::string> secrets = {password, wrong};
  for (const std::string& secret : {password, wrong}) secrets.push_back(Util::XMLEncode(secret.c_str()).c_str());
  SecretWatch watch(secrets);
  bool error = false;
  // Left with Cancel, with Work Offline, and after a wrong password.
  Driver().ExpectForm(kSignInForm, typeAndClick(user, password, 52));
  EXPECT_TRUE(DocManUtil::GetAuthenticationTicket(true, error, false).IsEmpty());
  Driver().ExpectForm(kSignInForm, typeAndClick(user, password, 114));
  EXPECT_TRUE(DocManUtil::GetAuthenticationTicket(true, error, true).IsEmpty());
  Driver().ExpectForm(kSignInForm, typeAndClick(user, wrong, 51));
  Driver().ExpectMessage(2241);
  Driver().ExpectForm(kSignInForm, [&](FormView& form) {
    EXPECT_TRUE(form.Type(104, password));
    EXPECT_TRUE(form.Click(51));
  });
  EXPECT_FALSE(DocManUtil::GetAuthenticationTicket(true, error, false).IsEmpty());
  EXPECT_EQ(DocManUtil::s_roles, std::vector<Util::TString>{"Viewer"});
  EXPECT_EQ(watch.Found(), 0);

  // The watch does see a password that is released unwiped.
  int released = watch.Released();
  { Util::TString plain(password.c_str()); }
  EXPECT_GT(watch.Released(), released);
  EXPECT_EQ(watch.Found(), 1);
}

}  // namespace
}  // namespace kxtest
