// The storage recommendation against the test server: the decision and the
// texts from the store's real counts, the two requests as the service
// receives them, and what the page gets when a count cannot be read or no
// user is signed in.
#include "paperdeck/docmanrecommendations.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "host/databasemanagerlib.h"
#include "host/internetclientlib.h"
#include "host/sim.h"
#include "online/docmanutil.h"
#include "tests/support/onlinefixture.h"

namespace kxtest {
namespace {

using vaultrix::Table;

// 24 * 60 * 60 * 1000 milliseconds. The 64-bit type matters: 120 days are 10368000000, more than
// 32 bits can hold.
constexpr std::int64_t kDayMs = 86400000;

// An invitation counts as a share when it is recent enough and has both a related document and
// roles; the cases below leave one of these out in turn.
struct Invitation {
  int daysAgo;
  std::string related;
  std::string roles;
};

// Works on the demo user's store unless a test makes its own. The sign-in state is kept in statics
// of DocManUtil, so a test sets or clears it before it asks for a recommendation.
class Recommendation : public OnlineTest {
 protected:
  // Holds a ticket of the demo user, as a sign-in would leave it.
  void SignInDemo() {
    // Writing the ticket and user id directly shows no form and sends no request, so a test that
    // counts requests needs no clean-up after this call.
    DocManUtil::s_ticket = Server().IssueTicket(kDemoUser).c_str();
    DocManUtil::s_userId = Server().UserId(kDemoUser).c_str();
  }

  // Fills a store with `documents` documents and the invitations.
  void Seed(const std::string& dbid, int documents, const std::vector<Invitation>& invitations) {
    // AddRecord answers with an empty string on failure. A failed ASSERT leaves Seed but not the
    // calling test, which then runs on with fewer records.
    for (int i = 0; i < documents; ++i) {
      ASSERT_FALSE(Server().AddRecord(dbid, Table::kDocuments, {{8, "doc " + std::to_string(i)}}).empty());
    }
    for (const Invitation& invitation : invitations) {
      // Ages are taken from the server's clock, the same one the request test measures the 90-day
      // limit with. An invitation of 89 days ago falls a day inside that limit, one of 91 days a
      // day outside.
      std::int64_t created = Server().NowMilliseconds() - invitation.daysAgo * kDayMs;
      vaultrix::FieldMap fields = {{1, std::to_string(created)}, {12, invitation.related}, {13, invitation.roles}};
      ASSERT_FALSE(Server().AddRecord(dbid, Table::kInvitations, fields).empty());
    }
  }
  void Seed(int documents, const std::vector<Invitation>& invitations) { Seed(kDemoDbid, documents, invitations); }

  // The decision is read from the pane: "MOVE TO:" on the recommended side means local storage,
  // "STAY WITH:" means online.
  static bool RecommendsLocal(const DocManRecommendations& r) {
    return r.GetRecommendationPaneContent().optionLabel == "MOVE TO:";
  }
  // Samples one or two texts of each pane as a sign that neither was filled in.
  static bool PanesEmpty(const DocManRecommendations& r) {
    return r.GetRecommendationPaneContent().optionLabel.IsEmpty() &&
           r.GetRecommendationPaneContent().onlineCountText.IsEmpty() &&
           r.GetAlternatePaneContent().optionLabel.IsEmpty();
  }

