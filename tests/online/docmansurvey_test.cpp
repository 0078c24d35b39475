// The two pages of the maker's web services in the host's browser: the
// sign-up landing page with the checks before it, and the satisfaction
// survey, whose eligibility the survey service of the test server answers
// over HTTPS.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "host/hostuilib.h"
#include "host/sim.h"
#include "online/docmanutil.h"
#include "tests/support/onlinefixture.h"

namespace kxtest {
namespace {

namespace sim = korvex::sim;
using Arguments = std::vector<std::pair<std::string, std::string>>;

// The runs of the host's browser command since the runs were last cleared.
std::vector<sim::ExecutedCommand> BrowserRuns() {
  std::vector<sim::ExecutedCommand> runs;
  for (const sim::ExecutedCommand& c : sim::ExecutedCommands()) {
    // Other commands the host recorded are dropped here, so a test can count the opened pages by
    // the size of the result.
    if (c.command == "kxw:browser") runs.push_back(c);
  }
  return runs;
}

// The runs are cleared after the base set-up, not before it, so that a command run while the host
// is being prepared cannot count as a page opened by the test.
class LandingPageTest : public OnlineTest {
 protected:
  void SetUp() override {
    OnlineTest::SetUp();
    sim::ClearExecutedCommands();
  }
};

// Both ways in are tried: the host command first, then a direct call of ShowLandingPage with
// another address configured.
TEST_F(LandingPageTest, TheActivateCommandOpensTheLandingPage) {
  EXPECT_EQ(sim::RunCommand("kxw:docman_activate"), 0);
  std::vector<sim::ExecutedCommand> runs = BrowserRuns();
  ASSERT_EQ(runs.size(), 1u);
  // Arguments is a vector, so the order of the pairs is compared along with their values. The url
  // pair is compared with what GetLandingPageURL returns, and the literal address in the next
  // check pins that default down.
  EXPECT_EQ(runs[0].arguments, (Arguments{{"HideURL", "y"},
                                          {"showToolbar", "y"},
                                          {"browserSize", "fullClient"},
                                          {"center", "y"},
                                          {"modal", "n"},
                                          {"windowTitle", "Sign Up For Korvex Attached Documents"},
                                          {"url", DocManUtil::GetLandingPageURL().c_str()}}));
  EXPECT_EQ(runs[0].address, "http://www.norvane.com/attacheddocs/KXAttachedDocsLanding.html?kxbrowser=y");

  // The debug INI value replaces the whole address: the page opens at exactly this text, and
  // kxbrowser=y is not appended to it. Without the clearing that follows, the run from the first
  // half would still be listed and the count would be 2.
  SetDebugIni("DocManLandingPageURL", "https://landing.example/sign-up?from=kx");
  sim::ClearExecutedCommands();
  DocManUtil::ShowLandingPage();
  ASSERT_EQ(BrowserRuns().size(), 1u);
  EXPECT_EQ(BrowserRuns()[0].address, "https://landing.example/sign-up?from=kx");
}

// Each of the first three obstacles is removed again before the next is set up, so every case
// meets one reason only.
TEST_F(LandingPageTest, WhatKeepsTheLandingPageClosed) {
  // Disabled for testing: warning 2277.
  SetDataIni("BETA", "DocManDisabledForTesting", "y");
  // The warning is registered before the call that shows it, and VerifyAllUsed afterwards fails
  // the test if it was never shown.
  Driver().ExpectMessage(2277);
  DocManUtil::ShowLandingPage();
  Driver().VerifyAllUsed();
  SetDataIni("BETA", "DocManDisabledForTesting", "N");

  // The host refuses the sign-up page's feature: nothing shown.
  sim::RefuseLaunchFeature(1043);
  // No message is registered for this case. What it relies on is the check of the browser runs at
  // the end of the test.
  DocManUtil::ShowLandingPage();
  sim::ClearLaunchFeatureRefusals();

  // An accountant edition: the host's message instead.
  sim::SetEditionFlavor("accountant");
  Driver().ExpectMessageText(
      "<b>Attached Documents</b>\nAttached Documents is not offered in the accountant edition of Korvex.");
  DocManUtil::ShowLandingPage();
  Driver().VerifyAllUsed();
  // This has to be an ASSERT, because calling back() on an empty list would be undefined
  // behaviour.
  ASSERT_FALSE(Driver().Messages().empty());
  EXPECT_EQ(Driver().Messages().back().kind, sim::ShownMessage::Kind::kInfo);
  EXPECT_EQ(Driver().Messages().back().templateId, 146);
  sim::SetEditionFlavor("pro");

  // A sample company file: warning 2263.
  sim::CompanyFileOptions options;
  options.sample = true;
  // The sample file comes last because nothing in this test opens the earlier company file again.
  std::filesystem::path sample = m_companyDir.path() / "Sample.kxc";
  std::string error;
  ASSERT_TRUE(sim::CreateCompanyFile(sample, options, &error)) << error;
  ASSERT_TRUE(sim::OpenCompanyFile(sample, &error)) << error;
  Driver().ExpectMessage(2263);
  DocManUtil::ShowLandingPage();
  Driver().VerifyAllUsed();

  // One check serves all four cases: the runs were cleared in SetUp and not since, so a page
  // opened by any of them would still be listed here.
  EXPECT_TRUE(BrowserRuns().empty());
}

// Points the regular and the alternate survey service at two different apps of the same test
// server, so the app name in a request path or a page address tells which of them was used.
class SurveyTest : public OnlineTest {
 protected:
  static constexpr const char* kApp = "nps4test1";
  static constexpr const char* kAlternateApp = "nps4alt02";

