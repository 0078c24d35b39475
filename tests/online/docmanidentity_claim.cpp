// Binding the company file to a store of the signed-in user: which store is
// claimed, what the server shows afterwards, and how failures end.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <mutex>

#include "host/sim.h"
#include "paperdeck/docmanstatusmgr.h"
#include "tests/online/docmanidentity_fixture.h"

namespace kxtest {
namespace {

using korvex::sim::AnimationEvent;

// Adds nothing to StoreOwnerTest but the suite's name. Each test gets a new fixture, so it starts
// with the company file unbound and kOwner signed in.
class StoreClaim : public StoreOwnerTest {};

// Follows one claim from start to end: the store chosen, what the company file and the server hold
// afterwards, the listener's outcome, and the requests in their order.
TEST_F(StoreClaim, TheLaterOfTwoUntaggedStoresIsRenamedTaggedAndStored) {
  std::string first = AddStore("Korvex Attached Documents");
  std::string second = AddStore("Korvex Document Management:Old Books");
  AssociationListener listener;
  std::vector<int> animations;
  // The observer takes this lock so that the vector stays whole even if an event arrives on a
  // thread other than the test's.
  std::mutex mutex;
  korvex::sim::SetAnimationObserver([&](const AnimationEvent& e) {
    std::lock_guard<std::mutex> lock(mutex);
    if (e.kind == AnimationEvent::Kind::kStarted) animations.push_back(e.style);
  });
  // Queued before Associate runs, since the message is shown during that call.
  Driver().ExpectMessage(121);

  std::string dbid;
  EXPECT_EQ(Associate(false, &dbid), 0);
  // The observer holds references to the local vector and mutex, so it is taken off before they go
  // out of scope, and before the vector is read below without the lock.
  korvex::sim::SetAnimationObserver(nullptr);

  EXPECT_EQ(dbid, second);
  EXPECT_EQ(StoredDbid(), second);
  EXPECT_EQ(PreviousDbid(), "");
  EXPECT_EQ(Server().StoreName(second), ClaimedName());
  EXPECT_EQ(Server().StoreVariable(second, kGuidVariable), korvex::sim::CompanyGUID());
  EXPECT_EQ(Server().StoreName(first), "Korvex Attached Documents");
  // nullopt means the variable was not created at all, which is stricter than finding it empty:
  // the store passed over was read but not written to.
  EXPECT_EQ(Server().StoreVariable(first, kGuidVariable), std::nullopt);
  EXPECT_TRUE(Activated());
  EXPECT_TRUE(DocManStatusMgr::GetDocManActivatedState());
  EXPECT_EQ(listener.outcomes, std::vector<bool>{true});

  // The requests: the granted list at the main address, then each store.
  std::vector<vaultrix::ReceivedRequest> requests = Server().Requests();
  // One request for the list, one tag read for each of the two stores, then the rename and, last,
  // the tag. The ASSERT also guards the fixed indexes below: requests[3] is the rename only if
  // this order holds.
  ASSERT_EQ(Actions(), (std::vector<std::string>{"API_GrantedDBs", "API_GetDBvar", "API_GetDBvar", "API_RenameApp",
                                                 "API_SetDBvar"}));
  EXPECT_EQ(requests[0].path, "/db/main");
  EXPECT_NE(requests[0].body.find("<adminOnly>1</adminOnly>"), std::string::npos) << requests[0].body;
  EXPECT_EQ(requests[1].path, "/db/" + first);
  EXPECT_NE(requests[1].body.find("<varname>DocManAssociatedGuid</varname>"), std::string::npos);
  EXPECT_EQ(requests[3].path, "/db/" + second);
  EXPECT_NE(requests[3].body.find("<newappname>" + ClaimedName() + "</newappname>"), std::string::npos);
  // Five animations started, all of style 3: as many as the five requests above.
  EXPECT_EQ(animations, std::vector<int>(5, 3));

  // Once stored, the id is read back without a request.
  Server().ClearRequests();
  EXPECT_EQ(Associate(false, &dbid), 0);
  EXPECT_EQ(dbid, second);
  EXPECT_TRUE(Server().Requests().empty());
}

// The company's name reaches the store's new name exactly, CR and tab
// included; a name XML cannot carry is refused before anything is sent.
TEST_F(StoreClaim, TheCompanyNameArrivesExactlyOrIsNotSent) {
  // XML 1.0 has no way to write the control character 7, and the byte FF cannot occur in UTF-8, so
  // both names end in the invalid-argument result. The Bell literal is split because C is a
  // hexadecimal digit: unsplit, the escape would take it in and no longer fit a char.
  const struct {
    std::string name;
    HRESULT result;
  } kCases[] = {
      {"Line\rTwo\tTabbed & <Co>", 0},
      {"Bell\x07"
       "Co",
       Code(0x80070057)},
      {"Bad\xFFUTF8", Code(0x80070057)},
  };
  int n = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // The counter gives each case a file of its own, named1.kxc to named3.kxc, so that a case
    // starts with a new company that has no store id yet.
    std::filesystem::path file = m_dataDir.path() / ("named" + std::to_string(++n) + ".kxc");
    korvex::sim::CompanyFileOptions options;
    options.companyName = c.name;
    ASSERT_TRUE(korvex::sim::CreateCompanyFile(file, options));
    ASSERT_TRUE(korvex::sim::OpenCompanyFile(file));
    ASSERT_EQ(korvex::sim::CompanyName(), c.name);
    SignInAs(kOwner);
    std::string dbid = AddStore("Korvex Attached Documents");
    Server().ClearRequests();
    // A refused name ends without a message, so one is queued for the good name alone; otherwise
    // VerifyAllUsed below would find it unused.
    if (c.result == 0) Driver().ExpectMessage(121);

    EXPECT_EQ(Associate(), c.result);
    if (c.result == 0) {
      EXPECT_EQ(Server().StoreName(dbid), "Korvex Attached Documents:" + c.name);
    } else {
      EXPECT_EQ(StoredDbid(), "");
      EXPECT_EQ(Server().StoreName(dbid), "Korvex Attached Documents");
      // The name is refused after the list and the tag were read, but before the rename. With no
      // API_RenameApp and no API_SetDBvar among the actions, the store stays as it was.
      EXPECT_EQ(Actions(), (std::vector<std::string>{"API_GrantedDBs", "API_GetDBvar"}));
    }
    Driver().VerifyAllUsed();
    // Without this the next case would still be granted this store and would read two tags, and
    // the exact list of actions above would not match.
    Server().RevokeStore(kOwner, dbid);
  }
}

// A store id is used in addresses only when it has the store-id shape:
// one from the granted list or from the company file that has another
// shape is never sent anywhere.
TEST_F(StoreClaim, StoreIdsOfAnotherShapeAreNeverAddressed) {
  // The good store is added first and the badly shaped ones after it. As the later untagged store
  // wins, a claim that ends on this one shows that the others were dropped and did not merely
  // lose.
  std::string good = AddStore("Korvex Attached Documents");
  for (const char* bad : {"../../main?x=", "abc-1", "a%2Fb", "x y", "\xC3\xA9"}) {
    Server().AddStore("Korvex Attached Documents", bad);
    // The ids are given by hand here, so the server is called directly and the grant, which the
    // fixture's AddStore would make, is made separately.
    Server().GrantStore(kOwner, bad);
  }
  Driver().ExpectMessage(121);
  std::string dbid;
  EXPECT_EQ(Associate(false, &dbid), 0);
  EXPECT_EQ(dbid, good);
  for (const vaultrix::ReceivedRequest& r : Server().Requests()) {
    EXPECT_TRUE(r.path == "/db/main" || r.path == "/db/" + good) << r.path;
  }

  Server().ClearRequests();
  // The second source of ids: a bad one is written straight into the company file, past the claim
  // and its choice of stores.
  SetStoredIds("../../main?x=", "");
  // Starts with text in it, so that the empty result below shows the failed call cleared it.
  Util::TString url("stale");
  EXPECT_LT(DocManUtil::GetTableURL(url), 0);
  EXPECT_TRUE(url.IsEmpty());
  EXPECT_TRUE(DocManUtil::GetAppURL(false, false, nullptr).IsEmpty());
  EXPECT_TRUE(Server().Requests().empty());
  Driver().VerifyAllUsed();
}

// Which granted store is claimed.  Each case has a user of its own, so the
// stores of one case are not granted in another.
TEST_F(StoreClaim, TheStoreChosenFromTheGrantedList) {
  // The tag has three states: nullopt leaves the variable unset, an empty string sets it to
  // nothing, and other text names a company file. The first two both count as untagged.
  struct Store {
    std::string name;
    std::optional<std::string> tag;  // "ours": this company file's GUID
  };
  struct Case {
    const char* what;
    std::vector<Store> stores;
    int claimed;  // index into stores; -1: none
  };
  const std::string ours = "ours";
  // Since the later store wins, a store that must be refused is placed after the one to be
  // claimed. In the similar-names case stores 1 and 2 are both untagged and come later, so a claim
  // of 0 proves their names were rejected; in the other order the case would pass even if they
  // were accepted.
  const std::vector<Case> cases = {
      {"the later untagged store wins", {{"Korvex Attached Documents", ""}, {"Korvex Attached Documents:X", ""}}, 1},
      {"a store tagged by another company file is skipped",
       {{"Korvex Attached Documents", std::nullopt}, {"Korvex Attached Documents:Y", "{11111111-2222-3333-4444-5}"}},
       0},
      {"a missing GUID variable counts as untagged",
       {{"Korvex Document Management", "{other}"}, {"Korvex Document Management:Z", std::nullopt}},
       1},
      {"the name before the colon is trimmed", {{"  Korvex Attached Documents\t: Acme", std::nullopt}}, 0},
      {"a name that only begins with the product name is not the product's",
       {{"Korvex Attached Documents", std::nullopt},
        {"Korvex Attached Documents Archive:Acme", std::nullopt},
        {"Korvex Attached DocumentsX", std::nullopt}},
       0},
      {"other applications are not the product's", {{"Payroll Files", std::nullopt}}, -1},
      {"a store tagged with this file but not the previous one is never offered",
       {{"Korvex Attached Documents", ours}},
       -1},
      {"no store granted", {}, -1},
  };

  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the id stored by the case before. With an id still stored, Associate would hand it
    // back without looking at the granted list.
    SetStoredIds("", "");
    std::string user = "user" + std::to_string(++n) + "@example.com";
    Server().AddUser(user, "password-1", {"Administrator"});
    SignInAs(user);
    std::vector<std::string> ids;
    for (const Store& s : c.stores) {
      std::optional<std::string> tag = s.tag;
      // The GUID belongs to the open company file and is known only at run time, so the marker is
      // replaced here. An unset tag does not compare equal to the marker and stays unset.
      if (tag == ours) tag = korvex::sim::CompanyGUID();
      ids.push_back(AddStore(s.name, tag, user));
    }
    Driver().ExpectMessage(c.claimed < 0 ? 2254 : 121);

    std::string dbid;
    HRESULT result = Associate(false, &dbid);

    std::string expected = c.claimed < 0 ? "" : ids[c.claimed];
    EXPECT_EQ(result, c.claimed < 0 ? Code(0x80043811) : 0);
    EXPECT_EQ(dbid, expected);
    EXPECT_EQ(StoredDbid(), expected);
    // Checks the losers as well as the winner: with claimed at 1, store 0 must not carry the
    // claimed name and store 1 must. With -1 no index matches, so no store may have been renamed.
    for (std::size_t i = 0; i < ids.size(); ++i) {
      bool claimed = static_cast<int>(i) == c.claimed;
      EXPECT_EQ(Server().StoreName(ids[i]) == ClaimedName(), claimed) << c.stores[i].name;
    }
    // The cases without a store come after ones that were activated, so this also shows that the
    // state does not linger.
    EXPECT_EQ(Activated(), c.claimed >= 0);
    Driver().VerifyAllUsed();
  }
}

