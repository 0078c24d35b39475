// The reply parser's reading of the service's errors: the map from the
// service's error codes to result codes and host messages, what is shown
// and logged, and the sign-in state a lost sign-in clears.
#include <gtest/gtest.h>

#include <string>

#include "host/hostmainmodule.h"
#include "host/hosttoolslib.h"
#include "host/sim.h"
#include "online/docmanparser.h"
#include "online/docmanutil.h"
#include "tests/online/docmanparser_fixture.h"

namespace {

constexpr HRESULT kDefaultResult = static_cast<HRESULT>(0x80043819);
constexpr short kDefaultMessage = 2228;

std::string ErrorReply(int code, const std::string& text, const std::string& detail = "some detail") {
  return kxtest::ReplyTest::Envelope("<errcode>" + std::to_string(code) + "</errcode>\n<errtext>" + text +
                                     "</errtext>\n<errdetail>" + detail + "</errdetail>");
}

// Counts the calls of ExtractData, which only an error-free reply reaches.
class CountingParser : public DocManParser {
 public:
  using DocManParser::DocManParser;
  HRESULT ExtractData(IXMLDOMDocument2* doc) override {
    ++extracted;
    return doc != nullptr ? 7 : -1;
  }
  int extracted = 0;
};

class DocManParserErrors : public kxtest::ReplyTest {
 protected:
  void SignIn() {
    DocManUtil::s_ticket = "TICKET-SECRET";
    DocManUtil::s_userId = "u1";
    DocManUtil::s_ticketCookie = "c1";
    DocManUtil::s_authId = "a1";
    DocManUtil::s_agentId = "g1";
    DocManUtil::s_roles = {Util::TString("Administrator")};
  }
  bool SignedIn() const {
    return !DocManUtil::s_ticket.IsEmpty() || !DocManUtil::s_userId.IsEmpty() || !DocManUtil::s_roles.empty() ||
           !DocManUtil::s_ticketCookie.IsEmpty() || !DocManUtil::s_authId.IsEmpty() || !DocManUtil::s_agentId.IsEmpty();
  }
};

// The whole map, one reply per case: what Parse returns, whether the
// sign-in state goes, what HandleParserDetailedError returns and shows.
TEST_F(DocManParserErrors, ServiceErrorMap) {
  const struct {
    int code;
    const char* text;
    std::uint32_t result;
    int message;
    bool clearsSignIn;
  } kCases[] = {
      {2, "Variable DocManAssociatedGuid not found.", 0x80043825, 2256, false},
      {2, "No such record.", 0x80043826, 2257, false},
      {2, "Variable", 0x80043826, 2257, false},    // too short for "not found."
      {2, "not found.", 0x80043826, 2257, false},  // does not begin "Variable"
      {3, "Access denied.", 0x80043821, 2202, false},
      {4, "User not signed in.", 0x80043808, 2213, true},
      {20, "Unknown user.", 0x80043808, 2213, true},
      {21, "Unknown user.", 0x80043808, 2213, true},
      {22, "Ticket expired.", 0x80043808, 2213, true},
      {32, "No such user.", 0x80043829, 2251, true},
      {70, "Locked.", 0x80043807, 2209, false},
      {71, "Locked.", 0x80043807, 2209, false},
      {82, "Too big.", 0x80043814, 2204, false},
      {100, "Busy.", 0x80043815, 2206, false},
      {152, "Over limit.", 0x8004382C, 2271, false},
      {999, "Down.", 0x8004382B, 2265, false},
      {1000, "Odd.", 0x8004382D, 2273, false},
      {5, "Other.", 0x8004382D, 2273, false},
      {-7, "Negative.", 0x8004382D, 2273, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.code) + " " + c.text);
    SignIn();
    korvex::sim::ClearShownMessages();
    DocManParser parser(Reply(ErrorReply(c.code, c.text)));
    HRESULT hr = parser.Parse();
    EXPECT_EQ(static_cast<std::uint32_t>(hr), 0x80043804u);
    EXPECT_EQ(parser.GetErrorCode(), c.code);
    EXPECT_EQ(!SignedIn(), c.clearsSignIn);

    EXPECT_EQ(static_cast<std::uint32_t>(parser.HandleParserDetailedError(hr, kDefaultResult, kDefaultMessage, true)),
              c.result);
    auto shown = korvex::sim::ShownMessages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].kind, korvex::sim::ShownMessage::Kind::kWarning);
    Util::TString hostText;
    hostText.LoadStringA(GetKXWinInstance(), 2003, static_cast<short>(c.message));
    std::string expected = hostText.c_str();
    if (c.message == 2273) {
      Util::TString filled;
      std::string description =
          "Error code: " + std::to_string(c.code) + "\n\nSummary: " + c.text + "\n\nDetail: some detail\n";
      filled.FormatPositional(hostText, description.c_str());
      expected = filled.c_str();
    }
    EXPECT_EQ(shown[0].text, expected);
    EXPECT_EQ(shown[0].flag, c.message == 2202);
    EXPECT_EQ(LogHeaderOf(expected).find(" level=4 event=5 "), 23u);
  }
}

