// Company and user preferences in the company file, and the current host
// user they belong to.
#include <gtest/gtest.h>

#include <string>

#include "host/docprefslib.h"
#include "host/prefslib.h"
#include "host/sim.h"
#include "tests/support/companyfixture.h"

namespace {

using Util::Status;
using PrefsTest = kxtest::CompanyFileTest;

// Gives the value, or "status -6018" and the like on failure, so one comparison covers both
// outcomes. The starting text "untouched" would show up if a call reported success without filling
// in the value.
std::string Company(const char* name) {
  Util::TString value("untouched");
  Status status = DBPreferences::GetCompanyDBPreference(name, value);
  return status.Succeeded() ? std::string(value.c_str()) : "status " + std::to_string(status.GetCode());
}

std::string User(const char* name) {
  Util::TString value("untouched");
  Status status = DBPreferences::GetUserDBPreference(name, value);
  return status.Succeeded() ? std::string(value.c_str()) : "status " + std::to_string(status.GetCode());
}

TEST_F(PrefsTest, AMissingPreferenceIsMinus6018AndLeavesTheValue) {
  // The same variable goes through both failing calls, so the last check on it holds for the
  // company and the user lookup alike.
  Util::TString value("untouched");
  EXPECT_EQ(DBPreferences::GetCompanyDBPreference("DocManCompanyAttachmentsExist", value).GetCode(), -6018);
  EXPECT_EQ(DBPreferences::GetUserDBPreference("DocManUserID", value).GetCode(), -6018);
  EXPECT_STREQ(value.c_str(), "untouched");
  EXPECT_EQ(Util::Status::kPrefNotFound, -6018);
}

TEST_F(PrefsTest, CompanyPreferencesAreStoredReplacedAndFoundWhateverTheCase) {
  // Long enough to show up a fixed-size buffer on the way in or out; it is read again after
  // reopening the file.
  const std::string longValue(100000, 'x');
  struct Case {
    const char* name;
    std::string value;
  };
  const Case cases[] = {
      {"DocManCompanyAttachmentsExist", "true"},
      {"KADRecommendationChoice", ""},  // an empty value exists
      {"MigrationBackupInfo0", longValue},
      {"Quote's \"name\"", "'); DROP TABLE CompanyPrefs; --"},
  };
  // The last case has quotes and SQL in both name and value. They must come back as plain text,
  // with the preferences still readable afterwards.
  for (const Case& c : cases) {
    ASSERT_TRUE(DBPreferences::SetCompanyDBPreference(c.name, c.value.c_str()).Succeeded()) << c.name;
    EXPECT_EQ(Company(c.name), c.value) << c.name;
  }
  // Replaces the empty value stored above under another spelling. Reading it back in two further
  // spellings shows there is one entry and not one for each case.
  ASSERT_TRUE(DBPreferences::SetCompanyDBPreference("KADRECOMMENDATIONCHOICE", "KeepOnline").Succeeded());
  EXPECT_EQ(Company("KADRecommendationChoice"), "KeepOnline");
  EXPECT_EQ(Company("kadrecommendationchoice"), "KeepOnline");
  // An empty name is refused, although an empty value is accepted.
  EXPECT_EQ(DBPreferences::SetCompanyDBPreference("", "x").GetCode(), Status::kBadArgument);

  // Company preferences are not a user's, nor the other way round.
  EXPECT_EQ(User("DocManCompanyAttachmentsExist"), "status -6018");
  // Shows that the values are in the file and not just in memory.
  Reopen();
  EXPECT_EQ(Company("MigrationBackupInfo0"), longValue);
}

TEST_F(PrefsTest, EachHostUserHasPreferencesOfTheirOwn) {
  ASSERT_TRUE(DBPreferences::SetUserDBPreference("DocManUserID", "dana@example.com").Succeeded());
  // The lookups take no user argument; they go by the current user, so switching is enough to
  // change whose value is read.
  ASSERT_TRUE(korvex::sim::SetCurrentUser("clerk"));
  EXPECT_EQ(User("DocManUserID"), "status -6018");
  ASSERT_TRUE(DBPreferences::SetUserDBPreference("DocManUserID", "sam@example.com").Succeeded());
  // Two users have stored this name by now, yet the company lookup still misses it.
  EXPECT_EQ(Company("DocManUserID"), "status -6018");
  ASSERT_TRUE(korvex::sim::SetCurrentUser("Admin"));
  EXPECT_EQ(User("DocManUserID"), "dana@example.com");
}

TEST_F(PrefsTest, AFailedWriteKeepsTheEarlierValue) {
  ASSERT_TRUE(DBPreferences::SetCompanyDBPreference("KADMigrationState", "Start").Succeeded());
  ASSERT_TRUE(DBPreferences::SetUserDBPreference("DocManShouldRememberUserID", "true").Succeeded());
  // One fault setting has to fail both writes below, the company's and the user's.
  korvex::sim::FailNthCall(korvex::sim::Fault::kPreferenceWrite, 1, true);
  EXPECT_TRUE(DBPreferences::SetCompanyDBPreference("KADMigrationState", "Finished").Failed());
  EXPECT_TRUE(DBPreferences::SetUserDBPreference("DocManShouldRememberUserID", "false").Failed());
  korvex::sim::ClearFaults();
  // A failed write must not leave the new value or an empty one behind: "Start" was written before
  // the fault and is still there.
  EXPECT_EQ(Company("KADMigrationState"), "Start");
  EXPECT_EQ(User("DocManShouldRememberUserID"), "true");
  EXPECT_NE(Log().find("writing \"KADMigrationState\" failed"), std::string::npos);
}

TEST_F(PrefsTest, WithoutACompanyFileEveryCallFails) {
  korvex::sim::CloseCompanyFile();
  // Both getters and both setters report the same code, so a caller can tell a closed file from a
  // missing preference.
  Util::TString value;
  EXPECT_EQ(DBPreferences::GetCompanyDBPreference("a", value).GetCode(), Status::kNoCompanyFile);
  EXPECT_EQ(DBPreferences::SetCompanyDBPreference("a", "b").GetCode(), Status::kNoCompanyFile);
  EXPECT_EQ(DBPreferences::GetUserDBPreference("a", value).GetCode(), Status::kNoCompanyFile);
  EXPECT_EQ(DBPreferences::SetUserDBPreference("a", "b").GetCode(), Status::kNoCompanyFile);
}

TEST_F(PrefsTest, TheCurrentHostUser) {
  // The owner after opening.
  EXPECT_EQ(GetCurrentUserID(), 1);
  EXPECT_TRUE(GetCurrentUser()->IsOwner());
  EXPECT_TRUE(CurrentUserIsAdminUser());
  // The second argument picks the name: 1 gives the sign-in name, 0 the full name.
  EXPECT_STREQ(KXGetUserName(GetCurrentUserID(), 1).c_str(), "Admin");
  EXPECT_STREQ(KXGetUserName(1, 0).c_str(), "Admin");  // no full name: the sign-in name

  struct Case {
    const char* signIn;
    const char* fullName;
    bool admin;
  };
  // Bookkeeper is an administrator but not the owner, so the two questions must not be taken for
  // one another.
  for (Case c : {Case{"Bookkeeper", "Dana Reyes", true}, Case{"Clerk", "Sam Ortiz", false}}) {
    ASSERT_TRUE(korvex::sim::SetCurrentUser(c.signIn));
    EXPECT_EQ(korvex::sim::CurrentUserName(), c.signIn);
    EXPECT_STREQ(KXGetUserName(GetCurrentUserID(), 1).c_str(), c.signIn);
    EXPECT_STREQ(KXGetUserName(GetCurrentUserID(), 0).c_str(), c.fullName);
    EXPECT_FALSE(GetCurrentUser()->IsOwner());
    EXPECT_EQ(CurrentUserIsAdminUser(), c.admin);
  }
  std::string error;
  // A refused switch leaves the current user as it was, here Clerk from the last round of the
  // loop.
  EXPECT_FALSE(korvex::sim::SetCurrentUser("Nobody", &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(korvex::sim::CurrentUserName(), "Clerk");
  // An unknown id gives an empty name and no error.
  EXPECT_TRUE(KXGetUserName(999, 1).IsEmpty());

  std::uint16_t id = korvex::sim::AddHostUser("Auditor", "Pat Lin", false);
  // 0 is the answer for a user who wasn't added, as the second call with "auditor" shows.
  ASSERT_NE(id, 0);
  EXPECT_STREQ(KXGetUserName(id, 0).c_str(), "Pat Lin");
  EXPECT_EQ(korvex::sim::AddHostUser("auditor"), 0);  // names are unique whatever their case

  EXPECT_STREQ(PrefsTag::GetCompanyName(PrefGetPrefHandle()).c_str(), "Demo Company");
  // Clerk was current until now; opening the file again makes the owner, id 1, the current user.
  Reopen();
  EXPECT_EQ(GetCurrentUserID(), 1);

  korvex::sim::CloseCompanyFile();
  EXPECT_EQ(GetCurrentUserID(), 0);
  // Without a company file there is still a user object, so callers may ask it questions without a
  // null check, and it is not the owner.
  ASSERT_NE(GetCurrentUser(), nullptr);
  EXPECT_FALSE(GetCurrentUser()->IsOwner());
  EXPECT_EQ(PrefGetPrefHandle(), nullptr);
  // The handle is null here, and the company name read through it is empty.
  EXPECT_TRUE(PrefsTag::GetCompanyName(PrefGetPrefHandle()).IsEmpty());
}

}  // namespace
