// Keeping the ticket: the refresh timer, the outcomes of a refresh, the
// silent sign-in with the placeholder ticket, signing out and the company
// file closing.
#include <gtest/gtest.h>

#include <functional>

#include "host/hostuilib.h"
#include "host/sim.h"
#include "online/docmanutil.h"
#include "tests/support/onlinefixture.h"

namespace kxtest {
namespace {

using vaultrix::Fault;

constexpr DWORD kRefreshPeriodMs = 900000;

// A dropped connection.  The internet client sends a request again, once,
// when a connection it kept from an earlier exchange closes without a reply,
// so the retry is dropped too.
Fault DroppedConnection(const char* action) {
  Fault fault = Fault::Drop(action);
  fault.times = 2;
  return fault;
}

class DocManTicketTest : public OnlineTest {
 protected:
  void SetUp() override {
    OnlineTest::SetUp();
    if (HasFatalFailure()) return;
    m_ticket = SignIn();
    ASSERT_FALSE(m_ticket.empty());
    Server().ClearRequests();
  }

  static bool SignedInConstrictor() {
    bool state = false;
    EXPECT_TRUE(korvex::sim::ConstrictorState("DocManSignedIn", &state));
    return state;
  }

  // The refresh timer on the host's main frame window, or null.
  static const korvex::sim::TimerState* RefreshTimer(const std::vector<korvex::sim::TimerState>& timers) {
    for (const auto& t : timers) {
      if (t.window == GetKXFrameWind() && t.id == DocManUtil::s_ticketTimerId) return &t;
    }
    return nullptr;
  }

  // The ticket each API_Authenticate request sent, in order.
  std::vector<std::string> RefreshTickets() {
    std::vector<std::string> tickets;
    for (const auto& r : Server().RequestsWithAction("API_Authenticate")) {
      std::size_t open = r.body.find("<ticket>");
      std::size_t close = r.body.find("</ticket>");
      tickets.push_back(open == std::string::npos ? "" : r.body.substr(open + 8, close - open - 8));
    }
    return tickets;
  }