TEST_F(DocManParserErrors, OtherFailuresTakeTheCallersDefaults) {
  // A missing reply file: not well-formed, and the default message gets
  // "Unknown error occurred." for its %1.
  DocManParser parser(Reply("", "unused.xml") + "-missing");
  HRESULT hr = parser.Parse();
  EXPECT_EQ(static_cast<std::uint32_t>(hr), 0x80043803u);
  EXPECT_NE(Log().find("XML parse error: "), std::string::npos);
  EXPECT_EQ(parser.HandleParserDetailedError(hr, kDefaultResult, kDefaultMessage, true), kDefaultResult);
  auto shown = korvex::sim::ShownMessages();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "[host message 2228] Unknown error occurred.");
  EXPECT_FALSE(shown[0].flag);

  // A message that is no format is shown as it stands.
  korvex::sim::ClearShownMessages();
  EXPECT_EQ(parser.HandleParserDetailedError(E_FAIL, kDefaultResult, 2209, true), kDefaultResult);
  ASSERT_EQ(korvex::sim::ShownMessages().size(), 1u);
  EXPECT_EQ(korvex::sim::ShownMessages()[0].text, "[host message 2209]");
}

TEST_F(DocManParserErrors, WhatIsShownAndWhen) {
  DocManParser parser(Reply(ErrorReply(3, "Access denied.")));
  HRESULT hr = parser.Parse();
  // Nothing at all for a non-negative result, whatever the defaults.
  for (HRESULT good : {S_OK, S_FALSE, static_cast<HRESULT>(0x4000002)}) {
    EXPECT_EQ(parser.HandleParserDetailedError(good, kDefaultResult, kDefaultMessage, true), 0);
  }
  EXPECT_TRUE(korvex::sim::ShownMessages().empty());
  // Not asked to show, or a host in server mode: logged, not shown.
  EXPECT_EQ(static_cast<std::uint32_t>(parser.HandleParserDetailedError(hr, kDefaultResult, kDefaultMessage, false)),
            0x80043821u);
  korvex::sim::SetServerMode(true);
  EXPECT_EQ(static_cast<std::uint32_t>(parser.HandleParserDetailedError(hr, kDefaultResult, kDefaultMessage, true)),
            0x80043821u);
  korvex::sim::SetServerMode(false);
  EXPECT_TRUE(korvex::sim::ShownMessages().empty());
  EXPECT_NE(LogHeaderOf("[host message 2202]"), "");
}

