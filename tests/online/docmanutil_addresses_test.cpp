// The service addresses, the application token and the debug and data INI
// switches: built-in values from the module's settings, INI overrides, and
// the switches that are read once.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>

#include "host/databasemanagerlib.h"
#include "host/resourceloader.h"
#include "host/sim.h"
#include "host/utilitieslib.h"
#include "online/docmanidentity.h"
#include "online/docmanutil.h"
#include "paperdeck/paperdeck.h"
#include "tests/support/companyfixture.h"

namespace kxtest {
namespace {

namespace sim = korvex::sim;

constexpr const char* kServer = "https://vaultrix.norvane.com";
// Just the host part of this address is a setting. The test with other settings expects the same
// path and query behind a different host.
constexpr const char* kLandingPage = "http://www.norvane.com/attacheddocs/KXAttachedDocsLanding.html?kxbrowser=y";
constexpr const char* kAppToken = "k3v9x2m7q4w8z1p6r5t0y2u8b4";
constexpr const char* kDbid = "bq7xk2m9a";

class AddressesTest : public CompanyFileTest {
 protected:
  // The company file is set up before the module is started.
  void SetUp() override {
    CompanyFileTest::SetUp();
    StartModule();
  }

  // Writes (or, for null, removes) a key of the debug INI's "debugging".
  void SetDebug(const char* key, const char* value) {
    // A null value removes the key, which the tests use to get back to the built-in default.
    Util::_UtilWritePrivateProfileString("debugging", key, value, sim::DebugIniPath().c_str(), __FILE__, __LINE__);
  }
  void SetData(const char* section, const char* key, const char* value) {
    Util::_UtilWritePrivateProfileString(section, key, value, sim::DataIniPath().c_str(), __FILE__, __LINE__);
  }
  // Binds the company file to store `dbid`, as an earlier association did.
  void StoreDbid(const char* dbid) {
    // The store id is kept with the active company file, so one must be open. The fatal checks
    // leave this helper alone; a test that calls it carries on.
    DBMgr::FileMgr* files = DBMgr::DBManager::GetActiveFileMgr();
    ASSERT_NE(files, nullptr);
    ASSERT_TRUE(files->SetDocManDBID(dbid).Succeeded());
  }
};

// Turns the out-parameter into a return value and expects the result 0, so it suits tests in which
// a store id or an override exists. The test of failing calls uses the functions directly.
std::string TableUrl() {
  Util::TString url;
  EXPECT_EQ(DocManUtil::GetTableURL(url), 0);
  return url.c_str();
}
std::string InvitationsUrl() {
  Util::TString url;
  EXPECT_EQ(DocManUtil::GetInvitationsTableURL(url), 0);
  return url.c_str();
}
std::string FileUrl() {
  Util::TString url;
  EXPECT_EQ(DocManUtil::GetFileURL(url), 0);
  return url.c_str();
}

// std::function lets the table hold plain functions and lambdas side by side.
struct Address {
  const char* name;
  std::function<std::string()> read;
};

// The order is part of the contract: the expected lists below give their eight values in this same
// order. A new entry here needs a value at the same place in each of those lists.
const Address kAddresses[] = {
    {"server", [] { return std::string(DocManUtil::GetServerURLPrefix().c_str()); }},
    {"main", [] { return std::string(DocManUtil::GetMainURL().c_str()); }},
    {"table", TableUrl},
    {"invitations", InvitationsUrl},
    {"file", FileUrl},
    {"app", [] { return std::string(DocManUtil::GetAppURL(false, false, nullptr).c_str()); }},
    {"landing", [] { return std::string(DocManUtil::GetLandingPageURL().c_str()); }},
    {"token", [] { return std::string(DocManUtil::GetAppToken().c_str()); }},
};

// Each address as read now, in the order of kAddresses.
std::vector<std::string> ReadAll() {
  std::vector<std::string> values;
  for (const Address& a : kAddresses) values.push_back(a.read());
  return values;
}

TEST_F(AddressesTest, BuiltInAddressesAndTokenComeFromTheModuleSettings) {
  // Must come before the reading, because the table, invitations, file and app addresses all
  // contain the store id.
  StoreDbid(kDbid);
  const std::string s = kServer;
  EXPECT_EQ(ReadAll(),
            (std::vector<std::string>{s, s + "/db/main", s + "/db/bq7xk2m9a/(_dbid_documents)",
                                      s + "/db/bq7xk2m9a/(_dbid_invitations)", s + "/file/bq7xk2m9a/(_dbid_documents)",
                                      s + "/db/bq7xk2m9a", kLandingPage, kAppToken}));
  EXPECT_EQ(std::string(DocManUtil::GetAppToken().c_str()).size(), 26u);
  // Checked after ReadAll has fetched the token, so the log covers a real use of it.
  EXPECT_EQ(Log().find(kAppToken), std::string::npos) << "the token is never logged";
}

// The built-in values are the module's settings resource, not constants of
// its code: a module built with other settings (registered here, before the
// process first reads them) gets other addresses and another token.
TEST_F(AddressesTest, TheBuiltInValuesAreTheSettingsTheModuleWasBuiltWith) {
  // Entry 1 is the server address, entry 2 the host of the landing page and entry 3 the token. The
  // paths are not in the table; the module appends them itself, as the expected values show.
  const std::string settings =
      "stringtable 1690\n"
      "1 \"https://docs.deploy.test\"\n"
      "2 \"http://welcome.deploy.test\"\n"
      "3 \"deploytoken0123456789abcdef\"\n"
      "end\n";
  // Any address inside the module's library names it.
  Dl_info module{};
  // dladdr finds the library that contains an address and returns 0 when there is none.
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&GetPaperdeckInstance), &module), 0);
  // Makes sure that the address lies in the module's library. Otherwise the text would be
  // registered for some other binary and the module would keep its own settings.
  ASSERT_NE(std::string(module.dli_fname).find("libpaperdeck"), std::string::npos) << module.dli_fname;
  KxRegisterResourceText(reinterpret_cast<void*>(&GetPaperdeckInstance), "settings.txt",
                         reinterpret_cast<const unsigned char*>(settings.data()), settings.size());
  // Follows the registration on purpose: the new settings have to be in place before anything
  // makes the module read them.
  StoreDbid(kDbid);

  const std::string s = "https://docs.deploy.test";
  EXPECT_EQ(ReadAll(),
            (std::vector<std::string>{s, s + "/db/main", s + "/db/bq7xk2m9a/(_dbid_documents)",
                                      s + "/db/bq7xk2m9a/(_dbid_invitations)", s + "/file/bq7xk2m9a/(_dbid_documents)",
                                      s + "/db/bq7xk2m9a",
                                      "http://welcome.deploy.test/attacheddocs/KXAttachedDocsLanding.html?kxbrowser=y",
                                      "deploytoken0123456789abcdef"}));
  EXPECT_EQ(Log().find("deploytoken0123456789abcdef"), std::string::npos) << "the token is never logged";
}

