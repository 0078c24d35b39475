// Stores of the test service: granted stores, variables, renaming and
// storage usage, over HTTPS.

#include <gtest/gtest.h>

#include "tests/testserver/serviceclient.h"

namespace vtstest {
namespace {

using vaultrix::errc::kAccessDenied;
using vaultrix::errc::kInvalidInput;
using vaultrix::errc::kNoSuchStore;

// Sends store actions over HTTPS and compares the replies with what the server object itself
// reports. Tests set up stores, users, grants and files directly through Server(), then act as a
// client through OnStore, which signs each request with a ticket and an application token. Who is
// asking depends on that ticket: the demo user by default, or another user whose ticket the test
// passes in.
class StoreTest : public ServiceTest {
 protected:
  // An empty ticket stands for the demo user's, so this helper cannot send a request without one.
  // The ticket and token come first in the envelope, followed by the caller's elements in their
  // order.
  Reply OnStore(const std::string& dbid, const char* action,
                const std::vector<std::pair<std::string, std::string>>& elements, const std::string& ticket = {}) {
    std::vector<std::pair<std::string, std::string>> all = {{"ticket", ticket.empty() ? DemoTicket() : ticket},
                                                            {"apptoken", "token"}};
    all.insert(all.end(), elements.begin(), elements.end());
    return client().Post("/db/" + dbid, action, Envelope(all));
  }

