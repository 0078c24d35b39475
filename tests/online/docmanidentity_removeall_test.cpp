// Giving up the online store: removing all attachments after the user
// confirmed it, and cancelling the online subscription with its record.
#include <gtest/gtest.h>

#include "host/attacheddoclib.h"
#include "host/databasemanagerlib.h"
#include "host/docprefslib.h"
#include "host/elementcorelib.h"
#include "host/sim.h"
#include "online/docmanidentity.h"
#include "online/docmanutil.h"
#include "paperdeck/docmanstatusmgr.h"
#include "tests/support/onlinefixture.h"
#include "tests/support/scriptedwindows.h"

namespace kxtest {
namespace {

namespace sim = korvex::sim;

constexpr int kConfirmForm = 10050;
constexpr int kCheckBox = 10051;
constexpr int kOK = 51;

// Each test starts with a ticket, the activated state and two attachment rows for one name, one
// online and one local. The mix lets a test tell what a removal takes from what it must leave
// behind.
class GivingUpTheStore : public OnlineTest {
 protected:
  void SetUp() override {
    OnlineTest::SetUp();
    // A fatal assertion in the base SetUp leaves only that function, so without this check the
    // steps below would run on a half-built fixture.
    if (HasFatalFailure()) return;
    DocManUtil::s_ticket = Server().IssueTicket(kDemoUser).c_str();
    DocManStatusMgr::SetDocManActivatedState(true);
    // A name with attachments, an online row and a local row.
    m_name = sim::ListNames().at(0).recnum;
    ASSERT_TRUE(CName(m_name, 1).LockAndChangeAttachmentStatus(true).Succeeded());
    DBAttachedDocStruct online;
    online.kind = 1;
    online.ident = m_name;
    online.locallyAttached = false;
    online.recordID = 7;
    online.fileName = "online.pdf";
    ASSERT_TRUE(DBAttachedDoc::SetAttachedDocRecord(online).Succeeded());
    // The copy is taken after the online row was stored. Both ids are set back to 0 so that the
    // second call carries none of the first row's identity; the tests count on two separate rows.
    DBAttachedDocStruct local = online;
    local.locallyAttached = true;
    local.attachedDocID = 0;
    local.recordID = 0;
    local.fileName = "local.pdf";
    ASSERT_TRUE(DBAttachedDoc::SetAttachedDocRecord(local).Succeeded());
    // A marker value: removing everything must empty it, and a refused removal must leave it as it
    // is.
    ASSERT_TRUE(DBPreferences::SetCompanyDBPreference("KADRecommendationChoice", "KeepOnline").Succeeded());
    Server().AddFeedbackTable(DocManUtil::GetCancelRequestTableId().c_str(),
                              DocManUtil::GetCancelRequestAppToken().c_str());
  }

  std::string Dbid() {
    Util::TString dbid;
    DBMgr::DBManager::GetActiveFileMgr()->GetDocManDBID(dbid);
    return dbid.c_str();
  }
  std::string PreviousDbid() {
    Util::TString dbid;
    DBMgr::DBManager::GetActiveFileMgr()->GetPrevDocManDBID(dbid);
    return dbid.c_str();
  }
  // Answers "(none)" when the read fails, so that a preference that cannot be read is told apart
  // from one that reads as an empty text.
  std::string Preference(const char* name) {
    Util::TString value;
    if (DBPreferences::GetCompanyDBPreference(name, value).Failed()) return "(none)";
    return value.c_str();
  }
  bool NameHasAttachments() { return CName(m_name, 1).GetHasAttachments(); }
  std::size_t Rows() { return sim::ListAttachedDocs().size(); }
  // Expects that nothing was given up.
  void ExpectNothingChanged() {
    // Besides the store id and the flags, this expects an empty m_states, so a caller must not
    // have caused any state change earlier in the same test.
    EXPECT_EQ(Dbid(), kDemoDbid);
    EXPECT_TRUE(DocManStatusMgr::GetDocManActivatedState());
    EXPECT_TRUE(NameHasAttachments());
    EXPECT_EQ(Rows(), 2u);
    EXPECT_EQ(Preference("KADRecommendationChoice"), "KeepOnline");
    EXPECT_TRUE(m_states.changes.empty());
  }
  // Queues the script for the confirmation form and so must be called before the command that
  // opens it. The script first proves that OK follows the box both ways, then either confirms or
  // leaves with Escape.
  void ExpectConfirmation(bool confirm) {
    Driver().ExpectForm(kConfirmForm, [confirm](sim::FormView& form) {
      EXPECT_FALSE(form.Snapshot().Find(kOK)->enabled);
      EXPECT_TRUE(form.Tick(kCheckBox, true));
      EXPECT_TRUE(form.Snapshot().Find(kOK)->enabled);
      EXPECT_TRUE(form.Tick(kCheckBox, false));
      EXPECT_FALSE(form.Snapshot().Find(kOK)->enabled);
      // The box is unticked again here, so the click must be turned down and the form must stay
      // open for the steps that follow.
      EXPECT_FALSE(form.Click(kOK));
      if (!confirm) {
        EXPECT_TRUE(form.PressEscape());
        return;
      }
      EXPECT_TRUE(form.Tick(kCheckBox, true));
      EXPECT_TRUE(form.Click(kOK)) << form.LastError();
    });
  }

