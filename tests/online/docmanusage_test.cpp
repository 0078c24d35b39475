// The online storage usage as a form shows it: the figures the server
// reports, as text and meter, and the usage objects hidden when they cannot
// be read.  Also the two shared messages beside it.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "host/hostformslib.h"
#include "host/hostuilib.h"
#include "host/resourceloader.h"
#include "tests/online/docmanidentity_fixture.h"

namespace kxtest {
namespace {

// A form with the usage objects: label 116, meter 120 (hidden until shown),
// text 117 and its companion 145.
const char kUsageForm[] = R"(form 700
  title "Storage"
  text 116 "Online storage used:"
  meter 120 hidden
  text 117 ""
  text 145 "Buy more storage"
  close
end
)";
// Just the address of this variable matters: it ties the form's resource text to the instance
// handle that the form is created with.
int g_anchor;

HINSTANCE UsageFormInstance() {
  // The initializer of a local static runs once, on the first call, so the text is registered a
  // single time however many forms the tests open.
  static bool registered = [] {
    KxRegisterResourceText(&g_anchor, "usage_tests.txt", reinterpret_cast<const unsigned char*>(kUsageForm),
                           std::strlen(kUsageForm));
    return true;
  }();
  (void)registered;
  return korvex::standin::InstanceForAddress(&g_anchor);
}

// Answers 0 to every event, so what the form shows comes from its resource text and from
// ShowStorageUsage alone.
std::int32_t UsageFormProc(FormWinTag*, FormEventType, FormObjTag*, short, std::int32_t, std::int32_t) {
  return 0;
}

constexpr std::int64_t kMB = 1024 * 1024;

class StorageUsage : public StoreOwnerTest {
 protected:
  void SetUp() override {
    StoreOwnerTest::SetUp();
    // A fatal failure in the base class leaves just that function. Without this check the store
    // would be added on a fixture that is half set up.
    if (HasFatalFailure()) return;
    m_dbid = AddStore(ClaimedName(), korvex::sim::CompanyGUID());
    SetStoredIds(m_dbid, "");
  }

  // Puts `bytes` of files into the store.
  void StoreBytes(const std::string& dbid, std::int64_t bytes) {
    vaultrix::StoredFile file{"scan.pdf", std::string(static_cast<std::size_t>(bytes), 'x')};
    ASSERT_FALSE(Server().AddRecord(dbid, vaultrix::Table::kDocuments, {{8, "scan.pdf"}}, file).empty());
  }

  // Opens the usage form, shows the usage on it and returns what it shows.
  korvex::sim::FormSnapshot ShowUsage() {
    Driver().ExpectForm(700);
    FormWinTag* form =
        FormWinCreate(UsageFormInstance(), 700, &UsageFormProc, nullptr, 0, nullptr, 0, 0, 0, false, nullptr, {}, 0);
    EXPECT_NE(form, nullptr);
    // The function returns a value, so a fatal check cannot be used here. An empty snapshot goes
    // back instead, and the callers' checks for missing objects then fail.
    if (form == nullptr) return {};
    DocManUtil::ShowStorageUsage(FormWinGetMgrHandle(form), 116, 120, 117);
    // Taken from the newest open form before it is closed, because the list holds open forms.
    korvex::sim::FormSnapshot shown = korvex::sim::OpenForms().back().Snapshot();
    FormWinClose(form, 0, 0);
    return shown;
  }