  std::string m_ticket;
};

TEST_F(DocManTicketTest, TimerRefreshesTheTicketAfterThePeriodWithoutAGoodReply) {
  auto timers = korvex::sim::Timers();
  const korvex::sim::TimerState* timer = RefreshTimer(timers);
  ASSERT_NE(timer, nullptr);
  EXPECT_EQ(timer->periodMs, kRefreshPeriodMs);

  // A good reply part way starts the period anew.
  korvex::sim::AdvanceClock(600000);
  bool error = true;
  EXPECT_EQ(DocManUtil::GetUserRoles(true, error).size(), 1u);
  EXPECT_FALSE(error);
  korvex::sim::AdvanceClock(kRefreshPeriodMs - 1);
  EXPECT_TRUE(Server().RequestsWithAction("API_Authenticate").empty());

  Util::TString cookie = DocManUtil::s_ticketCookie;
  korvex::sim::AdvanceClock(1);
  ASSERT_EQ(RefreshTickets(), std::vector<std::string>{m_ticket});
  EXPECT_NE(DocManUtil::s_ticket.c_str(), m_ticket);
  EXPECT_TRUE(Server().IsTicketValid(DocManUtil::s_ticket.c_str()));
  EXPECT_EQ(DocManUtil::s_userId.c_str(), Server().UserId(kDemoUser));
  EXPECT_TRUE(DocManUtil::s_roles.empty());  // read again on next use
  EXPECT_EQ(DocManUtil::s_ticketCookie, cookie);
  EXPECT_TRUE(SignedInConstrictor());

  // The refresh's own good reply restarts the period; the next one sends the
  // fresh ticket.
  std::string fresh = DocManUtil::s_ticket.c_str();
  korvex::sim::AdvanceClock(kRefreshPeriodMs);
  EXPECT_EQ(RefreshTickets(), (std::vector<std::string>{m_ticket, fresh}));
}

// Each outcome of a refresh: which state survives it.
TEST_F(DocManTicketTest, RefreshOutcomes) {
  struct Case {
    const char* name;
    std::function<void()> fault;
    bool kept;
  };
  const Case cases[] = {
      {"too early (errcode 100)", [this] { Server().AddFault(Fault::ServiceError("API_Authenticate", 100)); }, true},
      {"connection dropped", [this] { Server().AddFault(DroppedConnection("API_Authenticate")); }, true},
      {"ticket expired (errcode 22)", [this] { Server().AddFault(Fault::ServiceError("API_Authenticate", 22)); },
       false},
      {"other service error", [this] { Server().AddFault(Fault::ServiceError("API_Authenticate", 1)); }, false},
      {"good reply without a ticket",
       [this] {
         Fault fault;
         fault.action = "API_Authenticate";
         fault.run_action = false;
         Server().AddFault(fault);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Server().ClearFaults();
    if (DocManUtil::s_ticket.IsEmpty()) {
      m_ticket = SignIn();
      ASSERT_FALSE(m_ticket.empty());
    }
    bool error = false;
    DocManUtil::GetUserRoles(false, error);
    ASSERT_FALSE(DocManUtil::s_roles.empty());
    Util::TString userId = DocManUtil::s_userId;
    Util::TString cookies[] = {DocManUtil::s_ticketCookie, DocManUtil::s_authId, DocManUtil::s_agentId};

    c.fault();
    DocManUtil::RefreshAuthenticationTicket();

    if (c.kept) {
      EXPECT_EQ(DocManUtil::s_ticket.c_str(), m_ticket);
      EXPECT_EQ(DocManUtil::s_userId, userId);
      EXPECT_EQ(DocManUtil::s_ticketCookie, cookies[0]);
      EXPECT_EQ(DocManUtil::s_authId, cookies[1]);
      EXPECT_EQ(DocManUtil::s_agentId, cookies[2]);
      EXPECT_EQ(DocManUtil::s_roles.size(), 1u);
      EXPECT_TRUE(SignedInConstrictor());
    } else {
      EXPECT_TRUE(DocManUtil::s_ticket.IsEmpty());
      EXPECT_TRUE(DocManUtil::s_userId.IsEmpty());
      EXPECT_TRUE(DocManUtil::s_ticketCookie.IsEmpty());
      EXPECT_TRUE(DocManUtil::s_roles.empty());
      EXPECT_FALSE(SignedInConstrictor());
    }
  }
  EXPECT_NE(Log().find("Ticket refresh error.  See kxwin.log for details."), std::string::npos);
}

// While the placeholder "1" waits for the service, any answer but a fresh
// ticket forgets it; the service does not know "1".
TEST_F(DocManTicketTest, PlaceholderTicketIsForgottenUnlessTheRefreshSucceeds) {
  DocManUtil::LogOut();
  const std::function<void()> faults[] = {
      [] {},
      [this] { Server().AddFault(Fault::ServiceError("API_Authenticate", 100)); },
      [this] { Server().AddFault(DroppedConnection("API_Authenticate")); },
  };
  for (const auto& fault : faults) {
    Server().ClearRequests();
    Server().ClearFaults();
    fault();
    DocManUtil::RequestTicketWithoutSignIn();
    std::vector<std::string> sent = RefreshTickets();
    ASSERT_FALSE(sent.empty());
    for (const std::string& ticket : sent) EXPECT_EQ(ticket, "1");
    EXPECT_TRUE(DocManUtil::s_ticket.IsEmpty());
    EXPECT_FALSE(SignedInConstrictor());
  }
  EXPECT_EQ(Driver().Forms().size(), 1u);  // the fixture's sign-in only

  // With a ticket held it asks nothing.
  m_ticket = SignIn();
  Server().ClearRequests();
  DocManUtil::RequestTicketWithoutSignIn();
  EXPECT_TRUE(Server().Requests().empty());
  EXPECT_EQ(DocManUtil::s_ticket.c_str(), m_ticket);
}

// A service that knows the session answers the placeholder with a ticket:
// signed in, without the form and without a state-change notification.
TEST_F(DocManTicketTest, APlaceholderTheServiceAnswersSignsInSilently) {
  DocManUtil::LogOut();
  ASSERT_FALSE(SignedInConstrictor());
  ASSERT_TRUE(Server().AcceptTicket("1", kDemoUser));
  Server().ClearRequests();
  StateChangeRecorder changes;

  DocManUtil::RequestTicketWithoutSignIn();

  EXPECT_EQ(RefreshTickets(), std::vector<std::string>{"1"});
  std::string ticket = DocManUtil::s_ticket.c_str();
  EXPECT_NE(ticket, "1");
  EXPECT_TRUE(Server().IsTicketValid(ticket));
  EXPECT_EQ(DocManUtil::s_userId.c_str(), Server().UserId(kDemoUser));
  EXPECT_TRUE(DocManUtil::s_roles.empty());
  EXPECT_TRUE(SignedInConstrictor());
  EXPECT_TRUE(changes.changes.empty());
  EXPECT_EQ(Driver().Forms().size(), 1u);  // the fixture's sign-in only
}

TEST_F(DocManTicketTest, SignOutSendsTheTicketAndClearsTheState) {
  StateChangeRecorder changes;
  DocManUtil::LogOut();

  auto requests = Server().RequestsWithAction("API_SignOut");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].path, "/db/main");
  EXPECT_NE(requests[0].body.find("<ticket>" + m_ticket + "</ticket>"), std::string::npos);
  EXPECT_FALSE(Server().IsTicketValid(m_ticket));
  EXPECT_TRUE(DocManUtil::s_ticket.IsEmpty());
  EXPECT_TRUE(DocManUtil::s_userId.IsEmpty());
  EXPECT_TRUE(DocManUtil::s_agentId.IsEmpty());
  EXPECT_TRUE(DocManUtil::s_roles.empty());
  EXPECT_FALSE(SignedInConstrictor());
  EXPECT_EQ(changes.changes, (std::vector<std::pair<int, int>>{{8, 7}}));

  // Signed out: nothing is sent and nobody is told.
  Server().ClearRequests();
  DocManUtil::LogOut();
  EXPECT_TRUE(Server().Requests().empty());
  EXPECT_EQ(changes.changes.size(), 1u);

  // The timer runs on and finds no ticket.
  korvex::sim::AdvanceClock(kRefreshPeriodMs);
  EXPECT_TRUE(Server().Requests().empty());
}

TEST_F(DocManTicketTest, ClosingTheCompanyFileForgetsTheSignInTheTimerAndWorkOffline) {
  ASSERT_NE(RefreshTimer(korvex::sim::Timers()), nullptr);
  korvex::sim::CloseCompanyFile();

  EXPECT_TRUE(DocManUtil::s_ticket.IsEmpty());
  EXPECT_TRUE(DocManUtil::s_ticketCookie.IsEmpty());
  EXPECT_TRUE(DocManUtil::s_roles.empty());
  EXPECT_FALSE(SignedInConstrictor());
  EXPECT_EQ(DocManUtil::s_ticketTimerId, 0u);
  for (const auto& t : korvex::sim::Timers()) EXPECT_NE(t.window, GetKXFrameWind());

  // Work Offline chosen with the next company file lasts until it closes.
  std::string error;
  ASSERT_TRUE(korvex::sim::OpenCompanyFile(m_companyPath, &error)) << error;
  Driver().ExpectFormClick(kSignInForm, 114);
  bool failed = true;
  EXPECT_TRUE(DocManUtil::GetAuthenticationTicket(true, failed, true).IsEmpty());
  EXPECT_TRUE(DocManUtil::IsSignInDeclined());
  Reopen();
  EXPECT_FALSE(DocManUtil::IsSignInDeclined());
  Driver().ExpectFormClick(kSignInForm, 52);
  EXPECT_TRUE(DocManUtil::GetAuthenticationTicket(true, failed, true).IsEmpty());
  EXPECT_TRUE(failed);
  EXPECT_TRUE(Server().Requests().empty());
}

}  // namespace
}  // namespace kxtest