  // Keeps the order of arrival, so a comparison also proves which request went first.
  std::vector<std::string> Actions() {
    std::vector<std::string> actions;
    for (const vaultrix::ReceivedRequest& request : Server().Requests()) actions.push_back(request.action);
    return actions;
  }
};

// Any recent share decides for online storage, whatever the number of documents. The count line is
// visible when local storage is recommended and there are at least 10 documents: 9 hides it, 10
// shows it, and 25 with one share hides it again.
TEST_F(Recommendation, DecisionAndCountsFromTheStore) {
  struct Case {
    const char* what;
    int documents;
    std::vector<Invitation> invitations;
    bool local;
    int shared;
    const char* visibility;
  };
  // Shares are counted by document, not by invitation. In the fifth case the three invitations for
  // Lease.pdf count once, Other.pdf has no roles and Old.pdf is 91 days old, which leaves 1. The
  // last case gets 0, as one invitation is too old and the other names no document.
  const std::vector<Case> cases = {
      {"nothing shared, 25 documents", 25, {}, true, 0, "Visible"},
      {"nothing shared, 9 documents", 9, {}, true, 0, "Hidden"},
      {"nothing shared, 10 documents", 10, {}, true, 0, "Visible"},
      {"one shared document", 25, {{3, "Invoice 1001.pdf", "SAR"}}, false, 1, "Hidden"},
      {"three shares of one document, one without roles, one too old",
       12,
       {{1, "Lease.pdf", "CD"},
        {40, "Lease.pdf", "CD SAR"},
        {89, "Lease.pdf", "SAA"},
        {2, "Other.pdf", ""},
        {91, "Old.pdf", "CD"}},
       false,
       1,
       "Hidden"},
      {"only old shares or shares without roles", 10, {{120, "Old.pdf", "CD"}, {5, "", "CD"}}, true, 0, "Visible"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A store of its own for every case.
    std::string dbid = Server().AddStore("Korvex Attached Documents:" + korvex::sim::CompanyName());
    Server().GrantStore(kDemoUser, dbid);
    Server().SetStoreVariable(dbid, "DocManAssociatedGuid", korvex::sim::CompanyGUID());
    // The recommendation object is given no store id, so the company file has to name the new
    // store. Records left by earlier cases would otherwise add to the counts.
    ASSERT_TRUE(DBMgr::DBManager::GetActiveFileMgr()->SetDocManDBID(dbid.c_str()).Succeeded());
    Seed(dbid, c.documents, c.invitations);
    SignInDemo();
    // Drops whatever the set-up sent, so that the list compared below holds the requests of this
    // one recommendation.
    Server().ClearRequests();

    DocManRecommendations recommendation;
    ASSERT_EQ(recommendation.GenerateRecommendationData(), 0);

    EXPECT_EQ(recommendation.GetNumberOfOnlineDocuments(), c.documents);
    EXPECT_EQ(recommendation.GetNumberOfSharedDocuments(), c.shared);
    EXPECT_EQ(RecommendsLocal(recommendation), c.local);
    const RecommendationPaneContent& pane = recommendation.GetRecommendationPaneContent();
    EXPECT_EQ(pane.onlineCountText, (std::to_string(c.documents) + " online documents").c_str());
    EXPECT_EQ(pane.sharedCountText, (std::to_string(c.shared) + " shared documents").c_str());
    EXPECT_EQ(pane.countVisibility, c.visibility);
    // Exactly one request for each count, the documents first and the shares second.
    EXPECT_EQ(Actions(), (std::vector<std::string>{"API_GetNumRecords", "API_DoQuery"}));
  }
  EXPECT_TRUE(Driver().Messages().empty());
}

// Each option has the same texts whether it is recommended or the alternative, apart from one line
// noted below. The second half therefore compares mostly against the first object's panes, and
// only the recommended pane carries a reason.
TEST_F(Recommendation, PaneTextsOfEitherDecision) {
  SignInDemo();
  DocManRecommendations local;
  // Nothing has been seeded yet, and an empty store also leads to local storage.
  ASSERT_EQ(local.GenerateRecommendationData(), 0);

  const RecommendationPaneContent& moveTo = local.GetRecommendationPaneContent();
  EXPECT_EQ(moveTo.optionLabel, "MOVE TO:");
  EXPECT_EQ(moveTo.optionTitle, "Korvex local document storage on your computer");
  EXPECT_EQ(moveTo.reason,
            "Because you haven’t shared any documents recently, local storage on your computer is a good option for "
            "you.");
  EXPECT_EQ(moveTo.firstLine,
            "Attach documents to Korvex list items  and transactions and store them on your computer");
  EXPECT_EQ(moveTo.secondLine, "Store documents for free, without fees");
  EXPECT_EQ(moveTo.thirdLine, "Can’t share your documents with customers or vendors, or access them online");
  EXPECT_EQ(moveTo.fourthLine, "We’ll download your online documents and cancel your subscription.");
  EXPECT_EQ(moveTo.buttonLabel, "Switch");
  EXPECT_EQ(moveTo.buttonText, "Switch to FREE local storage");
  const AlternatePaneContent& stay = local.GetAlternatePaneContent();
  EXPECT_EQ(stay.optionLabel, "STAY WITH:");
  EXPECT_EQ(stay.optionTitle, "Online storage with Korvex Attached Documents");
  EXPECT_EQ(stay.firstLine, "Access documents from any computer, anytime");
  EXPECT_EQ(stay.secondLine, "Share documents with others, like customers or vendors");
  EXPECT_EQ(stay.thirdLine, "Monthly fees apply");
  EXPECT_EQ(stay.fourthLine, "Your documents stay online; you’ll keep paying the same");
  EXPECT_EQ(stay.buttonLabel, "Keep");
  EXPECT_EQ(stay.buttonText, "Keep online storage with fees");

  // A single share made today, without any document record, is enough to turn the decision around.
  Seed(0, {{0, "Shared.pdf", "CD"}});
  DocManRecommendations online;
  ASSERT_EQ(online.GenerateRecommendationData(), 0);
  const RecommendationPaneContent& keep = online.GetRecommendationPaneContent();
  EXPECT_EQ(keep.optionLabel, "STAY WITH:");
  EXPECT_EQ(keep.optionTitle, stay.optionTitle);
  // The text ends in a space, and the comparison is exact.
  EXPECT_EQ(keep.reason, "Because you’ve shared documents recently, online storage is a good option for you. ");
  EXPECT_EQ(keep.firstLine, stay.firstLine);
  EXPECT_EQ(keep.secondLine, stay.secondLine);
  EXPECT_EQ(keep.thirdLine, stay.thirdLine);
  EXPECT_EQ(keep.fourthLine, stay.fourthLine);
  EXPECT_EQ(keep.buttonLabel, "Keep");
  EXPECT_EQ(keep.buttonText, stay.buttonText);
  const AlternatePaneContent& move = online.GetAlternatePaneContent();
  EXPECT_EQ(move.optionLabel, "MOVE TO:");
  EXPECT_EQ(move.optionTitle, moveTo.optionTitle);
  // Spelled out instead of compared with moveTo.firstLine, because the two differ by one space:
  // "items  and" there, "items and" here.
  EXPECT_EQ(move.firstLine, "Attach documents to Korvex list items and transactions and store them on your computer");
  EXPECT_EQ(move.secondLine, moveTo.secondLine);
  EXPECT_EQ(move.thirdLine, moveTo.thirdLine);
  EXPECT_EQ(move.fourthLine, moveTo.fourthLine);
  EXPECT_EQ(move.buttonLabel, "Switch");
  EXPECT_EQ(move.buttonText, moveTo.buttonText);

  EXPECT_EQ(online.GetPageHeaderTitle(), "The way you attach and manage documents is different in Korvex 2018");
  EXPECT_EQ(online.GetPageHeaderSubTitle(),
            "Now store documents on your computer for free, or pay a monthly fee to store them online for sharing "
            "and anytime/anywhere access.");
}

// The two requests byte for byte, as the service receives them over HTTPS.
TEST_F(Recommendation, RequestsAsTheServiceReceivesThem) {
  SignInDemo();
  const std::string ticket = DocManUtil::s_ticket.c_str();
  const std::string token = DocManUtil::GetAppToken().c_str();
  DocManRecommendations recommendation;
  // The limit is worked out somewhere between these two clock readings, so 90 days before each of
  // them give its lower and upper bounds.
  std::int64_t before = Server().NowMilliseconds();
  ASSERT_EQ(recommendation.GenerateRecommendationData(), 0);
  std::int64_t after = Server().NowMilliseconds();

  std::vector<vaultrix::ReceivedRequest> requests = Server().Requests();
  // Must stop the test on failure, as both entries are indexed below.
  ASSERT_EQ(requests.size(), 2u);
  const vaultrix::ReceivedRequest& count = requests[0];
  EXPECT_TRUE(count.tls);
  EXPECT_EQ(count.method, "POST");
  EXPECT_EQ(count.path, std::string("/db/") + kDemoDbid + "/(_dbid_documents)");
  EXPECT_EQ(count.Header("VAULTRIX-ACTION"), "API_GetNumRecords");
  // The body is compared whole, so a change in indentation, line ends or the order of the elements
  // fails here.
  EXPECT_EQ(count.body, "<vrxapi>\r\n  <encoding>UTF-8</encoding>\r\n  <ticket>" + ticket +
                            "</ticket>\r\n  <apptoken>" + token + "</apptoken>\r\n</vrxapi>\r\n");

  const vaultrix::ReceivedRequest& shared = requests[1];
  EXPECT_TRUE(shared.tls);
  EXPECT_EQ(shared.path, std::string("/db/") + kDemoDbid + "/(_dbid_invitations)");
  EXPECT_EQ(shared.Header("VAULTRIX-ACTION"), "API_DoQuery");
  std::smatch time;
  // The limit can't be known beforehand, so it is cut out of the query. The match keeps iterators
  // into shared.body, which must stay alive and unchanged while `time` is in use.
  ASSERT_TRUE(std::regex_search(shared.body, time, std::regex("\\{'1'\\.GT\\.'([0-9]+)'\\}"))) << shared.body;
  std::int64_t since = std::stoll(time[1]);
  // 90 days before the request, to the second.
  EXPECT_GE(since, before - 90 * kDayMs - 1000);
  // The second of slack allows for the cut to whole seconds, which can move the limit by up to 999
  // milliseconds.
  EXPECT_LE(since, after - 90 * kDayMs + 1000);
  // The query carries milliseconds, but always a multiple of 1000.
  EXPECT_EQ(since % 1000, 0);
  // With the extracted limit put back in, the rest of the body must match byte for byte, including
  // the column order 1.2.13.12.
  EXPECT_EQ(shared.body, "<vrxapi>\r\n  <encoding>UTF-8</encoding>\r\n  <ticket>" + ticket +
                             "</ticket>\r\n  <apptoken>" + token + "</apptoken>\r\n  <query>{'1'.GT.'" + time[1].str() +
                             "'}</query>\r\n  <clist>1.2.13.12</clist>\r\n  <options>sortorder-D</options>\r\n"
                             "  <fmt>structured</fmt>\r\n  <verbose>1</verbose>\r\n</vrxapi>\r\n");
}

// A count that cannot be read fails the recommendation: no texts are set,
// and a failed count asks nothing more.
TEST_F(Recommendation, ACountThatFailsSetsNoTexts) {
  // An empty `actions` leaves the requests unchecked. That serves the dropped connection, where
  // retries make their number uncertain.
  struct Case {
    const char* what;
    vaultrix::Fault fault;
    HRESULT result;
    int message;  // shown by number; -1: shown by `text`
    std::string text;
    std::vector<std::string> actions;
  };
  vaultrix::Fault dropped = vaultrix::Fault::Drop("API_GetNumRecords");
  dropped.times = -1;  // every attempt: the client may retry a connection closed on it
  // When the document count fails, its request is the last one sent. When the shared query fails,
  // the count has already gone through, so both actions are listed. The result is the client's own
  // code for the failure, not the service's error number.
  const std::vector<Case> cases = {
      {"the record count reports a service error",
       vaultrix::Fault::ServiceError("API_GetNumRecords", vaultrix::errc::kUnknownError),
       static_cast<HRESULT>(0x8004382Du),
       -1,
       "[host message 2273] Error code: 1\n\nSummary: Unknown error\n\nDetail: \n",
       {"API_GetNumRecords"}},
      {"the record count reports a lost sign-in",
       vaultrix::Fault::ServiceError("API_GetNumRecords", vaultrix::errc::kTicketExpired),
       static_cast<HRESULT>(0x80043808u),
       -1,
       "You are not signed in to Attached Documents. Sign in and try again.",
       {"API_GetNumRecords"}},
      {"the record count's reply is cut short",
       vaultrix::Fault::Shape("API_GetNumRecords", vaultrix::ReplyShape::kTruncated),
       static_cast<HRESULT>(0x80043803u),
       -1,
       "The request to the online store failed. See kxwin.log for details.",
       {"API_GetNumRecords"}},
      {"the record count's connection drops", dropped, E_FAIL, 2208, "", {}},
      {"the shared query reports a service error",
       vaultrix::Fault::ServiceError("API_DoQuery", vaultrix::errc::kAccessDenied),
       static_cast<HRESULT>(0x80043821u),
       -1,
       "[host message 2202]",
       {"API_GetNumRecords", "API_DoQuery"}},
  };
  // Seeded once, before any fault is in place; the cases don't add records, so they can share the
  // store.
  Seed(12, {});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Renewed for every case, because one of them reports an expired ticket.
    SignInDemo();
    Server().ClearRequests();
    // Needed because the dropped connection is set to repeat without end. Left in place, it would
    // also fail the count in the next case, which has to succeed for the shared query to be
    // reached.
    Server().ClearFaults();
    Server().AddFault(c.fault);
    if (c.message > 0) {
      Driver().ExpectMessage(c.message);
    } else {
      Driver().ExpectMessageText(c.text);
    }

    DocManRecommendations recommendation;
    EXPECT_EQ(recommendation.GenerateRecommendationData(), c.result);

    EXPECT_TRUE(PanesEmpty(recommendation));
    // The number of shares stays 0 even when it is the shared query itself that fails.
    EXPECT_EQ(recommendation.GetNumberOfSharedDocuments(), 0);
    if (!c.actions.empty()) {
      EXPECT_EQ(Actions(), c.actions);
    }
    // Fails if the announced message was never shown, so a silent failure doesn't pass.
    Driver().VerifyAllUsed();
  }
}

// A good reply that holds no number is no count of 0.
TEST_F(Recommendation, ACountReplyWithoutANumberIsAFailure) {
  SignInDemo();
  // The action is not carried out: the reply holds errcode 0 and nothing else.
  Server().AddFault(vaultrix::Fault::ServiceError("API_GetNumRecords", vaultrix::errc::kNoError));
  // The same message and result as for a connection that drops, although the service reported no
  // error.
  Driver().ExpectMessage(2208);
  DocManRecommendations recommendation;
  EXPECT_EQ(recommendation.GenerateRecommendationData(), E_FAIL);
  EXPECT_TRUE(PanesEmpty(recommendation));
  // The shared query isn't sent after this, just as with any other failed count.
  EXPECT_EQ(Actions(), (std::vector<std::string>{"API_GetNumRecords"}));
}

// The debug switch is turned on first, so that the object starts out enabled. The later false can
// then only come from the failed sign-in, not from a switch that was off all along.
TEST_F(Recommendation, NotSignedInDisablesItAndAsksNothing) {
  SetDebugIni("DocManEnableRecommendation", "true");
  // No ticket is held, so the sign-in form comes up during the call and is answered with this
  // control, which leaves nobody signed in.
  Driver().ExpectFormClick(kSignInForm, 52);
  DocManRecommendations recommendation;
  EXPECT_TRUE(recommendation.IsRecommendationEnabled());

  EXPECT_EQ(recommendation.GenerateRecommendationData(), E_FAIL);
  EXPECT_FALSE(recommendation.IsRecommendationEnabled());
  EXPECT_TRUE(PanesEmpty(recommendation));
  // The sign-in is settled before either count is asked for.
  EXPECT_TRUE(Server().Requests().empty());
  EXPECT_TRUE(Driver().Messages().empty());
}

// A stop by the user is no failure: the result is 0, the panes are filled and no message appears.
// The document count keeps its initial 0 although 30 documents were seeded, and the one share
// still decides for online storage.
TEST_F(Recommendation, AStoppedCountKeepsItsValueAndTheSharedQueryStillRuns) {
  Seed(30, {{1, "Shared.pdf", "SAR"}});
  SignInDemo();
  Server().AddFault(vaultrix::Fault::Hang("API_GetNumRecords"));
  // GenerateRecommendationData blocks this thread while the count hangs, so the stop has to come
  // from another one. That thread first waits until the server holds the request, which makes sure
  // the stop lands during the count and not before it.
  std::thread user([&] {
    // A failed ASSERT here leaves the lambda alone, and then the stop isn't pressed.
    ASSERT_TRUE(Server().WaitForHungRequests(1, std::chrono::seconds(20)));
    EXPECT_TRUE(korvex::sim::PressAnimationStop());
  });
  DocManRecommendations recommendation;
  EXPECT_EQ(recommendation.GenerateRecommendationData(), 0);
  // The thread uses the fixture by reference and must have ended before the test goes on, and a
  // joinable std::thread that is destroyed ends the program.
  user.join();
  // Lets go of the request the server still holds, after the client has given up on it.
  Server().ReleaseHungRequests();

  EXPECT_EQ(recommendation.GetNumberOfOnlineDocuments(), 0);
  EXPECT_EQ(recommendation.GetNumberOfSharedDocuments(), 1);
  EXPECT_EQ(recommendation.GetRecommendationPaneContent().onlineCountText, "0 online documents");
  EXPECT_FALSE(RecommendsLocal(recommendation));
  EXPECT_TRUE(Driver().Messages().empty());
}

// The value is compared exactly and with regard to case, so "True" and "1" leave the
// recommendation off.
TEST_F(Recommendation, EnabledOnlyByTheDebugSwitchTrue) {
  struct Case {
    const char* value;  // null: the key is absent
    bool enabled;
  };
  // The absent key has to come first: once a case has written the key, later ones merely replace
  // its value.
  const Case cases[] = {{nullptr, false}, {"true", true}, {"True", false}, {"yes", false}, {"1", false}};
  SignInDemo();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(absent)");
    if (c.value != nullptr) SetDebugIni("DocManEnableRecommendation", c.value);
    DocManRecommendations recommendation;
    // Has to succeed, because a failed sign-in turns the recommendation off too and would hide the
    // effect of the switch.
    ASSERT_EQ(recommendation.GenerateRecommendationData(), 0);
    EXPECT_EQ(recommendation.IsRecommendationEnabled(), c.enabled);
  }
  // Looked for once after all cases, so it shows that some case wrote the line, not which one.
  EXPECT_NE(Log().find("Using INI override for the RecommendationEnabledOverride value: True"), std::string::npos);
}

// The same release is called "2018" or "18.0" depending on the edition tier. A new object is made
// after each change of tier, so no title from an earlier one can be reused.
TEST_F(Recommendation, TitleNamesTheVersionOfTheEditionTier) {
  EXPECT_EQ(DocManRecommendations().GetPageHeaderTitle(),
            "The way you attach and manage documents is different in Korvex 2018");
  korvex::sim::SetEditionStratum("tam_stratum");
  EXPECT_EQ(DocManRecommendations().GetPageHeaderTitle(),
            "The way you attach and manage documents is different in Korvex 18.0");
  korvex::sim::SetEditionStratum("");
}

// Both sides must agree: the current host user has to be the owner, and the online user has to
// hold the Administrator role.
TEST_F(Recommendation, BothUsersAdministratorsOnlyForTheOwnerAndAnOnlineAdministrator) {
  struct Case {
    const char* what;
    bool ownerIsCurrent;
    std::vector<std::string> onlineRoles;
    bool expected;
  };
  const std::vector<Case> cases = {
      {"owner and online administrator", true, {"Administrator"}, true},
      {"another host user, an administrator too", false, {"Administrator"}, false},
      {"the online user is no administrator", true, {"Company Documents - View and Modify"}, false},
  };
  std::string error;
  // The second user is an administrator as well, so the case that signs him in shows that this
  // right alone is not enough. A return of 0 means the user was not added, with the reason in
  // `error`.
  ASSERT_NE(korvex::sim::AddHostUser("assistant", "", true, &error), 0) << error;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(korvex::sim::SetCurrentUser(c.ownerIsCurrent ? "Admin" : "assistant"));
    ASSERT_TRUE(Server().SetUserRoles(kDemoUser, c.onlineRoles));
    // Signs in after the roles are set, so each case starts with a new ticket.
    SignInDemo();
    EXPECT_EQ(DocManRecommendations::AreNPPAndKXUsersAdmin(), c.expected);
  }
  // Without a ticket the check itself brings up the sign-in form, so the click has to be announced
  // before the call.
  DocManUtil::ClearSignInState();
  Driver().ExpectFormClick(kSignInForm, 52);
  EXPECT_FALSE(DocManRecommendations::AreNPPAndKXUsersAdmin()) << "no one signed in online";
}

// The function is static and needs neither server nor company file, hence a plain TEST. The value
// is read as 32-bit unsigned: up to 2147483647 nothing changes, while -1 becomes 2^32 - 1 =
// 4294967295.
TEST(RecommendationTexts, CountsAsUnsignedDecimal) {
  EXPECT_EQ(DocManRecommendations::ConvertLongToString(0), "0");
  EXPECT_EQ(DocManRecommendations::ConvertLongToString(2147483647), "2147483647");
  EXPECT_EQ(DocManRecommendations::ConvertLongToString(-1), "4294967295");
}

}  // namespace
}  // namespace kxtest
