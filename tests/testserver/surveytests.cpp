// The satisfaction survey service beside the document service: the
// eligibility answer, the survey page and the page's answer, over HTTPS.
#include <gtest/gtest.h>

#include "tests/testserver/serviceclient.h"

namespace vtstest {
namespace {

// Takes the survey service through its round: an XML question whether a store is eligible, the
// HTML page, and the form that page sends back. This application name is part of the address in
// each of them. An accepted answer is kept in Server().SurveyAnswers() and ends the store's
// eligibility until SetSurveyEligible restores it. The last test runs a server of its own because
// it needs a required application token.
constexpr const char* kApp = "nps0test1";

// The arguments go in without escaping, so callers must pass text that is free of markup
// characters.
std::string Eligibility(const std::string& token, const std::string& service, const std::string& dbid) {
  return "<eligibility><apptoken>" + token + "</apptoken><servicename>" + service + "</servicename><dbid>" + dbid +
         "</dbid></eligibility>";
}

class SurveyServiceTest : public ServiceTest {
 protected:
  // The action is left empty because the address itself names the operation.
  Reply AskEligibility(const std::string& body) {
    return client().Post(std::string("/s/") + kApp + "/REST/NPS/Eligible", "", body, "text/xml");
  }
  // The form is sent as given, so callers must have URL-encoded its values already.
  Reply Answer(const std::string& form) {
    return client().Post(std::string("/s/") + kApp + "/REST/NPS/SurveyResponse", "", form,
                         "application/x-www-form-urlencoded");
  }
};

TEST_F(SurveyServiceTest, AStoreIsEligibleUntilItAnswers) {
  Reply eligible = AskEligibility(Eligibility("token", "KXAttachedDocs", kDemoDbid));
  ASSERT_EQ(eligible.status, 200) << eligible.body;
  // The whole body is compared, so the order of the elements counts too. The survey id and cohort
  // given here are the ones the answer below sends back.
  EXPECT_EQ(eligible.body,
            "<response><message>ELIGIBLE</message><surveyid>KXAD-NPS-1</surveyid><cohortID>A</cohortID>"
            "<subscriptionStartDate>2024-01-15</subscriptionStartDate></response>");

  Reply answered = Answer(std::string("apptoken=token&dbid=") + kDemoDbid +
                          "&surveyid=KXAD-NPS-1&cohortid=A&score=9&comment=Quick+to+find+%26+attach");
  ASSERT_EQ(answered.status, 200) << answered.body;
  EXPECT_EQ(answered.Text("message"), "RECEIVED");
  std::vector<vaultrix::SurveyAnswer> answers = Server().SurveyAnswers();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].app, kApp);
  EXPECT_EQ(answers[0].dbid, kDemoDbid);
  EXPECT_EQ(answers[0].score, 9);
  // In a form "+" stands for a space and %26 for an ampersand; a bare ampersand would have ended
  // the comment field early.
  EXPECT_EQ(answers[0].comment, "Quick to find & attach");

  // One accepted answer is enough to turn the store away from now on.
  EXPECT_EQ(AskEligibility(Eligibility("token", "KXAttachedDocs", kDemoDbid)).body,
            "<response><message>NOT_ELIGIBLE</message></response>");
  ASSERT_TRUE(Server().SetSurveyEligible(kDemoDbid, true));
  EXPECT_EQ(AskEligibility(Eligibility("token", "KXAttachedDocs", kDemoDbid)).Text("message"), "ELIGIBLE");
  // Returns false for a store the server does not know.
  EXPECT_FALSE(Server().SetSurveyEligible("bnosuch01", true));
}

