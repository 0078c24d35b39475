// The document windows' controller: what the storage choice and the
// migration's state read as, what its writes leave behind (also when they
// fail), its window values from their start, and that nobody signed in
// leaves the ticket empty.
#include "paperdeck/docmancontroller.h"

#include <gtest/gtest.h>

#include <optional>

#include "host/docprefslib.h"
#include "host/sim.h"
#include "tests/support/companyfixture.h"

namespace kxtest {
namespace {

namespace sim = korvex::sim;

std::optional<std::string> Preference(const char* name) {
  Util::TString value;
  if (DBPreferences::GetCompanyDBPreference(name, value).Failed()) return std::nullopt;
  return std::string(value.c_str());
}

void SetPreference(const char* name, const std::optional<std::string>& value) {
  if (value) {
    ASSERT_TRUE(DBPreferences::SetCompanyDBPreference(name, value->c_str()).Succeeded());
  }
}

class ControllerTest : public CompanyFileTest {};

TEST_F(ControllerTest, TheStorageChoiceAndTheMigrationStateAsTheyRead) {
  struct Case {
    std::optional<std::string> choice;  // nullopt: no preference
    bool online;
    bool done;
  };
  const Case cases[] = {
      {std::nullopt, false, false}, {"KeepOnline", true, true},    {"SwitchToLocal", false, true},
      {"keeponline", false, false}, {"KeepOnline ", false, false}, {"", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.choice.value_or("(none)"));
    Reopen();
    SetPreference("KADRecommendationChoice", c.choice);
    EXPECT_EQ(DocManController::RecommendationOnlineSelected(), c.online);
    EXPECT_EQ(DocManController::IsUsingOnlineStorage(), c.online);
    EXPECT_EQ(DocManController::IsRecommendationDone(), c.done);
  }

  struct StateCase {
    std::optional<std::string> state;
    bool inProgress;
  };
  const StateCase states[] = {{std::nullopt, false}, {"Start", true},  {"Paused", true}, {"Error", true},
                              {"Finished", false},   {"start", false}, {"", false}};
  for (const StateCase& c : states) {
    SCOPED_TRACE(c.state.value_or("(none)"));
    Reopen();
    SetPreference("KADMigrationState", c.state);
    EXPECT_EQ(DocManController::MigrationInProgress(), c.inProgress);
  }

  // Without a company file nothing can be read: every answer is false.
  CloseDocumentWindows();
  sim::CloseCompanyFile();
  EXPECT_FALSE(DocManController::RecommendationOnlineSelected());
  EXPECT_FALSE(DocManController::IsRecommendationDone());
  EXPECT_FALSE(DocManController::MigrationInProgress());
  std::string error;
  ASSERT_TRUE(sim::OpenCompanyFile(m_companyPath, &error)) << error;
}

TEST_F(ControllerTest, WritesAndTheirFailures) {
  ASSERT_TRUE(DocManController::SetOnlineUsage().Succeeded());
  EXPECT_EQ(Preference("KADRecommendationChoice"), "KeepOnline");
  EXPECT_TRUE(DocManController::IsUsingOnlineStorage());

  // A failed write is returned and changes nothing.
  ASSERT_TRUE(DBPreferences::SetCompanyDBPreference("KADRecommendationChoice", "SwitchToLocal").Succeeded());
  sim::FailNthCall(sim::Fault::kPreferenceWrite, 1);
  EXPECT_TRUE(DocManController::SetOnlineUsage().Failed());
  EXPECT_EQ(Preference("KADRecommendationChoice"), "SwitchToLocal");
  EXPECT_FALSE(DocManController::IsUsingOnlineStorage());

  // Clearing empties both, whatever each read before; the first write
  // failing does not keep the second from being written.
  ASSERT_TRUE(DBPreferences::SetCompanyDBPreference("KADMigrationState", "Paused").Succeeded());
  DocManController::ClearRecommendationFlags();
  EXPECT_EQ(Preference("KADRecommendationChoice"), "");
  EXPECT_EQ(Preference("KADMigrationState"), "");
  EXPECT_FALSE(DocManController::IsRecommendationDone());

  ASSERT_TRUE(DocManController::SetOnlineUsage().Succeeded());
  ASSERT_TRUE(DBPreferences::SetCompanyDBPreference("KADMigrationState", "Error").Succeeded());
  sim::FailNthCall(sim::Fault::kPreferenceWrite, 1);
  DocManController::ClearRecommendationFlags();
  EXPECT_EQ(Preference("KADRecommendationChoice"), "KeepOnline");
  EXPECT_EQ(Preference("KADMigrationState"), "");
}

TEST_F(ControllerTest, WindowValuesAndTheSignInTicket) {
  EXPECT_EQ(DocManController::GetCurrentContext(), nullptr);
  EXPECT_FALSE(DocManController::IsDocCenterOpen());
  EXPECT_EQ(DocManController::GetAttachmentsExistClosingState(), kAttachmentsNotDetermined);
  EXPECT_EQ(std::string(DocManController::KeepOnlineActionHelper().c_str()), "KAD_Same_Fees_Apply");

  // With no window open the close operations do nothing.
  DocManController::CloseAttachDialog();
  DocManController::CloseMiniDocCenter();
  DocManController::CloseDocCenterForm();
  EXPECT_TRUE(sim::Windows().empty());

  Util::TString ticket("left over");
  EXPECT_FALSE(DocManController::IsLoggedIn(ticket));
  EXPECT_TRUE(ticket.IsEmpty());
}

}  // namespace
}  // namespace kxtest