TEST_F(AddressesTest, EachOverrideReplacesItsWholeAddressOnTheNextCall) {
  StoreDbid(kDbid);
  const std::string p = "https://127.0.0.1:8443";
  const std::string s = kServer;
  // Each row lists all eight values, not just the changed one, so an override that spills over
  // into another address is caught.
  const struct {
    const char* key;
    const char* value;
    std::vector<std::string> expected;
  } kCases[] = {
      // The server address moves every address built on it.
      {"DocManServerURLPrefix",
       "https://127.0.0.1:8443",
       {p, p + "/db/main", p + "/db/bq7xk2m9a/(_dbid_documents)", p + "/db/bq7xk2m9a/(_dbid_invitations)",
        p + "/file/bq7xk2m9a/(_dbid_documents)", p + "/db/bq7xk2m9a", kLandingPage, kAppToken}},
      {"DocManMainURL",
       "http://main.test/x",
       {s, "http://main.test/x", s + "/db/bq7xk2m9a/(_dbid_documents)", s + "/db/bq7xk2m9a/(_dbid_invitations)",
        s + "/file/bq7xk2m9a/(_dbid_documents)", s + "/db/bq7xk2m9a", kLandingPage, kAppToken}},
      // One key replaces both table addresses.
      {"DocManTableURL",
       "http://tables.test/t",
       {s, s + "/db/main", "http://tables.test/t", "http://tables.test/t", s + "/file/bq7xk2m9a/(_dbid_documents)",
        s + "/db/bq7xk2m9a", kLandingPage, kAppToken}},
      {"DocManFileURL",
       "http://files.test/f",
       {s, s + "/db/main", s + "/db/bq7xk2m9a/(_dbid_documents)", s + "/db/bq7xk2m9a/(_dbid_invitations)",
        "http://files.test/f", s + "/db/bq7xk2m9a", kLandingPage, kAppToken}},
      {"DocManAppURL",
       "http://app.test/a",
       {s, s + "/db/main", s + "/db/bq7xk2m9a/(_dbid_documents)", s + "/db/bq7xk2m9a/(_dbid_invitations)",
        s + "/file/bq7xk2m9a/(_dbid_documents)", "http://app.test/a", kLandingPage, kAppToken}},
      {"DocManLandingPageURL",
       "http://landing.test/",
       {s, s + "/db/main", s + "/db/bq7xk2m9a/(_dbid_documents)", s + "/db/bq7xk2m9a/(_dbid_invitations)",
        s + "/file/bq7xk2m9a/(_dbid_documents)", s + "/db/bq7xk2m9a", "http://landing.test/", kAppToken}},
      {"DocManAppToken",
       "overridetoken0123456789abc",
       {s, s + "/db/main", s + "/db/bq7xk2m9a/(_dbid_documents)", s + "/db/bq7xk2m9a/(_dbid_invitations)",
        s + "/file/bq7xk2m9a/(_dbid_documents)", s + "/db/bq7xk2m9a", kLandingPage, "overridetoken0123456789abc"}},
  };
  // Read once before any override is set, as the reference that each removal has to restore.
  const std::vector<std::string> defaults = ReadAll();
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.key);
    SetDebug(c.key, c.value);
    EXPECT_EQ(ReadAll(), c.expected);
    // Removing the key keeps the rows apart: the next one runs with its own override and no other.
    SetDebug(c.key, nullptr);
    EXPECT_EQ(ReadAll(), defaults) << "removing the key brings the default back";
  }
}