  std::int32_t m_name = 0;
  StateChangeRecorder m_states;
};

TEST_F(GivingUpTheStore, RemovingAllUnlinksEverythingAndGivesUpTheStoreOnceConfirmed) {
  // The plain command has to run first: the second round builds on what the first one left. The
  // block below puts back the flag, the store and the activation, but adds no attachment row
  // itself, so the local row is the one carried over.
  for (bool force : {false, true}) {
    SCOPED_TRACE(force ? "the technical-support variant" : "with the online checks");
    if (force) {
      // Bound and activated again; nobody is signed in and nothing is sent.
      ASSERT_TRUE(CName(m_name, 1).LockAndChangeAttachmentStatus(true).Succeeded());
      AssociateDemoStore();
      DocManStatusMgr::SetDocManActivatedState(true);
      DocManUtil::ClearSignInState();
      // Cleared after the store was bound again, so that the checks at the end of the round count
      // only the requests and state changes of the command itself.
      Server().ClearRequests();
      m_states.changes.clear();
    }
    ExpectConfirmation(true);
    Driver().ExpectMessage(2232);
    EXPECT_EQ(
        sim::RunCommand(force ? "kxw:docman_remove_all_attachments_tech_support" : "kxw:docman_remove_all_attachments"),
        0);
    EXPECT_FALSE(NameHasAttachments());
    EXPECT_EQ(Dbid(), "");
    // The store id is moved to the previous id, not dropped, which is what lets a later
    // association recognise the old store.
    EXPECT_EQ(PreviousDbid(), kDemoDbid);
    EXPECT_FALSE(DocManStatusMgr::GetDocManActivatedState());
    std::vector<DBAttachedDocStruct> rows = sim::ListAttachedDocs();
    // In the first round two rows shrink to one: the online row goes and the locally attached one
    // stays.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows[0].locallyAttached);
    EXPECT_EQ(Preference("KADYELLOWBANNERSTATE"), "YellowBannerClosed");
    // An empty text, not "(none)": the preference can still be read, but "KeepOnline" is gone.
    EXPECT_EQ(Preference("KADRecommendationChoice"), "");
    EXPECT_EQ(Preference("DocManCompanyAttachmentsExist"), "false");
    // The whole removal announces a single state change, however many steps it takes.
    EXPECT_EQ(m_states.changes, (std::vector<std::pair<int, int>>{{9, 5}}));
    if (force) {
      EXPECT_TRUE(Server().Requests().empty());
    }
  }
}

// An open Doc Center reads its list again once every attachment is removed,
// and before the cancel form is shown.
TEST_F(GivingUpTheStore, AnOpenDocCenterIsRefreshedAfterRemovingAllAndBeforeTheCancelForm) {
  // Has to exist before the Doc Center is opened, so that the window made for it shows up in
  // Made().
  ScriptedWindows windows;
  Driver().AllowModelessForm(100007);
  ASSERT_EQ(sim::RunCommand("kxw:doccenter"), 0);
  ASSERT_EQ(windows.Made().size(), 1u);
  const std::shared_ptr<ScriptedWindows::Window> docs = windows.Made()[0];
  // Later checks are relative to this count, so it does not matter how often the list was read
  // while opening.
  const std::size_t before = docs->refreshes.size();

  ExpectConfirmation(true);
  Driver().ExpectMessage(2232);
  ASSERT_EQ(sim::RunCommand("kxw:docman_remove_all_attachments_tech_support"), 0);
  EXPECT_EQ(docs->refreshes.size(), before + 1);

  // The count is taken inside the form's script because only there is the order visible; after the
  // form closed, a late refresh would look the same. The expected before + 2 is one refresh from
  // the removal above and one ahead of this form.
  std::size_t refreshesAtTheForm = 0;
  Driver().ExpectForm(1900, [&](sim::FormView& form) {
    refreshesAtTheForm = docs->refreshes.size();
    EXPECT_TRUE(form.PressEscape());
  });
  DocManUtil::ShowCancelSubscriptionWindow();
  EXPECT_EQ(refreshesAtTheForm, before + 2);
  // The Doc Center is modeless and still open, so it is closed while the scripted windows it uses
  // still exist.
  for (sim::FormView& form : sim::OpenForms()) form.CloseWindow();
}

// Every case must end in the same result code with nothing changed. That is also why the cases can
// share one fixture: each leaves the starting state for the next.
TEST_F(GivingUpTheStore, RemovingAllIsRefusedWithoutChangingAnything) {
  struct Case {
    const char* name;
    // A function and not ready-made state, so that faults and expected messages are set up only
    // when their own case runs.
    std::function<void()> arrange;
  };
  const std::vector<Case> cases = {
      {"the host refuses the feature", [] { sim::RefuseLaunchFeature(1042); }},
      {"the company file is open for several users",
       [this] {
         sim::SetMultiUserMode(true);
         Driver().ExpectMessage(71);
       }},
      {"nobody signs in",
       [this] {
         DocManUtil::ClearSignInState();
         // 52 closes the sign-in form without signing in.
         Driver().ExpectFormClick(kSignInForm, 52);
       }},
      {"the user is not the owner",
       [this] {
         ASSERT_NE(sim::AddHostUser("Reviewer", "Pat Reviewer"), 0);
         ASSERT_TRUE(sim::SetCurrentUser("Reviewer"));
         // Both host texts arrive joined by a space in one message, so one expectation covers
         // them.
         Driver().ExpectMessageText("[host message 2252] [host message 2269]");
       }},
      {"the user does not confirm", [this] { ExpectConfirmation(false); }},
      {"clearing the flags fails",
       [this] {
         sim::FailCannedQuery("DocManClearHasAttachmentsProc");
         ExpectConfirmation(true);
         Driver().ExpectMessage(2247);
       }},
      // After the feature was marked as given up: the undone transaction
      // takes the rest back, the activated state is put back by hand.
      {"saving the store id fails",
       [this] {
         sim::FailNthCall(sim::Fault::kFileValueWrite, 1);
         ExpectConfirmation(true);
         Driver().ExpectMessage(2247);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Issued again for each case because one of them clears the sign-in state. It comes before
    // arrange, which would otherwise have its cleared ticket replaced.
    DocManUtil::s_ticket = Server().IssueTicket(kDemoUser).c_str();
    c.arrange();
    EXPECT_EQ(sim::RunCommand("kxw:docman_remove_all_attachments"), static_cast<std::int32_t>(0x80004005));
    ExpectNothingChanged();
    // Checked within the loop, so a message that was expected but not shown is reported under its
    // own case.
    Driver().VerifyAllUsed();
    // All the conditions are lifted after every case, whichever one was set, so that none reaches
    // the next case and refuses it for the wrong reason.
    sim::ClearLaunchFeatureRefusals();
    sim::SetMultiUserMode(false);
    sim::SetCurrentUser("Admin");
    sim::FailCannedQuery("DocManClearHasAttachmentsProc", false);
    sim::ClearFaults();
  }
}

TEST_F(GivingUpTheStore, RemovingAllIsNotOfferedWhileAModalWindowIsOpen) {
  // The commands are refused by the host from a modal state.
  sim::ClearExecutedCommands();
  // The second command is run from inside the script, while the first command's form is still
  // open.
  Driver().ExpectForm(kConfirmForm, [](sim::FormView& form) {
    sim::RunCommand("kxw:docman_remove_all_attachments_tech_support");
    EXPECT_TRUE(form.PressEscape());
  });
  sim::RunCommand("kxw:docman_remove_all_attachments");
  // The list is in the order the commands were started: the outer command is entry 0 although it
  // ends last, and the refused inner one is still recorded as entry 1.
  std::vector<sim::ExecutedCommand> runs = sim::ExecutedCommands();
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[1].command, "kxw:docman_remove_all_attachments_tech_support");
  EXPECT_TRUE(runs[1].refused);
  EXPECT_FALSE(runs[0].refused);
}

TEST_F(GivingUpTheStore, CancellingSendsTheRecordAskingForEveryTextAndThenGivesUpTheStore) {
  // These two values are read back in the record below, as TotalMigrationTime "42" and
  // FileSizeAndNumber "3:300". The paused preference is not set, and WasPaused is sent as an empty
  // text.
  ASSERT_TRUE(DBPreferences::SetCompanyDBPreference("DocMigrationTime", "42").Succeeded());
  ASSERT_TRUE(DBPreferences::SetCompanyDBPreference("DocMigrationFileSizeAndCount", "3:300").Succeeded());
  Driver().ExpectForm(1900, [](sim::FormView& form) {
    // Passes whether or not the click is taken, as long as the form does not close while the texts
    // are empty.
    EXPECT_FALSE(form.Click(51) && !form.IsOpen());
    EXPECT_TRUE(form.Type(103, "pat@example.com"));
    EXPECT_TRUE(form.Type(105, "555-0100"));
    EXPECT_TRUE(form.Click(51));
    EXPECT_TRUE(form.IsOpen());
    // After a missing text is reported, the focus goes to its field, so the user can type at once.
    EXPECT_TRUE(form.Snapshot().Find(101)->focused);
    EXPECT_TRUE(form.Type(101, "Pat Doe"));
    EXPECT_TRUE(form.Type(105, ""));
    EXPECT_TRUE(form.Click(51));
    EXPECT_TRUE(form.Snapshot().Find(105)->focused);
    EXPECT_TRUE(form.Type(105, "555-0100"));
    EXPECT_TRUE(form.Click(51));
    EXPECT_FALSE(form.IsOpen());
  });
  // One message for each of the three failed clicks: all fields empty, then only the name missing,
  // then the name filled but the phone cleared. The first shows that the name is asked for before
  // the others.
  Driver().ExpectMessageText("Name is Empty").ExpectMessageText("Name is Empty").ExpectMessageText("Phone is Empty");
  Driver().ExpectMessage(2280);
  DocManUtil::ShowCancelSubscriptionWindow();

  std::vector<std::map<std::string, std::string>> records =
      Server().FeedbackRecords(DocManUtil::GetCancelRequestTableId().c_str());
  ASSERT_EQ(records.size(), 1u);
  // Compared as a whole map, so an extra field in the record fails the test just as a missing or
  // wrong one does.
  EXPECT_EQ(records[0], (std::map<std::string, std::string>{{"UserName", "Pat Doe"},
                                                            {"UserEmail", "pat@example.com"},
                                                            {"UserPhoneNumber", "555-0100"},
                                                            {"TotalMigrationTime", "42"},
                                                            {"WasPaused", ""},
                                                            {"FileSizeAndNumber", "3:300"},
                                                            {"DBID", kDemoDbid}}));
  EXPECT_EQ(Dbid(), "");
  EXPECT_EQ(PreviousDbid(), kDemoDbid);
  EXPECT_FALSE(DocManStatusMgr::GetDocManActivatedState());
  EXPECT_EQ(Preference("KADMigrationState"), "Finished");
  EXPECT_EQ(m_states.changes, (std::vector<std::pair<int, int>>{{3, 5}}));
  // The record carries no ticket, and its token never reaches the log.
  std::vector<vaultrix::ReceivedRequest> sent = Server().RequestsWithAction("API_AddRecord");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_NE(sent[0].body.find("<ticket></ticket>"), std::string::npos);
  EXPECT_EQ(Log().find(DocManUtil::GetCancelRequestAppToken().c_str()), std::string::npos);
}

// The switch has to be set before the table id is asked for, since the id depends on it.
TEST_F(GivingUpTheStore, TheCancellationGoesToTheAlternateTableWhenTheSwitchIsOn) {
  SetDebugIni("UseRTBDocManCancelRequest", "Y");
  std::string table = DocManUtil::GetCancelRequestTableId().c_str();
  EXPECT_EQ(table, "bcx3nq7ft");
  // SetUp registered the table that was in use before the switch was set, so the alternate one has
  // to be added here.
  Server().AddFeedbackTable(table, DocManUtil::GetCancelRequestAppToken().c_str());
  ASSERT_EQ(DocManIdentity::CancelOnlineSubscription("Pat", "p@example.com", "1"), S_OK);
  EXPECT_EQ(Server().FeedbackRecords(table).size(), 1u);
  EXPECT_TRUE(Server().FeedbackRecords("bcx3nq7fa").empty());
}

// A failed transfer and an error reply must look the same to the user: message 2208, with the
// store still bound. The second round relies on the first having changed nothing.
TEST_F(GivingUpTheStore, ACancellationTheServiceDidNotTakeKeepsTheStore) {
  for (bool transportFails : {false, true}) {
    SCOPED_TRACE(transportFails ? "the transfer fails" : "the service answers an error");
    vaultrix::Fault fault = transportFails
                                ? vaultrix::Fault::HttpStatus("API_AddRecord", 413)
                                : vaultrix::Fault::ServiceError("API_AddRecord", vaultrix::errc::kInvalidAppToken);
    Server().AddFault(fault);
    Driver().ExpectForm(1900, [](sim::FormView& form) {
      form.Type(101, "Pat");
      form.Type(103, "p@example.com");
      form.Type(105, "1");
      // The form itself takes the texts and accepts OK; the failure comes later, when the record
      // is sent.
      EXPECT_TRUE(form.Click(51));
    });
    Driver().ExpectMessage(2208);
    DocManUtil::ShowCancelSubscriptionWindow();
    EXPECT_EQ(Dbid(), kDemoDbid);
    EXPECT_TRUE(DocManStatusMgr::GetDocManActivatedState());
    EXPECT_TRUE(m_states.changes.empty());
  }
}

// The two halves differ in what is declined. Escape on the cancel form stops everything, while
// declining the sign-in form only means that the record goes without a ticket.
TEST_F(GivingUpTheStore, CancellingTheFormKeepsTheStoreAndWithoutATicketTheRecordStillGoes) {
  Driver().ExpectForm(1900, [](sim::FormView& form) { EXPECT_TRUE(form.PressEscape()); });
  DocManUtil::ShowCancelSubscriptionWindow();
  EXPECT_EQ(m_states.changes, (std::vector<std::pair<int, int>>{{5, 1}}));
  EXPECT_TRUE(Server().RequestsWithAction("API_AddRecord").empty());
  EXPECT_EQ(Dbid(), kDemoDbid);

  DocManUtil::ClearSignInState();
  Driver().ExpectFormClick(kSignInForm, 52);
  ASSERT_EQ(DocManIdentity::CancelOnlineSubscription("Pat", "p@example.com", "1"), S_OK);
  EXPECT_EQ(Server().FeedbackRecords(DocManUtil::GetCancelRequestTableId().c_str()).size(), 1u);
  // The store is given up here even though nobody signed in, because the service took the record.
  EXPECT_EQ(Dbid(), "");
}

}  // namespace
}  // namespace kxtest