// A store whose GUID variable cannot be read may belong to another company
// file: it is passed over, never taken for untagged.  It comes last in the
// granted list, where an untagged store would win.
TEST_F(StoreClaim, AStoreWhoseTagCannotBeReadIsPassedOver) {
  const std::string otherFile = "{99999999-8888-7777-6666-5}";
  // Narrows a fault to the requests of one store by their path, so that the other store's tag can
  // still be read.
  auto onlyFor = [](vaultrix::Fault fault, const std::string& dbid) {
    fault.path_prefix = "/db/" + dbid;
    fault.times = -1;  // a dropped connection may be sent again
    return fault;
  };
  // The second case shows that the error code alone does not make a variable count as missing:
  // invalid input with another detail text is still a failed read.
  const struct {
    const char* what;
    std::function<vaultrix::Fault()> fault;
  } cases[] = {
      {"a service error", [] { return vaultrix::Fault::ServiceError("API_GetDBvar", vaultrix::errc::kAccessDenied); }},
      {"invalid input that is no missing variable",
       [] { return vaultrix::Fault::ServiceError("API_GetDBvar", vaultrix::errc::kInvalidInput, "Bad varname"); }},
      {"a malformed reply", [] { return vaultrix::Fault::Shape("API_GetDBvar", vaultrix::ReplyShape::kMalformed); }},
      {"a dropped connection", [] { return vaultrix::Fault::Drop("API_GetDBvar"); }},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetStoredIds("", "");
    std::string user = "reader" + std::to_string(++n) + "@example.com";
    Server().AddUser(user, "password-1", {"Administrator"});
    SignInAs(user);
    std::string untagged = AddStore("Korvex Attached Documents", std::nullopt, user);
    std::string unreadable = AddStore("Korvex Attached Documents:Other Books", otherFile, user);
    Server().AddFault(onlyFor(c.fault(), unreadable));
    Driver().ExpectMessage(121);

    std::string dbid;
    EXPECT_EQ(Associate(false, &dbid), 0);

    EXPECT_EQ(dbid, untagged);
    EXPECT_EQ(StoredDbid(), untagged);
    EXPECT_EQ(Server().StoreName(unreadable), "Korvex Attached Documents:Other Books");
    EXPECT_EQ(Server().StoreVariable(unreadable, kGuidVariable), otherFile);
    // Proves that the store was passed over because its read failed, and not because it was left
    // out before its tag was asked for.
    bool asked = false;
    for (const auto& r : Server().RequestsWithAction("API_GetDBvar")) asked = asked || r.path == "/db/" + unreadable;
    EXPECT_TRUE(asked) << "its variable was asked for";
    Driver().VerifyAllUsed();
    Server().ClearFaults();
  }
}

