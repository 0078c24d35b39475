// Binding the company file again to the store it was bound to before: the
// previous store, still tagged with this company file, is offered (action
// message 19204) when the granted list reaches it.
#include <gtest/gtest.h>

#include "tests/online/docmanidentity_fixture.h"

namespace kxtest {
namespace {

class PreviousStore : public StoreOwnerTest {};

TEST_F(PreviousStore, TheAnswerDecidesBetweenThePreviousAndANewStore) {
  struct Case {
    const char* what;
    int answer;  // to message 19204
    HRESULT result;
    bool previousChosen;  // else the untagged store, or none on cancel
    bool cancelled;
  };
  const Case cases[] = {
      {"previous store", 35, 0, true, false},
      {"new store", 36, 0, false, false},
      {"closed", 0, Code(0x8004382e), false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string user = std::string("user-") + std::to_string(c.answer) + "@example.com";
    Server().AddUser(user, "password-1", {"Administrator"});
    SignInAs(user);
    std::string untagged = AddStore("Korvex Attached Documents", std::nullopt, user);
    std::string previous = AddStore(ClaimedName(), korvex::sim::CompanyGUID(), user);
    SetStoredIds("", previous);
    Server().ClearRequests();
    AssociationListener listener;
    Driver().ExpectMessage(19204, c.answer);
    if (!c.cancelled) Driver().ExpectMessage(121);

    std::string dbid;
    EXPECT_EQ(Associate(false, &dbid), c.result);

    std::string chosen = c.cancelled ? "" : c.previousChosen ? previous : untagged;
    EXPECT_EQ(dbid, chosen);
    EXPECT_EQ(StoredDbid(), chosen);
    EXPECT_EQ(PreviousDbid(), c.cancelled ? previous : "");
    EXPECT_EQ(Activated(), !c.cancelled);
    EXPECT_EQ(listener.outcomes, std::vector<bool>{!c.cancelled});
    // Only a new store is renamed and tagged; the previous one keeps its tag.
    const std::vector<vaultrix::ReceivedRequest> renames = Server().RequestsWithAction("API_RenameApp");
    EXPECT_EQ(renames.size(), (c.previousChosen || c.cancelled) ? 0u : 1u);
    EXPECT_EQ(Server().StoreVariable(untagged, kGuidVariable).has_value(), !c.previousChosen && !c.cancelled);
    EXPECT_EQ(Server().StoreVariable(previous, kGuidVariable), korvex::sim::CompanyGUID());
    Driver().VerifyAllUsed();
  }
}

TEST_F(PreviousStore, ANewStoreAskedForWhenNoneIsLeft) {
  std::string previous = AddStore(ClaimedName(), korvex::sim::CompanyGUID());
  SetStoredIds("", previous);
  Driver().ExpectMessage(19204, 36).ExpectMessage(2254);

  EXPECT_EQ(Associate(true), Code(0x80043811));

  EXPECT_EQ(StoredDbid(), "");
  EXPECT_EQ(PreviousDbid(), previous);
  ASSERT_EQ(korvex::sim::ExecutedCommands().size(), 1u);
  EXPECT_EQ(korvex::sim::ExecutedCommands()[0].command, "kxw:browser");
}

}  // namespace
}  // namespace kxtest
