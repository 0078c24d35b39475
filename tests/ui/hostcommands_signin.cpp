// The sign-in and sign-out commands as the host runs them ("kxw:login_docman"
// with its "nosignin" and "src" arguments, "kxw:docman_logout"), against the
// test server: the forms and messages a user sees, the requests sent and the
// sign-in state left behind.
#include <gtest/gtest.h>

#include <algorithm>

#include "host/hostuilib.h"
#include "host/internetclientlib.h"
#include "host/sim.h"
#include "online/docmanutil.h"
#include "tests/support/onlinefixture.h"

namespace kxtest {
namespace {

namespace sim = korvex::sim;
using vaultrix::Fault;

class SignInCommands : public OnlineTest {
 protected:
  // Runs the command line as a link does; the command always answers 0.
  void Run(const std::string& line) { EXPECT_EQ(sim::RunCommand(line), 0) << line; }

  // The sign-in requests that carried the placeholder ticket "1".
  std::size_t PlaceholderRefreshes() {
    auto requests = Server().RequestsWithAction("API_Authenticate");
    return std::count_if(requests.begin(), requests.end(),
                         [](const auto& r) { return r.body.find("<ticket>1</ticket>") != std::string::npos; });
  }
  static std::size_t LandingPagesOpened() {
    auto runs = sim::ExecutedCommands();
    return std::count_if(runs.begin(), runs.end(), [](const auto& r) {
      return r.command == "kxw:browser" && r.address.find("KXAttachedDocsLanding.html") != std::string::npos;
    });
  }
  static bool SignedInConstrictor() {
    bool state = false;
    EXPECT_TRUE(sim::ConstrictorState("DocManSignedIn", &state));
    return state;
  }
};

// The company file is bound to the demo store, so the association step
// succeeds at once: "src" decides message 123 alone, and "nosignin" adds a
// silent sign-in before the form.
TEST_F(SignInCommands, SignInOfABoundCompanyFile) {
  struct Case {
    const char* line;
    bool placeholderFirst;
    bool message123;
  };
  const Case cases[] = {
      {"kxw:login_docman", false, false},
      {"kxw:login_docman?src=menu", false, true},
      {"kxw:login_docman?src=Menu", false, false},
      {"kxw:login_docman?src=toolbar", false, false},
      {"kxw:login_docman?nosignin=y&src=menu", true, true},
      {"kxw:login_docman?nosignin=Y", false, false},
      {"kxw:login_docman?nosignin=yes", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Server().ClearRequests();
    ExpectSignInForm(kDemoUser, kDemoPassword);
    if (c.message123) Driver().ExpectMessage(123);

    Run(c.line);

    Driver().VerifyAllUsed();
    EXPECT_EQ(Driver().MessageNumbers().empty(), !c.message123);
    EXPECT_EQ(PlaceholderRefreshes(), c.placeholderFirst ? 1u : 0u);
    EXPECT_TRUE(Server().IsTicketValid(DocManUtil::s_ticket.c_str()));
    EXPECT_TRUE(SignedInConstrictor());
    Driver().ForgetShown();
  }
}

TEST_F(SignInCommands, ASignInHeldBeforeIsDroppedAndAskedForAgain) {
  std::string before = SignIn();
  ASSERT_FALSE(before.empty());
  ExpectSignInForm(kDemoUser, kDemoPassword);

  Run("kxw:login_docman");

  EXPECT_NE(std::string(DocManUtil::s_ticket.c_str()), before);
  EXPECT_FALSE(DocManUtil::s_ticket.IsEmpty());
}

TEST_F(SignInCommands, ACancelledSignInEndsWithoutAMessage) {
  Driver().ExpectFormClick(kSignInForm, 52);
  Run("kxw:login_docman?src=menu");
  EXPECT_TRUE(Driver().Messages().empty());
  EXPECT_TRUE(DocManUtil::s_ticket.IsEmpty());
  EXPECT_TRUE(Server().RequestsWithAction("API_GrantedDBs").empty());
}

TEST_F(SignInCommands, ASignInWithoutATicketSaysTheUserIsNotSignedIn) {
  Server().AddFault(Fault::Drop("API_Authenticate"));
  ExpectSignInForm(kDemoUser, kDemoPassword);
  char text[4096] = {};
  ICGetErrorString(IC_ERR_CONNECTION_LOST, text, sizeof text);
  Driver().ExpectMessageText(text).ExpectMessage(2213);

  Run("kxw:login_docman?src=menu");

  EXPECT_EQ(Driver().MessageNumbers(), (std::vector<int>{-1, 2213}));
  EXPECT_TRUE(DocManUtil::s_ticket.IsEmpty());
}

// No store can be claimed (the only one belongs to another company file),
// while the roles are read at the store address the debug INI names: the
// sign-in itself succeeds, and each association attempt fails with 2254.
// The one inside the sign-in may show the landing page; the command's own
// attempt shows it only without "nosignin".
class SignInWithoutAStore : public SignInCommands {
 protected:
  SignInWithoutAStore() { m_associate = false; }
  void SetUp() override {
    SignInCommands::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(Server().SetStoreVariable(kDemoDbid, "DocManAssociatedGuid", "{another-company-file}"));
    SetDebugIni("DocManAppURL", Server().StoreUrl(kDemoDbid));
  }
};

TEST_F(SignInWithoutAStore, NoSignInKeepsTheLandingPageAway) {
  struct Case {
    const char* line;
    std::size_t landingPages;
  };
  const Case cases[] = {
      {"kxw:login_docman?src=menu", 2},
      {"kxw:login_docman?nosignin=y&src=menu", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    sim::ClearExecutedCommands();
    ExpectSignInForm(kDemoUser, kDemoPassword);
    Driver().ExpectMessage(2254).ExpectMessage(2254);

    Run(c.line);

    Driver().VerifyAllUsed();
    EXPECT_EQ(LandingPagesOpened(), c.landingPages);
    EXPECT_FALSE(DocManUtil::s_ticket.IsEmpty());
    EXPECT_EQ(Driver().MessageNumbers(), (std::vector<int>{2254, 2254})) << "no message 123";
    Driver().ForgetShown();
  }
}

TEST_F(SignInCommands, SignOutEndsTheSessionAndSaysSo) {
  std::string ticket = SignIn();
  ASSERT_FALSE(ticket.empty());
  StateChangeRecorder changes;
  Server().ClearRequests();
  Driver().ExpectMessage(124);

  Run("kxw:docman_logout");

  ASSERT_EQ(Server().RequestsWithAction("API_SignOut").size(), 1u);
  EXPECT_FALSE(Server().IsTicketValid(ticket));
  EXPECT_TRUE(DocManUtil::s_ticket.IsEmpty());
  EXPECT_FALSE(SignedInConstrictor());
  EXPECT_EQ(changes.changes, (std::vector<std::pair<int, int>>{{8, 7}}));

  // Signed out already: nothing is sent, and the message is shown all the
  // same.
  Driver().ExpectMessage(124);
  Run("kxw:docman_logout");
  EXPECT_EQ(Server().RequestsWithAction("API_SignOut").size(), 1u);
  EXPECT_EQ(changes.changes.size(), 1u);
}

}  // namespace
}  // namespace kxtest
