// Signing in through the sign-in form and API_Authenticate, against the test
// server: what is sent, what the sign-in state holds afterwards, and each way
// a sign-in ends.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <iterator>
#include <thread>

#include "host/docprefslib.h"
#include "host/internetclientlib.h"
#include "host/sim.h"
#include "online/docmanutil.h"
#include "tests/support/onlinefixture.h"

namespace kxtest {
namespace {

using korvex::sim::FormView;
using vaultrix::Fault;

class DocManSignInTest : public OnlineTest {
 protected:
  static std::string UserPreference(const char* name) {
    Util::TString value;
    if (DBPreferences::GetUserDBPreference(name, value).Failed()) return "(none)";
    return value.c_str();
  }

  // The state after a sign-in that changed nothing.
  static void ExpectSignedOut() {
    bool signedIn = true;
    EXPECT_TRUE(korvex::sim::ConstrictorState("DocManSignedIn", &signedIn));
    EXPECT_FALSE(signedIn);
    EXPECT_TRUE(DocManUtil::s_ticket.IsEmpty());
    EXPECT_TRUE(DocManUtil::s_userId.IsEmpty());
    EXPECT_TRUE(DocManUtil::s_ticketCookie.IsEmpty());
    EXPECT_TRUE(DocManUtil::s_roles.empty());
  }

  StateChangeRecorder m_changes;
};

TEST_F(DocManSignInTest, SignsInWithTheFormAndFillsTheState) {
  bool error = true;
  std::string ticket = SignIn(&error);

  EXPECT_FALSE(error);
  EXPECT_TRUE(Server().IsTicketValid(ticket));
  EXPECT_EQ(DocManUtil::s_userId.c_str(), Server().UserId(kDemoUser));
  // The three cookies of the reply's Set-Cookie lines (random values of 32
  // characters on this server).
  EXPECT_EQ(DocManUtil::s_ticketCookie.GetLength(), 32);
  EXPECT_EQ(DocManUtil::s_authId.GetLength(), 32);
  EXPECT_EQ(DocManUtil::s_agentId.GetLength(), 32);
  EXPECT_NE(DocManUtil::s_ticketCookie, DocManUtil::s_authId);
  ASSERT_EQ(DocManUtil::s_roles.size(), 1u);
  EXPECT_EQ(DocManUtil::s_roles[0], "Administrator");
  EXPECT_EQ(m_changes.changes, (std::vector<std::pair<int, int>>{{7, 8}}));
  EXPECT_EQ(UserPreference("DocManShouldRememberUserID"), "true");
  EXPECT_EQ(UserPreference("DocManUserID"), kDemoUser);
  EXPECT_FALSE(DocManUtil::IsSignInDeclined());
  bool signedIn = false;
  EXPECT_TRUE(korvex::sim::ConstrictorState("DocManSignedIn", &signedIn));
  EXPECT_TRUE(signedIn);

  // The sign-in request, then the role query at the store's address.
  auto requests = Server().Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].action, "API_Authenticate");
  EXPECT_EQ(requests[0].path, "/db/main");
  EXPECT_TRUE(requests[0].tls);
  EXPECT_NE(requests[0].body.find("<username>" + std::string(kDemoUser) + "</username>"), std::string::npos);
  EXPECT_NE(requests[0].body.find("<password>"), std::string::npos);
  EXPECT_EQ(requests[0].body.find("<ticket>"), std::string::npos);
  EXPECT_EQ(requests[1].action, "API_GetUserRole");
  EXPECT_EQ(requests[1].path, "/db/" + std::string(kDemoDbid));
  EXPECT_NE(requests[1].body.find("<ticket>" + ticket + "</ticket>"), std::string::npos);
  EXPECT_NE(requests[1].body.find("<userid>" + Server().UserId(kDemoUser) + "</userid>"), std::string::npos);
  EXPECT_NE(requests[1].body.find("<apptoken>"), std::string::npos);