// The one granted store carries another file's tag, so nothing can be claimed. The listener must
// hear of this failure too, with false.
TEST_F(StoreClaim, NoStoreLeftShowsTheLandingPageWhenAsked) {
  AddStore("Korvex Attached Documents", "{another-file}");
  AssociationListener listener;
  korvex::sim::ClearExecutedCommands();
  Driver().ExpectMessage(2254);

  EXPECT_EQ(Associate(true), Code(0x80043811));

  EXPECT_EQ(Driver().Messages().at(0).flag, true);
  std::vector<korvex::sim::ExecutedCommand> commands = korvex::sim::ExecutedCommands();
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].command, "kxw:browser");
  EXPECT_EQ(commands[0].address, DocManUtil::GetLandingPageURL().c_str());
  EXPECT_EQ(StoredDbid(), "");
  EXPECT_FALSE(Activated());
  EXPECT_EQ(listener.outcomes, std::vector<bool>{false});
}

// How an association that cannot be made ends: its result, the message
// shown, and a company file left without a store.
TEST_F(StoreClaim, FailuresLeaveTheCompanyFileUnbound) {
  // An empty message list means that the case must end silently, with its result alone to tell
  // what happened.
  struct Case {
    const char* what;
    std::function<void(vaultrix::TestServer&)> arrange;
    HRESULT result;
    std::vector<int> messages;
  };
  const std::vector<Case> cases = {
      {"not signed in", [](vaultrix::TestServer&) { DocManUtil::s_ticket.Empty(); }, Code(0x80043808), {2213}},
      {"the granted list cannot be fetched",
       [](vaultrix::TestServer& server) {
         vaultrix::Fault drop = vaultrix::Fault::Drop("API_GrantedDBs");
         drop.times = -1;  // the client may retry a connection closed on it
         server.AddFault(drop);
       },
       Code(0x80043816),
       {2214}},
      {"the rename is refused",
       [](vaultrix::TestServer& server) {
         server.AddFault(vaultrix::Fault::ServiceError("API_RenameApp", vaultrix::errc::kAccessDenied));
       },
       Code(0x80043821),
       {}},
      {"the tag cannot be set",
       [](vaultrix::TestServer& server) {
         server.AddFault(vaultrix::Fault::ServiceError("API_SetDBvar", vaultrix::errc::kUnknownError));
       },
       Code(0x8004382D),
       {}},
      {"the host runs as a server",
       [](vaultrix::TestServer&) { korvex::sim::SetServerMode(true); },
       Code(0x80043816),
       {}},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string dbid = AddStore("Korvex Attached Documents");
    // Repeated in each case because the first one empties the ticket.
    SignInAs(kOwner);
    Server().ClearRequests();
    // Runs after the sign-in, so that a case can take the ticket away again.
    c.arrange(Server());
    for (int m : c.messages) Driver().ExpectMessage(m);
    // The driver's messages add up over the cases, so the count before the call is subtracted
    // below. A case that expects {2213} must add one, a case with an empty list none.
    std::size_t shown = Driver().Messages().size();

    EXPECT_EQ(Associate(), c.result);

    EXPECT_EQ(Driver().Messages().size() - shown, c.messages.size());
    EXPECT_EQ(StoredDbid(), "");
    EXPECT_FALSE(Activated());
    // No failure may leave a tag behind: a store without one still counts as untagged and can be
    // claimed in a later attempt.
    EXPECT_EQ(Server().StoreVariable(dbid, kGuidVariable), std::nullopt);
    Driver().VerifyAllUsed();
    // Undoes what a case may have arranged, whichever it was, so that the next starts with the
    // normal mode, no faults and no store from this one.
    korvex::sim::SetServerMode(false);
    Server().ClearFaults();
    Server().RevokeStore(kOwner, dbid);
  }
}