TEST_F(AddressesTest, OverridesCutAtTheirBufferSizes) {
  // 8 characters of scheme and 2000 letters make 2008. The first 1023 remain, which is a buffer of
  // 1024 less its terminator.
  const std::string longUrl = "https://" + std::string(2000, 'h');
  SetDebug("DocManServerURLPrefix", longUrl.c_str());
  EXPECT_EQ(std::string(DocManUtil::GetServerURLPrefix().c_str()), longUrl.substr(0, 1023));
  const std::string longToken(100, 't');
  SetDebug("DocManAppToken", longToken.c_str());
  // In the same way, 100 characters are cut to 63, which fits a buffer of 64.
  EXPECT_EQ(std::string(DocManUtil::GetAppToken().c_str()), longToken.substr(0, 63));
}

TEST_F(AddressesTest, WithoutAStoreIdTheStoreAddressesAreEmptyUnlessOverridden) {
  // No store is bound and no user is signed in: the association fails.
  Util::TString dbid;
  // The exact code is kept, because the address functions must pass on this same failure and not
  // one of their own.
  const HRESULT failure = DocManIdentity::GetDocManAssociatedDBID(dbid, true, true);
  // Failing HRESULT values are negative. If the association succeeded here, the empty addresses
  // expected below would make no sense.
  ASSERT_LT(failure, 0);

  const struct {
    const char* name;
    HRESULT (*read)(Util::TString&);
  } kReads[] = {{"table", DocManUtil::GetTableURL},
                {"invitations", DocManUtil::GetInvitationsTableURL},
                {"file", DocManUtil::GetFileURL}};
  for (const auto& r : kReads) {
    SCOPED_TRACE(r.name);
    // Starts with text in it, so the test sees that a failing call empties the string and does not
    // just leave it untouched.
    Util::TString url("stale");
    EXPECT_EQ(r.read(url), failure);
    EXPECT_EQ(std::string(url.c_str()), "");
  }
  EXPECT_EQ(std::string(DocManUtil::GetAppURL(true, true, "direct=1").c_str()), "")
      << "no address parts without a store id";

  // An override counts as success even without a store id...
  SetDebug("DocManTableURL", "http://tables.test/t");
  SetDebug("DocManFileURL", "http://files.test/f");
  for (const auto& r : kReads) {
    SCOPED_TRACE(r.name);
    Util::TString url;
    EXPECT_EQ(r.read(url), 0);
    // The two table functions share one override key, so the file function is the only one that
    // expects a different address.
    EXPECT_EQ(std::string(url.c_str()),
              r.read == DocManUtil::GetFileURL ? "http://files.test/f" : "http://tables.test/t");
  }
  // ...but one equal to the default (here: empty) counts as none.
  SetDebug("DocManTableURL", "");
  Util::TString url;
  EXPECT_EQ(DocManUtil::GetTableURL(url), failure);
  EXPECT_EQ(std::string(url.c_str()), "");
}