  void SetUp() override {
    OnlineTest::SetUp();
    // A fatal failure in the base set-up returns only from that function. Without this check the
    // lines below would go on to use a server that may not have started.
    if (HasFatalFailure()) return;
    SetDebugIni("DocManSurveyServiceURL", Server().SurveyServiceUrl(kApp));
    SetDebugIni("DocManAlternateSurveyServiceURL", Server().SurveyServiceUrl(kAlternateApp));
    sim::ClearExecutedCommands();
    Server().ClearRequests();
  }

  std::vector<vaultrix::ReceivedRequest> SurveyRequests() {
    std::vector<vaultrix::ReceivedRequest> requests;
    for (const vaultrix::ReceivedRequest& r : Server().Requests()) {
      // Searching backwards from position 0 can match only at the start, which makes this a prefix
      // test: "/s/nps4test1/REST/NPS/Eligible" is kept, while a path under "/db/" is not.
      if (r.path.rfind("/s/", 0) == 0) requests.push_back(r);
    }
    return requests;
  }

  std::string PageBase(const char* app) { return Server().BaseUrl() + "/db/" + app + "/gl/NPSSurvey.htm"; }
};

// Follows one survey from the eligibility request to the browser command: the offer set on the
// server has to come back in the page address, joined by the token, the database ID and the user's
// email.
TEST_F(SurveyTest, AnEligibleStoreIsOfferedTheSurveyPageWithItsValuesEncoded) {
  // Signing in is what gives the page address its email; without it that parameter stays empty.
  ASSERT_FALSE(SignIn().empty());
  Server().ClearRequests();
  vaultrix::SurveyOffer offer;
  // The values hold characters that would break a query string. Left as it is, the & would end
  // surveyid after "KX AD" and begin a new parameter; encoded, the value becomes
  // KX%20AD%26NPS%3D1, and A/B becomes A%2FB.
  offer.survey_id = "KX AD&NPS=1";
  offer.cohort_id = "A/B";
  offer.subscription_start_date = "2024-01-15";
  Server().SetSurveyOffer(offer);
  const std::string token = DocManUtil::GetAppToken().c_str();

  // Taken before the call so that the timestamp in the address can be held between two readings of
  // the same clock. Both bounds are inclusive, since the readings often fall in the same second.
  const std::time_t before = std::time(nullptr);
  DocManUtil::ShowSatisfactionSurvey();

  std::vector<vaultrix::ReceivedRequest> requests = SurveyRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].path, std::string("/s/") + kApp + "/REST/NPS/Eligible");
  EXPECT_TRUE(requests[0].tls);
  EXPECT_EQ(requests[0].Header("Content-Type"), "text/xml");
  EXPECT_EQ(requests[0].body, "<eligibility><apptoken>" + token +
                                  "</apptoken><servicename>KXAttachedDocs</servicename><dbid>" + kDemoDbid +
                                  "</dbid></eligibility>");

