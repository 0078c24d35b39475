// The feature status as the host sees it: the constrictors the module
// registers when the host initialises it, the menu sections and defaults set
// when a company file opens, and the activated and signed-in states.
#include <gtest/gtest.h>

#include <algorithm>

#include "host/databasemanagerlib.h"
#include "host/sim.h"
#include "paperdeck/attachmentcontext.h"
#include "paperdeck/docmanstatusmgr.h"
#include "tests/support/companyfixture.h"

namespace kxtest {
namespace {

// The menu sections that the "DocManActivated" constrictor governs: constricted while the state is
// false, free while it is true.
const std::int32_t kActivatedSections[] = {2587, 2593, 2601, 2603};

class FeatureStatus : public CompanyFileTest {
 protected:
  void SetUp() override {
    CompanyFileTest::SetUp();
    // A fatal failure in the base SetUp returns from that function alone, so it is checked here
    // before the module is started.
    if (HasFatalFailure()) return;
    StartModule();
  }

  // An unknown name is recorded as a failure as well as giving false, so a check that expects
  // false cannot pass because the constrictor is missing.
  static bool State(const char* name) {
    bool state = false;
    EXPECT_TRUE(korvex::sim::ConstrictorState(name, &state)) << name;
    return state;
  }
  // Looks through the requests gathered since the last ClearLaunchApprovalRequests, so a test
  // clears them just before the step it wants to judge.
  static bool Asked1045() {
    auto requests = korvex::sim::LaunchApprovalRequests();
    return std::any_of(requests.begin(), requests.end(), [](const auto& r) { return r.featureId == 1045; });
  }
  // Reads the company file's current or previous store id directly, past the cached state. A
  // company file must be open.
  static std::string Stored(bool previous) {
    Util::TString dbid;
    DBMgr::FileMgr* fileMgr = DBMgr::DBManager::GetActiveFileMgr();
    EXPECT_TRUE((previous ? fileMgr->GetPrevDocManDBID(dbid) : fileMgr->GetDocManDBID(dbid)).Succeeded());
    return dbid.c_str();
  }
};

TEST_F(FeatureStatus, InitialisingTheModuleRegistersBothConstrictors) {
  struct Expected {
    const char* name;
    const char* trueText;
    const char* falseText;
    std::int32_t ownerId;
  };
  const Expected expected[] = {
      {"DocManActivated", "Attached Documents has been activated", "Attached Documents has not been activated.",
       DocManStatusMgr::s_docManActivationStatusOwnerID},
      {"DocManSignedIn", "A user is signed in to Attached Documents.", "A user is not signed in to Attached Documents.",
       DocManStatusMgr::s_docManSignedInOwnerID},
  };
  std::vector<korvex::sim::ConstrictorInfo> registered = korvex::sim::Constrictors();
  for (const Expected& e : expected) {
    // Found by name, so the order of registration and other constrictors do not matter.
    auto it = std::find_if(registered.begin(), registered.end(), [&](const auto& c) { return c.name == e.name; });
    ASSERT_NE(it, registered.end()) << e.name;
    EXPECT_EQ(it->trueText, e.trueText);
    EXPECT_EQ(it->falseText, e.falseText);
    // Checked apart from the comparison below, which would also hold if both ids were 0.
    EXPECT_NE(e.ownerId, 0);
    EXPECT_EQ(it->ownerId, e.ownerId);
  }
}

TEST_F(FeatureStatus, OpeningAnUnboundCompanyFileConstrictsTheMenus) {
  // Both states start as true, so finding them false after Reopen shows that opening the file
  // reset them.
  DocManStatusMgr::SetDocManActivatedState(true);
  DocManStatusMgr::SetDocManSignedInState(true);
  // Activating has itself asked for 1045; without this the check after Reopen would see that older
  // request.
  korvex::sim::ClearLaunchApprovalRequests();

  Reopen();

  for (std::int32_t id : kActivatedSections) {
    // Compares the whole list, so a second constrictor on the section would fail the test too.
    EXPECT_EQ(korvex::sim::SectionConstrictors(id), std::vector<std::string>{"DocManActivated"}) << id;
    EXPECT_TRUE(korvex::sim::IsSectionConstricted(id)) << id;
  }
  EXPECT_FALSE(State("DocManActivated"));
  EXPECT_FALSE(State("DocManSignedIn"));
  EXPECT_FALSE(AttachmentContext::s_isCloudUpdateEnabledByDefault);
  EXPECT_FALSE(AttachmentContext::IsCloudUpdateEnabled());
  EXPECT_FALSE(Asked1045());
  EXPECT_TRUE(DocManStatusMgr::s_isDocManActivationStatusLoaded);
}

TEST_F(FeatureStatus, ActivationFollowsTheApprovalOfTheOnlineUpdateDefault) {
  struct Case {
    bool activated;
    bool refuse1045;
    bool cloudDefault;
    bool asked;
  };
  // A refused 1045 does not stop activation. In the second row the state becomes true and the
  // menus are freed, but the online update default drops from the first row's true to false. The
  // third row lifts the refusal, so its false default comes from deactivation, which asks for
  // nothing.
  const Case cases[] = {
      {true, false, true, true},
      {true, true, false, true},
      {false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "activated " << c.activated << ", 1045 refused " << c.refuse1045);
    korvex::sim::RefuseLaunchFeature(1045, c.refuse1045);
    korvex::sim::ClearLaunchApprovalRequests();

    DocManStatusMgr::SetDocManActivatedState(c.activated);

    EXPECT_EQ(State("DocManActivated"), c.activated);
    EXPECT_EQ(DocManStatusMgr::GetDocManActivatedState(), c.activated);
    for (std::int32_t id : kActivatedSections) EXPECT_EQ(korvex::sim::IsSectionConstricted(id), !c.activated);
    EXPECT_EQ(AttachmentContext::s_isCloudUpdateEnabledByDefault, c.cloudDefault);
    EXPECT_EQ(Asked1045(), c.asked);
  }
}

TEST_F(FeatureStatus, TheSignedInStateChangesNothingElse) {
  // Activated first, so that the checks at the end have a true state and a true default that a
  // sign-in or sign-out could have disturbed.
  DocManStatusMgr::SetDocManActivatedState(true);
  korvex::sim::ClearLaunchApprovalRequests();

  DocManStatusMgr::SetDocManSignedInState(true);
  EXPECT_TRUE(State("DocManSignedIn"));
  DocManStatusMgr::SetDocManSignedInState(false);
  EXPECT_FALSE(State("DocManSignedIn"));

  EXPECT_TRUE(State("DocManActivated"));
  EXPECT_TRUE(DocManStatusMgr::GetDocManActivatedState());
  EXPECT_TRUE(AttachmentContext::s_isCloudUpdateEnabledByDefault);
  EXPECT_FALSE(Asked1045());
}

// A company file that still names its store: the first read after opening
// answers false and moves the id to the previous id, where the next
// association finds it; later reads answer from the cache.
TEST_F(FeatureStatus, TheFirstReadAfterOpeningMovesTheStoredIdToThePreviousId) {
  // Written while the file is open, so that Reopen finds "bstore001" as the current id.
  ASSERT_TRUE(DBMgr::DBManager::GetActiveFileMgr()->SetDocManDBID("bstore001").Succeeded());

  Reopen();

  EXPECT_FALSE(State("DocManActivated"));
  EXPECT_EQ(Stored(false), "");
  EXPECT_EQ(Stored(true), "bstore001");

  // Read once: a store id written now is not looked at.
  ASSERT_TRUE(DBMgr::DBManager::GetActiveFileMgr()->SetDocManDBID("bstore002").Succeeded());
  // The answer comes from the cache: a fresh read would have moved "bstore002" to the previous id,
  // yet both ids stay where they were.
  EXPECT_FALSE(DocManStatusMgr::GetDocManActivatedState());
  EXPECT_EQ(Stored(false), "bstore002");
  EXPECT_EQ(Stored(true), "bstore001");
}

TEST_F(FeatureStatus, WithoutACompanyFileTheStateIsReadAgainLater) {
  korvex::sim::CloseCompanyFile();
  // Clearing the flag forces a real read; otherwise the cached state would answer. With no file
  // open the read gives false and leaves the flag clear, so a later call tries again.
  DocManStatusMgr::s_isDocManActivationStatusLoaded = false;
  EXPECT_FALSE(DocManStatusMgr::GetDocManActivatedState());
  EXPECT_FALSE(DocManStatusMgr::s_isDocManActivationStatusLoaded);
}

}  // namespace
}  // namespace kxtest