// How Parse logs a service error: quietly by default, loudly with the
// debug switch, never for a store variable that does not exist.
TEST_F(DocManParserErrors, ServiceErrorLogging) {
  DocManParser quiet(Reply(ErrorReply(70, "Locked.")));
  quiet.Parse();
  EXPECT_EQ(LogHeaderOf("Error code: 70\n\nSummary: Locked.\n\nDetail: some detail\n").find(" level=0 event=6 "), 23u);

  DocManParser missing(Reply(ErrorReply(2, "Variable DocManAssociatedGuid not found.")));
  EXPECT_EQ(static_cast<std::uint32_t>(missing.Parse()), 0x80043804u);
  EXPECT_EQ(Log().find("Variable DocManAssociatedGuid"), std::string::npos);

  Util::_UtilWritePrivateProfileString("debugging", "CloudErrorMessages", "yes", GetKXDebugIniFileName().c_str(),
                                       __FILE__, __LINE__);
  DocManParser loud(Reply(ErrorReply(71, "Still locked.")));
  loud.Parse();
  EXPECT_EQ(LogHeaderOf("Summary: Still locked.").find(" level=5 event=5 "), 23u);
}

TEST_F(DocManParserErrors, ErrorFreeRepliesReachExtractDataAndRestartTheTimer) {
  const char* kBodies[] = {"<errcode>0</errcode><errtext>No error</errtext>", "<records/>", "<errcode>  0 </errcode>",
                           "<errcode/>", "<errcode>-0</errcode>",
                           // An errcode that is data of the reply, not its outcome.
                           "<records><record><errcode>20</errcode></record></records>"};
  for (const char* body : kBodies) {
    SCOPED_TRACE(body);
    DocManUtil::s_ticketTimerId = 0;
    CountingParser parser(Reply(Envelope(body)));
    EXPECT_EQ(parser.Parse(), 7);
    EXPECT_EQ(parser.extracted, 1);
    EXPECT_EQ(parser.GetErrorCode(), 0);
    EXPECT_NE(DocManUtil::s_ticketTimerId, 0u);
    Util::TString description("stale");
    parser.GetErrorDescription(description);
    EXPECT_TRUE(description.IsEmpty());
  }
  // A service error neither reaches ExtractData nor restarts the timer.
  DocManUtil::s_ticketTimerId = 0;
  CountingParser failed(Reply(ErrorReply(100, "Busy.")));
  EXPECT_EQ(static_cast<std::uint32_t>(failed.Parse()), 0x80043804u);
  EXPECT_EQ(failed.extracted, 0);
  EXPECT_EQ(DocManUtil::s_ticketTimerId, 0u);
}

TEST_F(DocManParserErrors, IndentedErrorReplyReadsTrimmedTexts) {
  DocManParser parser(
      Reply("<?xml version=\"1.0\"?>\n<vrxdbapi>\n    <errcode>\n        22\n    </errcode>\n"
            "    <errtext>\n        Ticket expired.\n    </errtext>\n    <errdetail>  Sign in again.  </errdetail>\n"
            "</vrxdbapi>\n"));
  EXPECT_EQ(static_cast<std::uint32_t>(parser.Parse()), 0x80043804u);
  Util::TString description;
  parser.GetErrorDescription(description);
  EXPECT_STREQ(description.c_str(), "Error code: 22\n\nSummary: Ticket expired.\n\nDetail: Sign in again.\n");
}