  // (dbname, dbid) pairs of an API_GrantedDBs reply, in order.
  static std::vector<std::pair<std::string, std::string>> Granted(const Reply& reply) {
    std::vector<std::pair<std::string, std::string>> out;
    // Searches the whole tree, so it does not matter how deep the list lies in the reply. If there
    // is none, pugixml gives a null node without children and the result is empty.
    pugi::xml_node databases =
        reply.doc->find_node([](pugi::xml_node n) { return std::string(n.name()) == "databases"; });
    for (pugi::xml_node info : databases.children()) {
      out.emplace_back(info.child("dbname").text().get(), info.child("dbid").text().get());
    }
    return out;
  }
};

TEST_F(StoreTest, GrantedStoresInTheOrderAddedWithAdminOnlyFilter) {
  const std::string second = Server().AddStore("Korvex Attached Documents:Rock Castle", "bsecond01");
  const std::string member = Server().AddStore("Korvex Document Management", "bmember01");
  // Exists on the server but is not granted to the demo user, so neither list below may show it.
  Server().AddStore("Not granted", "bnotmine1");
  Server().GrantStore(kDemoUser, second);
  Server().GrantStore(kDemoUser, member, /*admin=*/false);

  const std::string ticket = DemoTicket();
  Reply all = client().Post("/db/main", "API_GrantedDBs",
                            Envelope({{"ticket", ticket}, {"Excludeparents", "0"}, {"withembeddedtables", "0"}}));
  ASSERT_EQ(all.errcode, 0) << all.body;
  // Comparing vectors checks the order as well: the demo store was there first, then the two in
  // the order they were added.
  EXPECT_EQ(Granted(all),
            (std::vector<std::pair<std::string, std::string>>{{kDemoStoreName, kDemoDbid},
                                                              {"Korvex Attached Documents:Rock Castle", "bsecond01"},
                                                              {"Korvex Document Management", "bmember01"}}));

  Reply admin = client().Post(
      "/db/main", "API_GrantedDBs",
      Envelope({{"ticket", ticket}, {"Excludeparents", "0"}, {"withembeddedtables", "0"}, {"adminOnly", "1"}}));
  // The store granted with admin=false drops out. The one granted without that argument stays, so
  // a grant gives admin rights unless told otherwise.
  EXPECT_EQ(Granted(admin), (std::vector<std::pair<std::string, std::string>>{
                                {kDemoStoreName, kDemoDbid}, {"Korvex Attached Documents:Rock Castle", "bsecond01"}}));
}

TEST_F(StoreTest, VariablesReadWrittenAndMissing) {
  Reply missing = OnStore(kDemoDbid, "API_GetDBvar", {{"varname", "DocManAssociatedGuid"}});
  EXPECT_EQ(missing.errcode, kInvalidInput);
  EXPECT_EQ(missing.Text("errtext"), "Variable DocManAssociatedGuid not found.");

  // The ampersand has to be escaped on its way through the XML; the server must hold and return it
  // as the plain character.
  Reply set = OnStore(kDemoDbid, "API_SetDBvar", {{"varname", "DocManAssociatedGuid"}, {"value", "{A-B & C}"}});
  ASSERT_EQ(set.errcode, 0) << set.body;
  EXPECT_EQ(Server().StoreVariable(kDemoDbid, "DocManAssociatedGuid"), "{A-B & C}");

  Reply got = OnStore(kDemoDbid, "API_GetDBvar", {{"varname", "DocManAssociatedGuid"}});
  EXPECT_EQ(got.errcode, 0);
  EXPECT_EQ(got.Text("value"), "{A-B & C}");

  // An empty value is a value: the variable exists from now on.
  OnStore(kDemoDbid, "API_SetDBvar", {{"varname", "DocManAssociatedGuid"}, {"value", ""}});
  Reply empty = OnStore(kDemoDbid, "API_GetDBvar", {{"varname", "DocManAssociatedGuid"}});
  // The errcode tells an empty variable from a missing one: 0 here, kInvalidInput at the top of
  // the test.
  EXPECT_EQ(empty.errcode, 0);
  EXPECT_EQ(empty.Text("value"), "");
}

TEST_F(StoreTest, RenameAppChangesTheNameTheGrantListShows) {
  Reply reply = OnStore(kDemoDbid, "API_RenameApp", {{"newappname", "Korvex Attached Documents:Rock Castle"}});
  ASSERT_EQ(reply.errcode, 0) << reply.body;
  EXPECT_EQ(Server().StoreName(kDemoDbid), "Korvex Attached Documents:Rock Castle");
  // A name of nothing but white space is refused.
  EXPECT_EQ(OnStore(kDemoDbid, "API_RenameApp", {{"newappname", " "}}).errcode, kInvalidInput);
}

TEST_F(StoreTest, StoreRightsAreChecked) {
  Server().AddStore("Other", "bother001");
  Server().AddUser("clerk@example.com", "clerk-pw", {});
  Server().GrantStore("clerk@example.com", kDemoDbid, /*admin=*/false);
  const std::string clerk = Server().IssueTicket("clerk@example.com");
  // One request and the errcode it must get. An empty ticket means the demo user, who holds the
  // demo store but not "Other".
  struct Case {
    const char* what;
    std::string dbid;
    const char* action;
    std::string ticket;
    int errcode;
  };
  const std::vector<Case> cases = {
      {"unknown store", "bnosuch01", "API_GetDBvar", "", kNoSuchStore},
      {"store not granted", "bother001", "API_GetDBvar", "", kAccessDenied},
      {"member renames", kDemoDbid, "API_RenameApp", clerk, kAccessDenied},
      {"member sets a variable", kDemoDbid, "API_SetDBvar", clerk, kAccessDenied},
      {"member reads usage", kDemoDbid, "API_GetFileAttachmentUsage", clerk, 0},
  };
  for (const Case& c : cases) {
    // Each request carries the elements of all the actions in the table, so one loop serves them
    // all and an action ignores those it does not use.
    Reply reply = OnStore(c.dbid, c.action, {{"varname", "v"}, {"value", "1"}, {"newappname", "Renamed"}}, c.ticket);
    EXPECT_EQ(reply.errcode, c.errcode) << c.what << "\n" << reply.body;
  }
  // A refusal must also leave no trace: the name is not "Renamed" and the variable "v" was not
  // made.
  EXPECT_EQ(Server().StoreName(kDemoDbid), kDemoStoreName);
  EXPECT_FALSE(Server().StoreVariable(kDemoDbid, "v").has_value());
}

TEST_F(StoreTest, UsageComesFromTheStoredFilesAndTheSetLimits) {
  Server().AddStore("Other", "bother001");
  Server().AddRecord(kDemoDbid, vaultrix::Table::kDocuments, {}, vaultrix::StoredFile{"a.pdf", std::string(1000, 'a')});
  Server().AddRecord(kDemoDbid, vaultrix::Table::kDocuments, {}, vaultrix::StoredFile{"b.pdf", std::string(24, 'b')});
  Server().AddRecord("bother001", vaultrix::Table::kDocuments, {}, vaultrix::StoredFile{"c.pdf", std::string(76, 'c')});

  Reply unlimited = OnStore(kDemoDbid, "API_GetFileAttachmentUsage", {});
  ASSERT_EQ(unlimited.errcode, 0) << unlimited.body;
  // 1000 and 24 bytes in this store make 1024. The account figure adds the 76 bytes of the other
  // store, 1100 in all, although the demo user has no grant there. A limit of -1 means that none
  // is set.
  EXPECT_EQ(unlimited.Text("applicationUsage"), "1024");
  EXPECT_EQ(unlimited.Text("applicationLimit"), "-1");
  EXPECT_EQ(unlimited.Text("accountUsage"), "1100");
  EXPECT_EQ(unlimited.Text("accountLimit"), "-1");

  Server().SetApplicationLimit(kDemoDbid, 4096);
  // The LL makes the whole product 64 bits wide; 21474836480 would overflow an int.
  Server().SetAccountLimit(20LL * 1024 * 1024 * 1024);
  Reply limited = OnStore(kDemoDbid, "API_GetFileAttachmentUsage", {});
  EXPECT_EQ(limited.Text("applicationLimit"), "4096");
  EXPECT_EQ(limited.Text("accountLimit"), "21474836480");
}

}  // namespace
}  // namespace vtstest