TEST_F(SurveyServiceTest, BadRequestsAreRefused) {
  // An unknown store is an ordinary "no" with status 200, while a request the service cannot take
  // gets 400. The third body lacks its closing tag; the fourth is well-formed but has the wrong
  // root element.
  const struct {
    std::string body;
    int status;
    const char* message;
  } kEligibility[] = {
      {Eligibility("token", "KXAttachedDocs", "bnosuch01"), 200, "NOT_ELIGIBLE"},
      {Eligibility("token", "OtherService", kDemoDbid), 400, "UNKNOWN_SERVICE"},
      {"<eligibility><apptoken>token</apptoken>", 400, "BAD_REQUEST"},
      {"<other/>", 400, "BAD_REQUEST"},
  };
  for (const auto& c : kEligibility) {
    SCOPED_TRACE(c.body);
    Reply reply = AskEligibility(c.body);
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.Text("message"), c.message);
  }
  // Each form has one thing wrong with it. A score that is absent gets the same message as one
  // that is too high.
  const struct {
    std::string form;
    const char* message;
  } kAnswers[] = {
      {"apptoken=token&dbid=bnosuch01&surveyid=KXAD-NPS-1&score=5", "UNKNOWN_DBID"},
      {std::string("apptoken=token&dbid=") + kDemoDbid + "&surveyid=OTHER&score=5", "UNKNOWN_SURVEY"},
      {std::string("apptoken=token&dbid=") + kDemoDbid + "&surveyid=KXAD-NPS-1&score=11", "BAD_SCORE"},
      {std::string("apptoken=token&dbid=") + kDemoDbid + "&surveyid=KXAD-NPS-1", "BAD_SCORE"},
  };
  for (const auto& c : kAnswers) {
    SCOPED_TRACE(c.form);
    Reply reply = Answer(c.form);
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(reply.Text("message"), c.message);
  }
  // None of the refused answers may have been recorded.
  EXPECT_TRUE(Server().SurveyAnswers().empty());
  // An address that names no survey application is no survey service.
  EXPECT_EQ(client()
                .Post("/s/short/REST/NPS/Eligible", "", Eligibility("t", "KXAttachedDocs", kDemoDbid), "text/xml")
                .errcode,
            vaultrix::errc::kInvalidInput);
}

TEST_F(SurveyServiceTest, TheSurveyPageSendsItsAnswerToItsOwnService) {
  // The query gives a survey id made of markup, which decodes to a bold tag, and a survey address
  // on another host. The page must show the first as text and ignore the second.
  Reply page = client().Get(std::string("/db/") + kApp +
                            "/gl/NPSSurvey.htm?app=Korvex%20Attached%20Documents&surveyid=%3Cb%3E&dbid=" + kDemoDbid +
                            "&surveyurl=https%3A%2F%2Fexample.com%2Fsteal");
  ASSERT_EQ(page.status, 200);
  // The form's address has no host, so the browser sends the answer to the server the page came
  // from, under the same application name.
  EXPECT_NE(page.body.find(std::string("action=\"/s/") + kApp + "/REST/NPS/SurveyResponse\""), std::string::npos);
  EXPECT_EQ(page.body.find("example.com"), std::string::npos);
  // Only the start of the escaped value is looked for, so it does not matter how the closing
  // bracket is written.
  EXPECT_NE(page.body.find("value=\"&lt;b"), std::string::npos) << page.body;
  // This searches the entire page, so the page's own markup must not use a plain bold tag either.
  EXPECT_EQ(page.body.find("<b>"), std::string::npos);
}

TEST_F(SurveyServiceTest, AnotherApplicationTokenThanTheServerRequiresIsRefused) {
  vaultrix::TestServerOptions options;
  options.app_token = "right";
  vaultrix::TestServer server(options);
  ASSERT_TRUE(server.Start());
  server.AddStore("Korvex Attached Documents", "bstore001");
  // The options name no certificate, so this server speaks plain HTTP and the client needs no CA
  // file.
  Client plain(server.BaseUrl(), {});
  Reply wrong = plain.Post(std::string("/s/") + kApp + "/REST/NPS/Eligible", "",
                           Eligibility("wrong", "KXAttachedDocs", "bstore001"), "text/xml");
  EXPECT_EQ(wrong.status, 401);
  EXPECT_EQ(wrong.Text("message"), "INVALID_APPTOKEN");
  // The same request with only the token changed, which shows that the token alone caused the 401.
  Reply right = plain.Post(std::string("/s/") + kApp + "/REST/NPS/Eligible", "",
                           Eligibility("right", "KXAttachedDocs", "bstore001"), "text/xml");
  EXPECT_EQ(right.Text("message"), "ELIGIBLE");
}

}  // namespace
}  // namespace vtstest