  std::string m_dbid;
};

TEST_F(StorageUsage, TextAndMeterFromTheServersFigures) {
  struct Case {
    const char* what;
    std::int64_t used;
    std::int64_t limit;  // the store's; -1 none
    const char* text;
    bool meterShown;
    const char* meter;
  };
  // 5 of 20 MB is 25 percent. 1 of 3 bytes is 33.3 and is cut to 33; 5 of 2 would be 250 and stops
  // at 100. A limit of -1 keeps the meter at 0, while a limit of 0 allows no share and hides it.
  const Case cases[] = {
      {"a quarter", 5 * kMB, 20 * kMB, "5.00 MB of 20.0 MB", true, "25"},
      {"no limit", 3, -1, "3 bytes of unlimited", true, "0"},
      {"a limit of 0", 3, 0, "3 bytes of 0 MB", false, ""},
      {"a third, cut", 1, 3, "1 bytes of 3 bytes", true, "33"},
      {"more than the limit", 5, 2, "5 bytes of 2 bytes", true, "100"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a store of its own, so files from earlier cases do not add to the usage.
    std::string dbid = AddStore("Korvex Attached Documents");
    SetStoredIds(dbid, "");
    if (c.used > 0) StoreBytes(dbid, c.used);
    ASSERT_TRUE(Server().SetApplicationLimit(dbid, c.limit));

    korvex::sim::FormSnapshot shown = ShowUsage();

    ASSERT_NE(shown.Find(117), nullptr);
    EXPECT_EQ(shown.Find(117)->title, c.text);
    EXPECT_TRUE(shown.Find(117)->visible);
    EXPECT_TRUE(shown.Find(116)->visible);
    // Object 145 is not among the ids that ShowUsage passes on, yet it must be shown and hidden
    // together with them.
    EXPECT_TRUE(shown.Find(145)->visible);
    EXPECT_EQ(shown.Find(120)->visible, c.meterShown);
    if (c.meterShown) {
      EXPECT_EQ(shown.Find(120)->value, c.meter);
    }
  }
  EXPECT_TRUE(Driver().Messages().empty());
}

// Whatever figures a reply holds, the meter's position is a share from 0 to
// 100, worked out without overflow.
TEST_F(StorageUsage, MeterPositionForAnyFigures) {
  constexpr std::int64_t kMax = INT64_MAX;
  constexpr std::int64_t kMin = INT64_MIN;
  // Signs count as in a plain division: -7 of -5 is 140 percent and stops at 100, while a positive
  // use of a negative limit falls below 0 and gives 0. A limit of -1 means none, so even the
  // smallest number gives 0. Multiplying the largest number by 100 first would overflow.
  const struct {
    std::int64_t used;
    std::int64_t limit;
    int position;
  } kCases[] = {
      {kMax, -5, 0},     {kMax, kMin, 0},   {kMin, 3, 0},  {-1, 10, 0},  {5, kMin, 0},  {kMax, 1, 100},
      {kMax, kMax, 100}, {kMin, kMin, 100}, {kMin, -1, 0}, {1, kMax, 0}, {-7, -5, 100},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.used) + " of " + std::to_string(c.limit));
    Util::TString text;
    // Starts at a value that no row expects, so a call that leaves it unset is noticed.
    int position = -2;
    ASSERT_TRUE(DocManUtil::FormatStorageUsage(c.used, c.limit, text, position));
    EXPECT_EQ(position, c.position);
    EXPECT_FALSE(text.IsEmpty());
  }
}

TEST_F(StorageUsage, TheAccountFiguresWhenSwitchedOn) {
  StoreBytes(m_dbid, 2 * kMB);
  std::string other = AddStore("Korvex Attached Documents");
  StoreBytes(other, 6 * kMB);
  Server().SetAccountLimit(16 * kMB);
  SetDebugIni("UseDocManAccountUsageInfo", "y");

  std::int64_t used = 0, limit = 0;
  ASSERT_TRUE(DocManUtil::GetFileAttachmentUsage(used, limit));
  // The account figure adds up both stores, 2 MB and 6 MB, although just the first is bound to the
  // company file.
  EXPECT_EQ(used, 8 * kMB);
  EXPECT_EQ(limit, 16 * kMB);

  // The switch is read again on the next call, which returns to the bound store's own 2 MB and its
  // missing limit.
  SetDebugIni("UseDocManAccountUsageInfo", "N");
  ASSERT_TRUE(DocManUtil::GetFileAttachmentUsage(used, limit));
  EXPECT_EQ(used, 2 * kMB);
  EXPECT_EQ(limit, -1);
  std::vector<vaultrix::ReceivedRequest> asked = Server().RequestsWithAction("API_GetFileAttachmentUsage");
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].path, "/db/" + m_dbid);
}

