// The constrictor manager and the well-known sections that constrictors
// govern, as the module registers, sets and the host reads them.
#include <gtest/gtest.h>

#include "host/hostuilib.h"
#include "host/sim.h"
#include "tests/support/hostfixture.h"

namespace {

namespace sim = korvex::sim;

// Both tests call the manager from GetKXConstrictorManager as a module would, and check the
// outcome through the manager or through the korvex::sim view of the same state. Registration
// hands back an id, and a later state change is accepted only with that id. Sections are tied to a
// constrictor by its name alone, so binding may come before registration. Each test needs a fresh
// manager: the first counts every registered constrictor, and the second needs DocManActivated to
// be unregistered at its start.
class ConstrictorTest : public kxtest::HostTest {};

TEST_F(ConstrictorTest, OnlyTheOwnerSetsARegisteredConstrictor) {
  KXConstrictorManager* manager = GetKXConstrictorManager();
  ASSERT_NE(manager, nullptr);
  std::int32_t activated = 0, signedIn = 0;
  ASSERT_TRUE(manager->RegisterConstrictor("DocManActivated", "Attached Documents has been activated",
                                           "Attached Documents has not been activated.", &activated));
  ASSERT_TRUE(manager->RegisterConstrictor("DocManSignedIn", "A user is signed in to Attached Documents.",
                                           "A user is not signed in to Attached Documents.", &signedIn));
  // Both variables start at zero, so a non-zero id shows that registration wrote it. The ids must
  // differ, or the ownership check below could not tell the two constrictors apart.
  EXPECT_NE(activated, 0);
  EXPECT_NE(activated, signedIn);

  bool state = true;
  ASSERT_TRUE(sim::ConstrictorState("DocManActivated", &state));
  EXPECT_FALSE(state);  // a new constrictor starts false

  EXPECT_TRUE(manager->SetConstrictorState("DocManActivated", activated, true));
  EXPECT_FALSE(manager->SetConstrictorState("DocManSignedIn", activated, true));  // not its owner
  EXPECT_FALSE(manager->SetConstrictorState("Unknown", activated, true));
  ASSERT_TRUE(manager->GetConstrictorState("DocManActivated", &state));
  EXPECT_TRUE(state);
  // The refused call must have changed nothing: this read has to replace the true left in `state`
  // by the previous one with false.
  ASSERT_TRUE(manager->GetConstrictorState("DocManSignedIn", &state));
  EXPECT_FALSE(state);
  EXPECT_FALSE(manager->GetConstrictorState("Unknown", &state));
  EXPECT_NE(Log().find("may not set the constrictor DocManSignedIn"), std::string::npos);

  // Registering again (a second module initialisation) keeps id and state.
  std::int32_t again = 0;
  ASSERT_TRUE(manager->RegisterConstrictor("DocManActivated", "yes", "no", &again));
  EXPECT_EQ(again, activated);
  ASSERT_TRUE(sim::ConstrictorState("DocManActivated", &state));
  EXPECT_TRUE(state);
  std::vector<sim::ConstrictorInfo> all = sim::Constrictors();
  // Registering the same name again updates the entry in place, so the count stays at two and the
  // order holds, while the text becomes "yes".
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].name, "DocManActivated");
  EXPECT_EQ(all[0].trueText, "yes");

  EXPECT_FALSE(manager->RegisterConstrictor("", "t", "f", &again));
  EXPECT_FALSE(manager->RegisterConstrictor("NoId", "t", "f", nullptr));
}

TEST_F(ConstrictorTest, AConstrictedSectionIsOfferedOnlyWhileItsConstrictorIsTrue) {
  const AWellKnownID kSections[] = {2587, 2593, 2601, 2603};
  for (AWellKnownID id : kSections) {
    ASSERT_NE(FindSectionByWellKnownID(id), nullptr) << id;
    EXPECT_FALSE(sim::IsSectionConstricted(id));
  }
  // An id with no section gives null, and SetConstrictor answers a null section with false.
  EXPECT_EQ(FindSectionByWellKnownID(1), nullptr);
  EXPECT_FALSE(SetConstrictor(FindSectionByWellKnownID(1), "DocManActivated", 1));

  // Bound before the constrictor exists: constricted.
  for (AWellKnownID id : kSections) EXPECT_TRUE(SetConstrictor(FindSectionByWellKnownID(id), "DocManActivated", 1));
  // A repeated binding succeeds but adds no duplicate, so the section still lists the name once.
  EXPECT_TRUE(SetConstrictor(FindSectionByWellKnownID(2587), "DocManActivated", 1));
  EXPECT_EQ(sim::SectionConstrictors(2587), (std::vector<std::string>{"DocManActivated"}));
  EXPECT_TRUE(sim::IsSectionConstricted(2601));

  std::int32_t owner = 0;
  ASSERT_TRUE(GetKXConstrictorManager()->RegisterConstrictor("DocManActivated", "on", "off", &owner));
  // Registration alone does not open the section, because the new constrictor is false until its
  // owner sets it.
  EXPECT_TRUE(sim::IsSectionConstricted(2601));
  GetKXConstrictorManager()->SetConstrictorState("DocManActivated", owner, true);
  for (AWellKnownID id : kSections) EXPECT_FALSE(sim::IsSectionConstricted(id)) << id;
  GetKXConstrictorManager()->SetConstrictorState("DocManActivated", owner, false);
  EXPECT_TRUE(sim::IsSectionConstricted(2603));
}

}  // namespace
