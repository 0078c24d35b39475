// Launch approval of program features.
#include <gtest/gtest.h>

#include "host/appcorelib.h"
#include "host/sim.h"
#include "tests/support/hostfixture.h"

namespace {

namespace sim = korvex::sim;

// Checks that a program feature is approved unless the simulation was told to refuse it, and that
// a single-user feature lock admits one holder at a time. ApproveLaunchFeature just builds the
// approval object; ApproveAll asks the question and adds an entry to the recorded list, so that
// list follows the order of the ApproveAll calls.
class LaunchApprovalTest : public kxtest::HostTest {};

TEST_F(LaunchApprovalTest, EveryFeatureIsApprovedUnlessRefusedAndEachQuestionIsRecorded) {
  EXPECT_TRUE(ApproveLaunchFeature(1045, 0, true).ApproveAll());
  sim::RefuseLaunchFeature(1041);
  LaunchFeatureApproval merge = ApproveLaunchFeature(1041, 0, false);
  EXPECT_TRUE(sim::LaunchApprovalRequests().size() == 1u);  // the request itself asks nothing
  EXPECT_FALSE(merge.ApproveAll());
  EXPECT_TRUE(ApproveLaunchFeature(1045, 0, true).ApproveAll());
  sim::RefuseLaunchFeature(1041, false);
  EXPECT_TRUE(ApproveLaunchFeature(1041, 0, true).ApproveAll());

  std::vector<sim::LaunchApprovalRequest> asked = sim::LaunchApprovalRequests();
  ASSERT_EQ(asked.size(), 4u);
  // Index 1 is the refused question about 1041, because the first ApproveAll for 1045 took index
  // 0. The false passed as third argument comes back as mayTellUser.
  EXPECT_EQ(asked[1].featureId, 1041);
  EXPECT_FALSE(asked[1].mayTellUser);
  EXPECT_FALSE(asked[1].approved);
  EXPECT_TRUE(asked[2].approved);
  EXPECT_NE(Log().find("Program feature 1041 is not approved"), std::string::npos);
  sim::ClearLaunchApprovalRequests();
  EXPECT_TRUE(sim::LaunchApprovalRequests().empty());
}

TEST_F(LaunchApprovalTest, ASingleUserFeatureLockHasOneHolderAtATime) {
  {
    ASingleUserOnlyFeature first;
    ASingleUserOnlyFeature second;
    EXPECT_TRUE(first.AcquireLock(83));
    EXPECT_TRUE(first.AcquireLock(83));
    EXPECT_FALSE(first.AcquireLock(84));  // one lock per holder
    EXPECT_FALSE(second.AcquireLock(83));
    EXPECT_TRUE(sim::IsFeatureLockHeld(83));
    first.ReleaseLock();
    EXPECT_FALSE(sim::IsFeatureLockHeld(83));
    // The second object could not get 83 while the first held it, so this succeeds because
    // ReleaseLock gave it back.
    EXPECT_TRUE(second.AcquireLock(83));
  }
  EXPECT_FALSE(sim::IsFeatureLockHeld(83));  // given back with its holder

  sim::SetFeatureLockHeldElsewhere(83);
  ASingleUserOnlyFeature mine;
  EXPECT_FALSE(mine.AcquireLock(83));
  EXPECT_NE(Log().find("The lock of feature 83 is held by another user."), std::string::npos);
  sim::SetFeatureLockHeldElsewhere(83, false);
  EXPECT_TRUE(mine.AcquireLock(83));
}

}  // namespace
