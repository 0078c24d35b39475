// The commands that open the online store's pages in the host's browser
// ("kxw:docman_online", "kxw:docman_manage_users"): the arguments handed to
// "kxw:browser", the address with the sign-in cookies, and that the address
// never reaches the host log.
#include <gtest/gtest.h>

#include <cctype>

#include "host/sim.h"
#include "online/docmanutil.h"
#include "tests/support/onlinefixture.h"

namespace kxtest {
namespace {

namespace sim = korvex::sim;

class StorePageCommands : public OnlineTest {
 protected:
  // The browser runs the command made, in order.
  static std::vector<sim::ExecutedCommand> BrowserRuns() {
    std::vector<sim::ExecutedCommand> runs;
    for (const sim::ExecutedCommand& run : sim::ExecutedCommands()) {
      if (run.command == "kxw:browser") runs.push_back(run);
    }
    return runs;
  }
  // `address` without its time stamp, which must close it.
  static std::string WithoutTimestamp(const std::string& address) {
    std::size_t at = address.rfind("&timestamp=");
    EXPECT_NE(at, std::string::npos) << address;
    if (at == std::string::npos) return address;
    std::string seconds = address.substr(at + 11);
    EXPECT_FALSE(seconds.empty());
    for (char c : seconds) EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(c))) << address;
    return address.substr(0, at);
  }
};

TEST_F(StorePageCommands, OpenTheStoreSignedInThroughTheBrowserCommand) {
  ASSERT_FALSE(SignIn().empty());
  const std::string cookies = "?iamticket=" + std::string(DocManUtil::s_ticketCookie.c_str()) +
                              "&authid=" + DocManUtil::s_authId.c_str() + "&agentid=" + DocManUtil::s_agentId.c_str();
  struct Case {
    const char* command;
    const char* extra;
  };
  const Case cases[] = {
      {"kxw:docman_online", "&direct=1"},
      {"kxw:docman_manage_users", "&view=manageUsers&direct=1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    sim::ClearExecutedCommands();
    EXPECT_EQ(sim::RunCommand(c.command), 0);
    std::vector<sim::ExecutedCommand> runs = BrowserRuns();
    ASSERT_EQ(runs.size(), 1u);
    ASSERT_EQ(runs[0].arguments.size(), 3u);
    EXPECT_EQ(runs[0].arguments[0].first, "url");
    EXPECT_EQ(runs[0].arguments[1], (std::pair<std::string, std::string>{"external", "y"}));
    EXPECT_EQ(runs[0].arguments[2], (std::pair<std::string, std::string>{"useNewIEWindow", "y"}));
    EXPECT_EQ(runs[0].address, runs[0].arguments[0].second);
    EXPECT_EQ(WithoutTimestamp(runs[0].address), Server().StoreUrl(kDemoDbid) + cookies + c.extra);
  }
  // The addresses carry the session's cookies: none reaches the log.
  std::string log = Log();
  for (const Util::TString* secret : {&DocManUtil::s_ticketCookie, &DocManUtil::s_authId, &DocManUtil::s_agentId}) {
    EXPECT_EQ(log.find(secret->c_str()), std::string::npos);
  }
  EXPECT_EQ(log.find(Server().StoreUrl(kDemoDbid) + "?"), std::string::npos);
}

TEST_F(StorePageCommands, WithoutASignInTheAddressHasNoCookies) {
  EXPECT_EQ(sim::RunCommand("kxw:docman_online"), 0);
  std::vector<sim::ExecutedCommand> runs = BrowserRuns();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(WithoutTimestamp(runs[0].address), Server().StoreUrl(kDemoDbid) + "?direct=1");
}

class StorePageWithoutAStore : public StorePageCommands {
 protected:
  StorePageWithoutAStore() { m_associate = false; }
};

// Nobody is signed in and the company file names no store: the store has
// no address, the association tells the user so, and no page is opened.
TEST_F(StorePageWithoutAStore, OpensNothing) {
  Driver().ExpectMessage(2213).ExpectMessage(2213);
  EXPECT_EQ(sim::RunCommand("kxw:docman_online"), 0);
  EXPECT_EQ(sim::RunCommand("kxw:docman_manage_users"), 0);
  EXPECT_TRUE(BrowserRuns().empty());
}

}  // namespace
}  // namespace kxtest
