// Sign-in, tickets and roles of the test service, over HTTPS.

#include <gtest/gtest.h>

#include "tests/testserver/serviceclient.h"

namespace vtstest {
namespace {

using vaultrix::errc::kBadCredentials;
using vaultrix::errc::kInvalidInput;
using vaultrix::errc::kInvalidTicket;
using vaultrix::errc::kTicketExpired;
using vaultrix::errc::kUserLocked;

// SignIn and Refresh send the same action to the same path; the elements decide whether the
// service checks a password or exchanges a ticket. Both return the whole Reply, because the tests
// look at codes and headers as well as the ticket.
class SignInTest : public ServiceTest {
 protected:
  Reply SignIn(const std::string& user, const std::string& password) {
    return client().Post("/db/main", "API_Authenticate", Envelope({{"username", user}, {"password", password}}));
  }
  Reply Refresh(const std::string& ticket) {
    return client().Post("/db/main", "API_Authenticate", Envelope({{"ticket", ticket}}));
  }
};

TEST_F(SignInTest, PasswordGivesTicketUserIdAndThreeCookieLines) {
  Reply reply = SignIn(kDemoUser, kDemoPassword);
  ASSERT_EQ(reply.errcode, 0) << reply.body;
  EXPECT_EQ(reply.Text("errtext"), "No error");
  EXPECT_EQ(reply.Text("userid"), Server().UserId(kDemoUser));
  const std::string ticket = reply.Text("ticket");
  EXPECT_TRUE(Server().IsTicketValid(ticket));

  // One Set-Cookie line per cookie, each "name=value;..." with a value the
  // module's tokenizer (" :=;") reads whole.
  std::vector<std::string> names;
  // Equal header names are separate entries in the header map, so this visits each Set-Cookie line
  // by itself.
  for (auto [it, end] = reply.headers.equal_range("Set-Cookie"); it != end; ++it) {
    const std::string& line = it->second;
    const std::size_t eq = line.find('=');
    const std::size_t semi = line.find(';');
    ASSERT_NE(eq, std::string::npos);
    names.push_back(line.substr(0, eq));
    // For "kxn.ticket=abc; path=/" eq is 10 and semi is 14, so 14 - 10 - 1 = 3 characters are
    // taken. Without a semicolon the count becomes very large and substr stops at the end of the
    // line.
    const std::string value = line.substr(eq + 1, semi - eq - 1);
    EXPECT_FALSE(value.empty());
    // A semicolon need not be looked for, as the value was cut at the first one.
    EXPECT_EQ(value.find_first_of(" :="), std::string::npos) << line;
  }
  EXPECT_EQ(names, (std::vector<std::string>{"kxn.ticket", "kxn.authid", "kxn.agentid"}));
}

// A valid ticket can stand in for the password. The answer carries a different ticket for the same
// user id, so a client can stay signed in without keeping the password.
TEST_F(SignInTest, TicketGivesFreshTicket) {
  const std::string first = SignIn(kDemoUser, kDemoPassword).Text("ticket");
  Reply reply = Refresh(first);
  ASSERT_EQ(reply.errcode, 0) << reply.body;
  const std::string second = reply.Text("ticket");
  EXPECT_NE(second, first);
  EXPECT_TRUE(Server().IsTicketValid(second));
  EXPECT_EQ(reply.Text("userid"), Server().UserId(kDemoUser));
}

TEST_F(SignInTest, FailuresCarryTheServiceCodes) {
  Server().AddUser("locked@example.com", "pw-locked", {});
  Server().SetUserLocked("locked@example.com", true);
  // This ticket was really issued and then ended, unlike the made-up one in the table. Both must
  // give the same code.
  const std::string signed_out = DemoTicket();
  client().Post("/db/main", "API_SignOut", Envelope({{"ticket", signed_out}}));

  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> elements;
    int errcode;
  };
  // A wrong password and an unknown user share one code, so the reply does not tell whether the
  // user exists. The locked user sends the right password, which shows that the lock is reported
  // in its own way.
  const std::vector<Case> cases = {
      {"wrong password", {{"username", kDemoUser}, {"password", "wrong"}}, kBadCredentials},
      {"unknown user", {{"username", "nobody@example.com"}, {"password", "x"}}, kBadCredentials},
      {"locked user", {{"username", "locked@example.com"}, {"password", "pw-locked"}}, kUserLocked},
      {"unknown ticket", {{"ticket", "9_nosuchticket"}}, kInvalidTicket},
      {"signed-out ticket", {{"ticket", signed_out}}, kInvalidTicket},
      {"neither", {}, kInvalidInput},
  };
  for (const Case& c : cases) {
    Reply reply = client().Post("/db/main", "API_Authenticate", Envelope(c.elements));
    EXPECT_EQ(reply.errcode, c.errcode) << c.what << "\n" << reply.body;
    // A refusal must hand out nothing to sign in with, neither a ticket element nor a cookie, yet
    // still carry an error text.
    EXPECT_TRUE(reply.Text("ticket").empty()) << c.what;
    EXPECT_FALSE(reply.Text("errtext").empty()) << c.what;
    EXPECT_EQ(reply.headers.count("Set-Cookie"), 0u) << c.what;
  }
}

// With a lifetime of 30 minutes, the refresh happens at minute 29 and the checks at minute 31. By
// then the first ticket is a minute past its end, while the second is 2 minutes old and good until
// minute 59.
TEST_F(SignInTest, TicketsExpireAfterTheSetLifetime) {
  Server().SetTicketLifetime(std::chrono::minutes(30));
  const std::string ticket = SignIn(kDemoUser, kDemoPassword).Text("ticket");
  Server().AdvanceClock(std::chrono::minutes(29));
  const std::string fresh = Refresh(ticket).Text("ticket");
  // Stops here if the refresh failed, since the last check would then use an empty ticket.
  ASSERT_FALSE(fresh.empty());

  Server().AdvanceClock(std::chrono::minutes(2));
  EXPECT_EQ(Refresh(ticket).errcode, kTicketExpired);
  // Expiry holds for ordinary actions as well as for the refresh, and has a code of its own, apart
  // from that of an unknown ticket.
  EXPECT_EQ(Query(ticket, {}).errcode, kTicketExpired);
  // The ticket refreshed before the first expired lives on from its own start.
  EXPECT_EQ(Query(fresh, {}).errcode, 0);
}

// The ticket is taken before the lock, so the service has to look at the user's state on each use
// and not just at sign-in. The code names the lock, not the ticket.
TEST_F(SignInTest, LockingAUserStopsItsTickets) {
  const std::string ticket = DemoTicket();
  Server().SetUserLocked(kDemoUser, true);
  EXPECT_EQ(Query(ticket, {}).errcode, kUserLocked);
  EXPECT_EQ(Refresh(ticket).errcode, kUserLocked);
}

TEST_F(SignInTest, EveryActionButSignInAndSignOutNeedsAValidTicket) {
  // The record gives the edit, delete, import and purge requests something they could damage.
  const std::string rid = Server().AddRecord(kDemoDbid, vaultrix::Table::kDocuments, {{8, "Kept"}});
  struct Case {
    std::string path;
    const char* action;
  };
  // An action added to the service that needs a ticket belongs in this table, with the path it is
  // posted to.
  const std::vector<Case> cases = {
      {"/db/main", "API_GrantedDBs"},
      {StorePath(), "API_GetUserRole"},
      {StorePath(), "API_GetFileAttachmentUsage"},
      {StorePath(), "API_RenameApp"},
      {StorePath(), "API_GetDBvar"},
      {StorePath(), "API_SetDBvar"},
      {TablePath(), "API_DoQuery"},
      {TablePath(), "API_AddRecord"},
      {TablePath(), "API_EditRecord"},
      {TablePath(), "API_DeleteRecord"},
      {TablePath(), "API_ImportFromCSV"},
      {TablePath(), "API_PurgeRecords"},
      {TablePath(), "API_GetNumRecords"},
  };
  // Two ways of having no valid ticket, one empty and one never issued, each tried with the 13
  // actions: 26 requests.
  for (const char* ticket : {"", "9_forged"}) {
    for (const Case& c : cases) {
      // One envelope serves every case by carrying the elements the different actions look for,
      // such as rid for an edit or newappname for a rename. The answer must be the ticket code
      // whatever else the request holds.
      Reply reply = client().Post(c.path, c.action,
                                  Envelope({{"ticket", ticket},
                                            {"apptoken", "t"},
                                            {"rid", rid},
                                            {"newappname", "X"},
                                            {"varname", "v"},
                                            {"value", "1"},
                                            {"clist", "8"},
                                            {"records_csv", "\"changed\"\r\n"}}));
      EXPECT_EQ(reply.errcode, kInvalidTicket) << c.action << " with ticket '" << ticket << "'";
    }
  }
  // The replies alone would not show a change made before the refusal. The count covers adds,
  // deletes and purges, the field covers the import's "changed", and the store name covers the
  // rename to "X".
  EXPECT_EQ(Server().Records(kDemoDbid, vaultrix::Table::kDocuments).size(), 1u);
  EXPECT_EQ(Server().Record(kDemoDbid, vaultrix::Table::kDocuments, rid)->fields.at(8), "Kept");
  EXPECT_EQ(Server().StoreName(kDemoDbid), kDemoStoreName);

  // Signing out asks for no proof; without a ticket there is nothing to end.
  EXPECT_EQ(client().Post("/db/main", "API_SignOut", Envelope({})).errcode, 0);
}

TEST_F(SignInTest, SignOutEndsTheTicket) {
  const std::string ticket = DemoTicket();
  EXPECT_EQ(client().Post("/db/main", "API_SignOut", Envelope({{"ticket", ticket}})).errcode, 0);
  // Checked on the server and again through a query, which must report the ticket as invalid and
  // not as expired.
  EXPECT_FALSE(Server().IsTicketValid(ticket));
  EXPECT_EQ(Query(ticket, {}).errcode, kInvalidTicket);
}

TEST_F(SignInTest, UserRolesAreTheRoleNamesInOrder) {
  // The roles are set before the ticket is taken. One name is the beginning of another and one
  // starts with a dot, so names that were cut, merged or sorted would not match the list.
  Server().SetUserRoles(kDemoUser, {"Inventory - View", "Inventory - View and Modify", ".Add"});
  const std::string ticket = DemoTicket();
  Reply reply =
      client().Post(StorePath(), "API_GetUserRole",
                    Envelope({{"ticket", ticket}, {"apptoken", "t"}, {"userid", Server().UserId(kDemoUser)}}));
  ASSERT_EQ(reply.errcode, 0) << reply.body;
  std::vector<std::string> names;
  pugi::xml_node roles = reply.doc->find_node([](pugi::xml_node n) { return std::string(n.name()) == "roles"; });
  // Walks each role and reads its name child, because Text would return just the first name in the
  // document.
  for (pugi::xml_node role : roles.children()) {
    for (pugi::xml_node name : role.children("name")) names.emplace_back(name.text().get());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Inventory - View", "Inventory - View and Modify", ".Add"}));

  // The ticket is valid here; it is the user id that matches nobody, and the answer is a denial
  // and not an empty list of roles.
  Reply other = client().Post(StorePath(), "API_GetUserRole",
                              Envelope({{"ticket", ticket}, {"apptoken", "t"}, {"userid", "00000000.nope"}}));
  EXPECT_EQ(other.errcode, vaultrix::errc::kAccessDenied);
}

}  // namespace
}  // namespace vtstest