// The claim that elsewhere starts animations and shows message 121 must succeed here with neither.
// No message is queued for that reason.
TEST_F(StoreClaim, SilentModeShowsNoAnimationAndNoMessage) {
  std::string dbid = AddStore("Korvex Attached Documents");
  int animations = 0;
  std::mutex mutex;
  korvex::sim::SetAnimationObserver([&](const AnimationEvent& e) {
    std::lock_guard<std::mutex> lock(mutex);
    if (e.kind == AnimationEvent::Kind::kStarted) ++animations;
  });
  DocManUtil::SetSilentMode();

  EXPECT_EQ(Associate(), 0);

  // The mode is set on the class and not on an object, so it would outlast this test. The check
  // before it is an EXPECT, which lets the test go on to this line even when it fails.
  DocManUtil::ClearSilentMode();
  korvex::sim::SetAnimationObserver(nullptr);
  EXPECT_EQ(StoredDbid(), dbid);
  EXPECT_EQ(animations, 0);
  EXPECT_TRUE(Driver().Messages().empty());
}

// A store that could be claimed is granted, so the empty id comes from not asking to establish
// one. Having no store is then a success with an empty id, not an error.
TEST_F(StoreClaim, ReadingWithoutEstablishingMakesNoRequest) {
  AddStore("Korvex Attached Documents");
  Util::TString dbid("stale");
  EXPECT_EQ(DocManIdentity::GetDocManAssociatedDBID(dbid, false, true), 0);
  EXPECT_TRUE(dbid.IsEmpty());
  EXPECT_TRUE(Server().Requests().empty());
}

// While an id is stored, a different one is refused and the first is kept. The refusal is told by
// the status alone, without a message. An empty id is accepted and clears the binding.
TEST_F(StoreClaim, AStoredIdIsNeverOverwrittenByAnother) {
  SetStoredIds("bstore001", "");
  Util::Status status = DocManIdentity::SaveDocManAssociatedDBID("bstore002");
  EXPECT_TRUE(status.Failed());
  EXPECT_EQ(StoredDbid(), "bstore001");
  EXPECT_TRUE(Driver().Messages().empty());
  EXPECT_TRUE(DocManIdentity::SaveDocManAssociatedDBID("").Succeeded());
  EXPECT_EQ(StoredDbid(), "");
}

}  // namespace
}  // namespace kxtest