  std::vector<sim::ExecutedCommand> runs = BrowserRuns();
  ASSERT_EQ(runs.size(), 1u);
  const Arguments& args = runs[0].arguments;
  // The checks below index the first argument and step past it, so the size must be certain before
  // they run.
  ASSERT_EQ(args.size(), 8u);
  // The url argument is left out here and checked by itself, because it ends in a time that
  // differs from run to run.
  EXPECT_EQ(Arguments(args.begin() + 1, args.end()), (Arguments{{"HideURL", "y"},
                                                                {"ShowToolbar", "n"},
                                                                {"Unique", "y"},
                                                                {"Center", "y"},
                                                                {"Height", "300"},
                                                                {"Width", "250"},
                                                                {"modal", "y"}}));
  const std::string& url = args[0].second;
  EXPECT_EQ(args[0].first, "url");
  // The service address is encoded with its path as one value, so the slashes of
  // /REST/NPS/SurveyResponse appear as %2F. The token is inserted as it is, which holds only while
  // it has no character that needs encoding; the next test covers one that does.
  const std::string expected = PageBase(kApp) +
                               "?app=Korvex%20Attached%20Documents&surveyid=KX%20AD%26NPS%3D1&cohortid=A%2FB"
                               "&servicename=KXAttachedDocs&skuname=123&servicesubscriptiondate=2024-01-15"
                               "&authheader=&surveyurl=" +
                               std::string(Util::EncodeURIComponent(Server().SurveyServiceUrl(kApp).c_str(), 0)) +
                               "%2FREST%2FNPS%2FSurveyResponse&apptoken=" + token + "&dbid=" + kDemoDbid +
                               "&email=demo%40example.com&timestamp=";
  // A shorter or different address has to stop the test here, because the next line reads from the
  // position where the expected text ends. The timestamp is the last parameter, so the number
  // starts exactly there.
  ASSERT_EQ(url.substr(0, expected.size()), expected);
  const long long stamp = std::atoll(url.c_str() + expected.size());
  EXPECT_GE(stamp, static_cast<long long>(before));
  EXPECT_LE(stamp, static_cast<long long>(std::time(nullptr)));
  EXPECT_EQ(runs[0].address, url);
}

// The eligibility request's values stand as element text whatever they
// hold: a token with XML's special characters is escaped in the body and
// arrives as it is.
TEST_F(SurveyTest, TheEligibilityBodyIsEscaped) {
  // Holds the five characters XML treats specially, of which only <, > and & have to be escaped in
  // element text.
  const std::string token = "t<k>&'\"n";
  SetDebugIni("DocManAppToken", token);
  DocManUtil::ShowSatisfactionSurvey();
  std::vector<vaultrix::ReceivedRequest> requests = SurveyRequests();
  ASSERT_EQ(requests.size(), 1u);
  // The quotes are expected unchanged, so t<k>&'"n is sent as t&lt;k&gt;&amp;'"n.
  EXPECT_NE(requests[0].body.find("<apptoken>t&lt;k&gt;&amp;'\"n</apptoken>"), std::string::npos) << requests[0].body;
  // The service read it as one token and answered; the page address carries
  // it percent-encoded.
  ASSERT_EQ(BrowserRuns().size(), 1u);
  // Percent-encoding picks a different set from XML: the apostrophe stays, while the double quote
  // becomes %22. The closing & in the searched text shows that the value ends there and was not
  // cut or extended.
  EXPECT_NE(BrowserRuns()[0].address.find("&apptoken=t%3Ck%3E%26'%22n&"), std::string::npos);
}

TEST_F(SurveyTest, ASurveyTestUserAsksTheAlternateService) {
  // This data INI entry moves both steps to the alternate service: the eligibility request goes to
  // its app, and the page is opened from that app too.
  SetDataIni("MISC", "DOCMANNPSUSERTB", "1");
  DocManUtil::ShowSatisfactionSurvey();
  std::vector<vaultrix::ReceivedRequest> requests = SurveyRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].path, std::string("/s/") + kAlternateApp + "/REST/NPS/Eligible");
  ASSERT_EQ(BrowserRuns().size(), 1u);
  EXPECT_EQ(BrowserRuns()[0].address.rfind(PageBase(kAlternateApp) + "?app=", 0), 0u);
  // Not signed in: no remembered user ID, so the email is empty.
  EXPECT_NE(BrowserRuns()[0].address.find("&email=&"), std::string::npos) << BrowserRuns()[0].address;
}

