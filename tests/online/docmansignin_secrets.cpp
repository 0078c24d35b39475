// The sign-in's secrets stay secret: no password, ticket, cookie value or
// application token in the host's data folder or log after a session with
// request logging on, and no password left in freed memory on any way the
// sign-in form is left.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>

#include "host/internetclientlib.h"
#include "host/sim.h"
#include "online/docmanutil.h"
#include "tests/support/onlinefixture.h"

namespace kxtest {
namespace {

using korvex::sim::FormView;
using vaultrix::Fault;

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

// Passes everything to the test's driver and, first, counts the live string
// buffers that hold `secret` each time a message is shown.
class SecretCountAtMessages : public korvex::sim::UiDriver {
 public:
  SecretCountAtMessages(ScriptedUiDriver& next, std::string secret) : m_next(next), m_secret(std::move(secret)) {
    korvex::sim::SetUiDriver(this);
  }
  ~SecretCountAtMessages() override { korvex::sim::SetUiDriver(&m_next); }

  int AnswerMessage(const korvex::sim::ShownMessage& message) override {
    counts.push_back(korvex::sim::LiveStringBuffersHolding(m_secret));
    return m_next.AnswerMessage(message);
  }
  void FormOpened(FormView& form) override { m_next.FormOpened(form); }
  void RunModalForm(FormView& form) override { m_next.RunModalForm(form); }
  void DriveForm(FormView& form) override { m_next.DriveForm(form); }
  void FormClosed(int formId, int closingId) override { m_next.FormClosed(formId, closingId); }

  std::vector<int> counts;

 private:
  ScriptedUiDriver& m_next;
  std::string m_secret;
};

// The form keeps its copy of the password only while showing the form again
// may need it: after a refusal it is kept (the form comes back with its
// entries), after any other outcome of the exchange it is gone before the
// sign-in goes on (a message shown, the role query).
TEST_F(OnlineTest, TheFormForgetsThePasswordOnceNoRetryCanNeedIt) {
  korvex::sim::TrackLiveStringBuffers(true);
  char lost[4096] = {};
  ICGetErrorString(IC_ERR_CONNECTION_LOST, lost, sizeof lost);
  struct Case {
    const char* what;
    Fault fault;
    std::function<void()> expect;  // the messages (and forms) beyond the first form
    int kept;                      // live copies of the password when the message shows
  };
  auto dropped = [](const char* action) {
    Fault fault = Fault::Drop(action);
    fault.times = 2;  // the internet client sends again, once, on a kept connection
    return fault;
  };
  const Case cases[] = {
      {"the sign-in exchange fails", dropped("API_Authenticate"), [&] { Driver().ExpectMessageText(lost); }, 0},
      {"the role query fails in transport", dropped("API_GetUserRole"), [&] { Driver().ExpectMessage(2253); }, 0},
      {"the sign-in is refused", Fault::ServiceError("API_Authenticate", 20),
       [&] {
         Driver().ExpectMessage(2241);
         Driver().ExpectFormClick(kSignInForm, 51);
       },
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DocManUtil::ClearSignInState();
    Server().ClearFaults();
    Server().AddFault(c.fault);
    ExpectSignInForm(kDemoUser, kDemoPassword);
    c.expect();
    SecretCountAtMessages watch(Driver(), kDemoPassword);
    bool error = false;
    DocManUtil::GetAuthenticationTicket(true, error, false);
    Driver().VerifyAllUsed();
    EXPECT_EQ(watch.counts, std::vector<int>{c.kept});
  }
  // Signed in after the refusal: the form's kept password was sent again.
  EXPECT_FALSE(DocManUtil::s_ticket.IsEmpty());
  EXPECT_EQ(korvex::sim::LiveStringBuffersHolding(kDemoPassword), 0);
  korvex::sim::TrackLiveStringBuffers(false);
}

}  // namespace
}  // namespace kxtest