TEST_F(AddressesTest, StoreWebPageCookiesExtraTextAndTimestamp) {
  StoreDbid(kDbid);
  const std::string base = std::string(kServer) + "/db/bq7xk2m9a";
  const std::string cookies = "?iamticket=TCK&authid=AID&agentid=GID";
  // Parts are joined in the order cookies, extra text, timestamp; the first gets "?" and later
  // ones "&". A null extra adds nothing, but an empty one still adds its separator: the base
  // address alone becomes the base with "?", and with cookies it ends in "&".
  const struct {
    bool cookies;     // ask for cookies
    // The cookies go in together or not at all: with the agent id empty, the other two are left
    // out as well and the address stays bare.
    bool allCookies;  // all three cookie values set (else the agent id is empty)
    bool timestamp;
    const char* extra;
    std::string expected;  // a trailing "timestamp=" is followed by the time
  } kCases[] = {
      {false, true, false, nullptr, base},
      {true, true, false, nullptr, base + cookies},
      {true, false, false, nullptr, base},
      {true, false, false, "direct=1", base + "?direct=1"},
      {true, true, false, "direct=1", base + cookies + "&direct=1"},
      {true, true, false, "", base + cookies + "&"},
      {false, true, false, "", base + "?"},
      {false, true, true, nullptr, base + "?timestamp="},
      {false, true, true, "direct=1", base + "?direct=1&timestamp="},
      {true, true, true, "view=manageUsers&direct=1", base + cookies + "&view=manageUsers&direct=1&timestamp="},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.expected);
    // These are static members and keep their values between calls, so each row sets all three
    // again; a row without the agent id would otherwise affect the next.
    DocManUtil::s_ticketCookie = "TCK";
    DocManUtil::s_authId = "AID";
    DocManUtil::s_agentId = c.allCookies ? "GID" : "";
    // The clock may move on during the call, so the timestamp is checked against the times taken
    // before and after it and not against a single value.
    const std::int64_t before = std::time(nullptr);
    std::string url = DocManUtil::GetAppURL(c.cookies, c.timestamp, c.extra).c_str();
    const std::int64_t after = std::time(nullptr);
    const std::string stamp = "timestamp=";
    // The length is tested first because the sizes are unsigned: for an expected text shorter than
    // "timestamp=" the subtraction would wrap around to a huge position.
    if (c.expected.size() >= stamp.size() &&
        c.expected.compare(c.expected.size() - stamp.size(), stamp.size(), stamp) == 0) {
      // A fatal check, since it also proves that the address is long enough. With a shorter one,
      // the substr that follows would throw.
      ASSERT_EQ(url.substr(0, c.expected.size()), c.expected);
      const std::string digits = url.substr(c.expected.size());
      ASSERT_FALSE(digits.empty());
      // atoll stops quietly at the first character that is not a digit, so stray text behind the
      // number has to be ruled out here.
      EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos) << digits;
      const std::int64_t seconds = std::atoll(digits.c_str());
      EXPECT_GE(seconds, before);
      EXPECT_LE(seconds, after);
    } else {
      EXPECT_EQ(url, c.expected);
    }
  }
  // The override replaces the whole address, parts included.
  SetDebug("DocManAppURL", "http://app.test/a");
  EXPECT_EQ(std::string(DocManUtil::GetAppURL(true, true, "direct=1").c_str()), "http://app.test/a");
}