// Nothing is shown when the store is not eligible or the exchange fails; a
// suppressed survey sends no request at all.
TEST_F(SurveyTest, NoSurveyWithoutAnEligibleAnswer) {
  // The request count tells at which point a case stops. A refusal or a failed exchange still
  // costs one request, while suppression is decided before anything is sent. The suppressed case
  // has to stay last, since its INI entry is not taken back and a case after it would send
  // nothing.
  const struct {
    const char* what;
    std::function<void()> setUp;
    std::size_t requests;
  } kCases[] = {
      {"not eligible", [this] { ASSERT_TRUE(Server().SetSurveyEligible(kDemoDbid, false)); }, 1},
      {"an HTTP error",
       [this] {
         vaultrix::Fault fault;
         // The prefix limits the fault to the survey service; other paths of the server go on
         // answering.
         fault.path_prefix = "/s/";
         fault.http_status = 500;
         Server().AddFault(fault);
       },
       1},
      {"a reply that is not XML",
       [this] {
         vaultrix::Fault fault;
         fault.path_prefix = "/s/";
         fault.shape = vaultrix::ReplyShape::kMalformed;
         Server().AddFault(fault);
       },
       1},
      {"a dropped connection",
       [this] {
         vaultrix::Fault fault;
         fault.path_prefix = "/s/";
         fault.drop_connection = true;
         Server().AddFault(fault);
       },
       1},
      {"suppressed by the data INI", [this] { SetDataIni("MISC", "DOCMANSURVEYDONTSHOW", "x"); }, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    Server().ClearRequests();
    c.setUp();
    DocManUtil::ShowSatisfactionSurvey();
    // The server counts a request even when it drops the connection or answers with an error, so
    // those cases expect 1 and not 0.
    EXPECT_EQ(SurveyRequests().size(), c.requests);
    EXPECT_TRUE(BrowserRuns().empty());
    Server().ClearFaults();
  }
}

TEST_F(SurveyTest, AnEligibleAnswerWithoutASurveyIdStillOpensThePage) {
  vaultrix::SurveyOffer offer;
  // Only the survey ID is emptied; the cohort keeps the default of SurveyOffer, which shows up as
  // A in the address. An empty ID keeps its parameter, as "surveyid=", and does not prevent the
  // page.
  offer.survey_id.clear();
  Server().SetSurveyOffer(offer);
  DocManUtil::ShowSatisfactionSurvey();
  ASSERT_EQ(BrowserRuns().size(), 1u);
  EXPECT_NE(BrowserRuns()[0].address.find("&surveyid=&cohortid=A&"), std::string::npos);
}

// The survey service's answer is awaited a bounded time: a service that
// does not answer holds the UI thread only that long.
TEST_F(SurveyTest, TheEligibilityRequestIsBoundedInTime) {
  vaultrix::Fault fault;
  fault.path_prefix = "/s/";
  // The three times are far apart on purpose: the client gives up after 300 ms, the server would
  // answer after 30 s, and the limit checked is 10 s. A slow machine still passes, but waiting for
  // the reply does not.
  fault.delay = std::chrono::seconds(30);
  Server().AddFault(fault);
  sim::SetTransportWaitMs(300);
  const auto started = std::chrono::steady_clock::now();
  DocManUtil::ShowSatisfactionSurvey();
  const auto waited = std::chrono::steady_clock::now() - started;
  // Put back before the checks, so the short wait does not carry over into later exchanges.
  sim::SetTransportWaitMs(0);
  EXPECT_LT(waited, std::chrono::seconds(10));
  EXPECT_TRUE(BrowserRuns().empty());
  EXPECT_NE(Log().find("no answer from the survey service (result 800C000B"), std::string::npos);
}

}  // namespace
}  // namespace kxtest