  // A held ticket comes back at once, prompt or not, with no request.
  Server().ClearRequests();
  for (bool prompt : {true, false}) {
    error = true;
    EXPECT_EQ(DocManUtil::GetAuthenticationTicket(prompt, error, true).c_str(), ticket);
    EXPECT_FALSE(error);
  }
  EXPECT_TRUE(Server().Requests().empty());
  EXPECT_EQ(Driver().Forms().size(), 1u);
}

TEST_F(DocManSignInTest, WrongPasswordWarnsAndShowsTheFormAgainWithTheEntriesKept) {
  ExpectSignInForm(kDemoUser, "not-the-password");
  Driver().ExpectMessage(2241);
  Driver().ExpectForm(kSignInForm, [](FormView& form) {
    korvex::sim::FormSnapshot shown = form.Snapshot();
    EXPECT_EQ(shown.Find(102)->value, kDemoUser);
    EXPECT_EQ(shown.Find(104)->value, "********");
    EXPECT_TRUE(form.Type(104, kDemoPassword));
    EXPECT_TRUE(form.Click(51));
  });

  bool error = true;
  Util::TString& ticket = DocManUtil::GetAuthenticationTicket(true, error, false);

  EXPECT_FALSE(error);
  EXPECT_TRUE(Server().IsTicketValid(ticket.c_str()));
  EXPECT_EQ(Server().RequestsWithAction("API_Authenticate").size(), 2u);
  EXPECT_EQ(m_changes.changes.size(), 1u);
}

// Each refusal of the sign-in warns and shows the form again with its
// entries; a second OK, without retyping, sends them again.  The refusal is
// made by the server whatever was sent, so only the entries kept sign in.
TEST_F(DocManSignInTest, EachRefusalShowsTheFormAgainAndASecondOkSendsTheEntriesKept) {
  const int refusals[] = {4, 20, 21, 22, 32};
  for (int code : refusals) {
    SCOPED_TRACE(code);
    DocManUtil::ClearSignInState();
    Server().ClearRequests();
    Server().AddFault(Fault::ServiceError("API_Authenticate", code));
    ExpectSignInForm(kDemoUser, kDemoPassword);
    Driver().ExpectMessage(2241);
    Driver().ExpectForm(kSignInForm, [](FormView& form) {
      korvex::sim::FormSnapshot shown = form.Snapshot();
      EXPECT_EQ(shown.Find(102)->value, kDemoUser);
      EXPECT_EQ(shown.Find(104)->value, "********");
      EXPECT_TRUE(form.Click(51));
    });

    bool error = true;
    std::string ticket = DocManUtil::GetAuthenticationTicket(true, error, false).c_str();

    EXPECT_FALSE(error);
    EXPECT_TRUE(Server().IsTicketValid(ticket));
    std::vector<vaultrix::ReceivedRequest> sent = Server().RequestsWithAction("API_Authenticate");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].body, sent[0].body);
    Driver().VerifyAllUsed();
  }
  EXPECT_EQ(m_changes.changes.size(), std::size(refusals));
}

// The user stops the sign-in's transfer: it ends without a message, a
// second form or the error flag.
TEST_F(DocManSignInTest, ASignInTheUserStopsEndsSilently) {
  Server().AddFault(Fault::Hang("API_Authenticate"));
  std::thread user([&] {
    ASSERT_TRUE(Server().WaitForHungRequests(1, std::chrono::seconds(20)));
    EXPECT_TRUE(korvex::sim::PressAnimationStop());
  });
  ExpectSignInForm(kDemoUser, kDemoPassword);

  bool error = true;
  EXPECT_TRUE(DocManUtil::GetAuthenticationTicket(true, error, false).IsEmpty());
  user.join();
  Server().ReleaseHungRequests();

  EXPECT_FALSE(error);
  EXPECT_TRUE(korvex::sim::ShownMessages().empty());
  EXPECT_EQ(Driver().Forms().size(), 1u);
  ExpectSignedOut();
  EXPECT_TRUE(m_changes.changes.empty());
}