TEST_F(AddressesTest, SwitchesAreOnOnlyForAFirstLetterY) {
  // One character decides, in either case: "Yikes" switches on, while "nY" does not, nor do "1"
  // and "true", which other programs often accept.
  const struct {
    const char* value;  // null: the key is absent
    bool on;
  } kCases[] = {{nullptr, false}, {"Y", true},  {"y", true}, {"yes", true}, {"Yikes", true},
                {"1", false},     {"N", false}, {"", false}, {"nY", false}, {"true", false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.value ? c.value : "(absent)");
    // Both keys get the same value in each pass, and the new value takes effect at once, so these
    // two switches are read on every call.
    SetDebug("UseDocManAccountUsageInfo", c.value);
    SetDebug("DocManForceRemoveAttachments", c.value);
    EXPECT_EQ(DocManUtil::UseAccountUsageInfo(), c.on);
    EXPECT_EQ(DocManUtil::IsForceRemoveAttachmentsOn(), c.on);
  }
}

TEST_F(AddressesTest, CachedSwitchesKeepTheirFirstAnswer) {
  // Chosen so that the first answers differ from what the later values would give: logging starts
  // on and is then set to "N", while multipart starts off, as "1" is no "Y", and is then set to
  // "Y".
  SetDebug("TurnOnDocManRequestLogging", "yes");
  SetDebug("UseDocManMultipartAddRecordRequest", "1");
  // DocManLocalStorageEnabled is absent: on.
  EXPECT_TRUE(DocManUtil::IsRequestLoggingOn());
  // These first calls fix the answers, so they have to come before the keys are changed.
  EXPECT_FALSE(DocManUtil::UseMultipartAddRecordRequest());
  EXPECT_TRUE(DocManUtil::IsLocalStorageEnabled());

  SetDebug("TurnOnDocManRequestLogging", "N");
  SetDebug("UseDocManMultipartAddRecordRequest", "Y");
  SetDebug("DocManLocalStorageEnabled", "N");
  Reopen();  // not even a new company file reads them again
  EXPECT_TRUE(DocManUtil::IsRequestLoggingOn());
  EXPECT_FALSE(DocManUtil::UseMultipartAddRecordRequest());
  EXPECT_TRUE(DocManUtil::IsLocalStorageEnabled());
}

TEST_F(AddressesTest, DefaultsOfTheCachedSwitches) {
  // Holds only while the three switches have not been read yet, because their first answer is
  // kept. No key is set here: logging is then off, the other two on.
  EXPECT_FALSE(DocManUtil::IsRequestLoggingOn());
  EXPECT_TRUE(DocManUtil::UseMultipartAddRecordRequest());
  EXPECT_TRUE(DocManUtil::IsLocalStorageEnabled());
}

TEST_F(AddressesTest, SilentModeIsOffUntilTheHostSetsIt) {
  EXPECT_FALSE(DocManUtil::IsSilentMode());
  // The mode is a plain flag kept until it is cleared, so a caller that sets it has to clear it
  // again.
  DocManUtil::SetSilentMode();
  EXPECT_TRUE(DocManUtil::IsSilentMode());
  DocManUtil::ClearSilentMode();
  EXPECT_FALSE(DocManUtil::IsSilentMode());
}

TEST_F(AddressesTest, SurveyKeysOfTheDataIni) {
  // Any text in the first key forbids the survey, even "N", while an empty value counts like a
  // missing key. For the second key "1" and "10" select the test user but "2" and "Y" do not, so a
  // leading 1 decides.
  const struct {
    const char* dontShow;  // DOCMANSURVEYDONTSHOW; null: absent
    const char* testUser;  // DOCMANNPSUSERTB; null: absent
    bool allowed;
    bool alternate;
  } kCases[] = {
      {nullptr, nullptr, true, false}, {"", "", true, false},       {"x", "1", false, true},
      {"N", "10", false, true},        {nullptr, "2", true, false}, {nullptr, "Y", true, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << (c.dontShow ? c.dontShow : "(absent)") << " / "
                                    << (c.testUser ? c.testUser : "(absent)"));
    // Both keys are written in every pass, and null removes one, so no value from the row before
    // stays behind.
    SetData("MISC", "DOCMANSURVEYDONTSHOW", c.dontShow);
    SetData("MISC", "DOCMANNPSUSERTB", c.testUser);
    EXPECT_EQ(DocManUtil::IsSurveyAllowed(), c.allowed);
    EXPECT_EQ(DocManUtil::IsSurveyTestUser(), c.alternate);
  }
}

}  // namespace
}  // namespace kxtest