// Replies that are not well-formed XML 1.0, or whose errcode is no number:
// each is a parse failure that reaches no data, and the log tells where and
// why but holds nothing of the reply.
TEST_F(DocManParserErrors, RepliesThatDoNotLoad) {
  const std::string kReplies[] = {
      "",
      "<vrxdbapi><errcode>0</errcode>",
      "<html><body>502</body>",
      "Bad Gateway",
      "<!DOCTYPE vrxdbapi [<!ENTITY x \"y\">]><vrxdbapi>&x;</vrxdbapi>",
      Envelope("<errcode>0</errcode><ticket>SECRET & more</ticket>"),
      Envelope("<errcode>0</errcode><ticket>SECRET&nbsp;</ticket>"),
      Envelope("<errcode>0</errcode><ticket>SECRET\x07</ticket>"),
      Envelope("<errcode>0</errcode><ticket>SECRET\xFF</ticket>"),
      Envelope("<errcode>0</errcode><f id='1' id='SECRET'/>"),
      Envelope("<errcode>0</errcode><ticket>&#1;SECRET</ticket>"),
      Envelope("<errcode>abc</errcode><ticket>SECRET</ticket>"),
      Envelope("<errcode>0x20</errcode><ticket>SECRET</ticket>"),
      Envelope("<errcode>4 2</errcode><ticket>SECRET</ticket>"),
      Envelope("<errcode>99999999999999999999</errcode><ticket>SECRET</ticket>"),
      Envelope("<errcode>2147483648</errcode><ticket>SECRET</ticket>"),
  };
  for (const std::string& reply : kReplies) {
    SCOPED_TRACE(reply);
    CountingParser parser(Reply(reply));
    EXPECT_EQ(static_cast<std::uint32_t>(parser.Parse()), 0x80043803u);
    EXPECT_EQ(parser.extracted, 0);
    EXPECT_EQ(parser.GetErrorCode(), 0);
    EXPECT_EQ(Log().find("SECRET"), std::string::npos);
  }
  EXPECT_NE(Log().find("XML parse error: A reference names an entity that is not defined. (line 4, position 35)"),
            std::string::npos);
  korvex::sim::FailNextDomCreation();
  CountingParser noDom(Reply(Envelope("<errcode>0</errcode>")));
  EXPECT_EQ(static_cast<std::uint32_t>(noDom.Parse()), 0x80043800u);
  EXPECT_EQ(noDom.extracted, 0);
}

// The error elements count only right under the reply's root, and errcode
// is read whole, in base 10, across the 32-bit range.
TEST_F(DocManParserErrors, ErrorElementsAreReadUnderTheRootOnly) {
  const struct {
    const char* body;
    std::int32_t code;
    const char* text;
  } kCases[] = {
      {"<x><errcode>0</errcode></x><errcode>20</errcode><errtext>Unknown user.</errtext>", 20, "Unknown user."},
      {"<errcode>22</errcode><x><errtext>nested</errtext></x><errtext>Ticket expired.</errtext>", 22,
       "Ticket expired."},
      {"<errcode>2147483647</errcode>", 2147483647, ""},
      {"<errcode>-2147483648</errcode>", -2147483647 - 1, ""},
      {"<errcode>+4</errcode>", 4, ""},
      {"<errcode>007</errcode>", 7, ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.body);
    CountingParser parser(Reply(Envelope(c.body)));
    EXPECT_EQ(static_cast<std::uint32_t>(parser.Parse()), 0x80043804u);
    EXPECT_EQ(parser.GetErrorCode(), c.code);
    EXPECT_STREQ(parser.GetErrorText().c_str(), c.text);
    EXPECT_EQ(parser.extracted, 0);
  }
}

TEST_F(DocManParserErrors, ExtractValueForTag) {
  IXMLDOMDocument2* doc = nullptr;
  DocManParser parser(Reply(Envelope("<a>first</a><b><a>second</a></b><empty/>")));
  ASSERT_EQ(parser.Prepare(doc), 0);
  Util::TString value("kept");
  EXPECT_EQ(DocManParser::ExtractValueForTag(value, "missing", doc), 0);
  EXPECT_STREQ(value.c_str(), "kept");
  EXPECT_EQ(DocManParser::ExtractValueForTag(value, "a", doc), 0);
  EXPECT_STREQ(value.c_str(), "first");
  EXPECT_EQ(DocManParser::ExtractValueForTag(value, "empty", doc), 0);
  EXPECT_STREQ(value.c_str(), "");
  EXPECT_EQ(DocManParser::ExtractValueForTag(value, "a", nullptr), E_INVALIDARG);
  // Prepare releases a document it is handed before making its own.
  ASSERT_EQ(parser.Prepare(doc), 0);
  doc->Release();
}

}  // namespace