// A sign-in that ends without a ticket: the error flag, the messages shown
// and the requests made.
TEST_F(DocManSignInTest, SignInsThatEndWithoutATicket) {
  // The sign-in reply comes with HTTP `status`: the transport's words for
  // an HTTP failure are shown.
  auto ExpectHttpStatusFailure = [this](int status) {
    Server().AddFault(Fault::HttpStatus("API_Authenticate", status));
    ExpectSignInForm(kDemoUser, kDemoPassword);
    char text[4096] = {};
    ICGetErrorString(IC_ERR_HTTP_STATUS, text, sizeof text);
    Driver().ExpectMessageText(text);
  };
  struct Case {
    const char* name;
    std::function<void()> arrange;
    bool error;
    std::vector<int> messages;  // -1: a message shown by text
    std::size_t requests;
  };
  const Case cases[] = {
      {"cancel", [this] { Driver().ExpectFormClick(kSignInForm, 52); }, true, {}, 0},
      {"window closed",
       [this] { Driver().ExpectForm(kSignInForm, [](FormView& f) { EXPECT_TRUE(f.CloseWindow()); }); },
       true,
       {},
       0},
      {"connection dropped",
       [this] {
         Server().AddFault(Fault::Drop("API_Authenticate"));
         ExpectSignInForm(kDemoUser, kDemoPassword);
         // The internet client's own words for the failure.
         char text[4096] = {};
         ICGetErrorString(IC_ERR_CONNECTION_LOST, text, sizeof text);
         Driver().ExpectMessageText(text);
       },
       false,
       {-1},
       1},
      {"service error that is no sign-in refusal",
       [this] {
         Server().AddFault(Fault::ServiceError("API_Authenticate", 1));
         ExpectSignInForm(kDemoUser, kDemoPassword);
       },
       false,
       {},
       1},
      {"good reply without a ticket",
       [this] {
         Fault fault;
         fault.action = "API_Authenticate";
         fault.run_action = false;
         Server().AddFault(fault);
         ExpectSignInForm(kDemoUser, kDemoPassword);
       },
       false,
       {},
       1},
      // A good sign-in body under a status that is no success: a redirect
      // or a server fault is not the service's answer.
      {"redirect with a sign-in body", [&] { ExpectHttpStatusFailure(307); }, false, {-1}, 1},
      {"server fault with a sign-in body", [&] { ExpectHttpStatusFailure(500); }, false, {-1}, 1},
      {"role query fails",
       [this] {
         Server().AddFault(Fault::Shape("API_GetUserRole", vaultrix::ReplyShape::kMalformed));
         ExpectSignInForm(kDemoUser, kDemoPassword);
         // The parser's message, shown by its text.
         Driver().ExpectMessageText("[host message 2253]");
       },
       true,
       {-1},
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Server().ClearRequests();
    korvex::sim::ClearShownMessages();
    c.arrange();
    bool error = !c.error;
    EXPECT_TRUE(DocManUtil::GetAuthenticationTicket(true, error, false).IsEmpty());
    EXPECT_EQ(error, c.error);
    Driver().VerifyAllUsed();
    std::vector<int> shown;
    for (const auto& m : korvex::sim::ShownMessages()) shown.push_back(m.hostMessage);
    EXPECT_EQ(shown, c.messages);
    EXPECT_EQ(Server().Requests().size(), c.requests);
    ExpectSignedOut();
    EXPECT_TRUE(m_changes.changes.empty());
    EXPECT_EQ(UserPreference("DocManUserID"), "(none)");
    Server().ClearFaults();
  }
}

TEST_F(DocManSignInTest, WorkOfflineIsHonouredOnlyWhereAskedAndEndsWithASignIn) {
  Driver().ExpectFormClick(kSignInForm, 114);
  bool error = true;
  EXPECT_TRUE(DocManUtil::GetAuthenticationTicket(true, error, true).IsEmpty());
  EXPECT_FALSE(error);
  EXPECT_TRUE(DocManUtil::IsSignInDeclined());
  EXPECT_TRUE(Server().Requests().empty());

  // Callers that honour the choice get no form.
  EXPECT_TRUE(DocManUtil::GetAuthenticationTicket(true, error, true).IsEmpty());
  EXPECT_FALSE(error);
  EXPECT_EQ(Driver().Forms().size(), 1u);

  // The others still offer the form (without Work Offline); signing in
  // forgets the choice.
  ExpectSignInForm(kDemoUser, kDemoPassword);
  EXPECT_FALSE(DocManUtil::GetAuthenticationTicket(true, error, false).IsEmpty());
  EXPECT_FALSE(error);
  EXPECT_FALSE(DocManUtil::IsSignInDeclined());
  EXPECT_EQ(Driver().Forms().size(), 2u);
}

// Where no form is shown and no request is made.
TEST_F(DocManSignInTest, NoFormWithoutPromptInServerModeOrWhenDisabledForTesting) {
  bool error = true;
  EXPECT_TRUE(DocManUtil::GetAuthenticationTicket(false, error, false).IsEmpty());
  EXPECT_FALSE(error);

  korvex::sim::SetServerMode(true);
  EXPECT_TRUE(DocManUtil::GetAuthenticationTicket(true, error, false).IsEmpty());
  EXPECT_FALSE(error);
  korvex::sim::SetServerMode(false);

  SetDataIni("BETA", "DocManDisabledForTesting", "yes");
  Driver().ExpectMessage(2277);
  EXPECT_TRUE(DocManUtil::GetAuthenticationTicket(true, error, false).IsEmpty());
  EXPECT_TRUE(error);

  EXPECT_TRUE(Driver().Forms().empty());
  EXPECT_TRUE(Server().Requests().empty());
}

// A role query that does not reach the service leaves the roles unknown
// but the sign-in complete.
TEST_F(DocManSignInTest, RoleQueryLostInTransportWarnsAndTheSignInCompletes) {
  Fault drop = Fault::Drop("API_GetUserRole");
  drop.times = 2;  // the internet client sends again, once, on a kept connection
  Server().AddFault(drop);
  Driver().ExpectMessage(2253);
  bool error = true;
  EXPECT_FALSE(SignIn(&error).empty());
  EXPECT_FALSE(error);
  EXPECT_TRUE(DocManUtil::s_roles.empty());
  EXPECT_EQ(m_changes.changes, (std::vector<std::pair<int, int>>{{7, 8}}));
}

TEST_F(DocManSignInTest, AdministratorIsReadFromTheFreshRoles) {
  ASSERT_FALSE(SignIn().empty());
  EXPECT_TRUE(DocManUtil::IsOnlineUserAdministrator());
  Server().SetUserRoles(kDemoUser, {"Viewer", "administrator"});
  EXPECT_FALSE(DocManUtil::IsOnlineUserAdministrator());
  Server().SetUserRoles(kDemoUser, {"Viewer", "Administrator"});
  Server().AddFault(Fault::Shape("API_GetUserRole", vaultrix::ReplyShape::kMalformed));
  Driver().ExpectMessageText("[host message 2253]");
  EXPECT_FALSE(DocManUtil::IsOnlineUserAdministrator());
  EXPECT_TRUE(DocManUtil::IsOnlineUserAdministrator());
}

TEST_F(DocManSignInTest, DocManLoginCopiesTheTicketOfASignIn) {
  ExpectSignInForm(kDemoUser, kDemoPassword);
  Util::TString ticket;
  DocManUtil::DocManLogin(ticket);
  EXPECT_FALSE(ticket.IsEmpty());
  EXPECT_EQ(ticket, DocManUtil::s_ticket);
}

}  // namespace
}  // namespace kxtest