TEST_F(StorageUsage, UsageObjectsHiddenWhenTheUsageCannotBeRead) {
  enum SignIn { kSignedIn, kFormCancelled, kSignInRefused };
  struct Case {
    const char* what;
    SignIn signIn;
    std::optional<vaultrix::Fault> fault;
    std::vector<int> messages;
  };
  vaultrix::Fault dropped = vaultrix::Fault::Drop("API_GetFileAttachmentUsage");
  dropped.times = -1;  // every attempt: the client may retry a connection closed on it
  const Case cases[] = {
      {"the sign-in form is cancelled", kFormCancelled, std::nullopt, {}},
      {"the sign-in fails",
       kSignInRefused,
       vaultrix::Fault::ServiceError("API_Authenticate", vaultrix::errc::kUnknownError),
       {2213}},
      {"a service error",
       kSignedIn,
       vaultrix::Fault::ServiceError("API_GetFileAttachmentUsage", vaultrix::errc::kAccessDenied),
       {}},
      {"a dropped connection", kSignedIn, dropped, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.signIn == kSignedIn) {
      SignInAs(kOwner);
    } else {
      // The sign-in has to be forgotten first, because an earlier case leaves the owner signed in
      // and the form would then not appear.
      DocManUtil::ClearSignInState();
      if (c.signIn == kFormCancelled) Driver().ExpectFormClick(kSignInForm, 52);
      if (c.signIn == kSignInRefused) ExpectSignInForm(kOwner, "owner-password-1");
    }
    if (c.fault) Server().AddFault(*c.fault);
    for (int m : c.messages) Driver().ExpectMessage(m);
    // Messages pile up over the cases, so each case compares the growth of the list and not its
    // length.
    std::size_t shownBefore = Driver().Messages().size();

    korvex::sim::FormSnapshot shown = ShowUsage();

    // Objects 116, 117 and 145 are visible in the form's resource text, so finding them hidden
    // shows that the failed reading hid them. The meter starts out hidden and has to stay so.
    for (int id : {116, 117, 120, 145}) {
      ASSERT_NE(shown.Find(id), nullptr);
      EXPECT_FALSE(shown.Find(id)->visible) << id;
    }
    EXPECT_EQ(Driver().Messages().size() - shownBefore, c.messages.size());
    // Reports any form or message that was announced but did not come, before the next case adds
    // its own.
    Driver().VerifyAllUsed();
    Server().ClearFaults();
  }
  EXPECT_NE(Log().find("Error while fetching file attachment usage info.  See kxwin.log for details."),
            std::string::npos);
}

TEST_F(StorageUsage, TheAdministratorWarningNamesWhatNeedsPermission) {
  // The warning is put together from two host messages: the general text 2252 and the one whose
  // number the caller passes.
  Driver().ExpectMessageText("[host message 2252] [host message 2269]");
  DocManUtil::DisplayAdminPermissionWarning(2269);
  ASSERT_EQ(Driver().Messages().size(), 1u);
  EXPECT_EQ(Driver().Messages()[0].kind, korvex::sim::ShownMessage::Kind::kWarning);
}

TEST_F(StorageUsage, TheBeforeAfterMessageIsOnlyMarkedAsked) {
  ASSERT_FALSE(OneTimeMessageAsked(2375, nullptr));
  DocManUtil::ShowBeforeAfterMessage();
  EXPECT_TRUE(OneTimeMessageAsked(2375, nullptr));
  std::int32_t answer = -1;
  // Stores an answer of 7 beforehand. The second call must leave it alone, which shows that a
  // message already marked is not marked afresh.
  SetOneTimeMessageAsked(2375, 7);
  DocManUtil::ShowBeforeAfterMessage();
  EXPECT_TRUE(OneTimeMessageAsked(2375, &answer));
  EXPECT_EQ(answer, 7);
  EXPECT_TRUE(Driver().Messages().empty());
}

}  // namespace
}  // namespace kxtest
