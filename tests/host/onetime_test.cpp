// One-time messages, remembered per host user in the host's data folder.
#include <gtest/gtest.h>

#include <string>

#include "host/hostuilib.h"
#include "host/standin/hostui.h"
#include "tests/support/hostfixture.h"

namespace {

class OneTimeMessageTest : public kxtest::HostTest {};

TEST_F(OneTimeMessageTest, AMessageIsAskedOncePerHostUser) {
  std::string user = "Admin";
  // The source refers to the local variable, so assigning to it switches the host user without
  // another call.
  korvex::standin::SetHostUserNameSource([&] { return user; });
  std::int32_t answer = -5;
  EXPECT_FALSE(OneTimeMessageAsked(2375, nullptr));
  EXPECT_FALSE(OneTimeMessageAsked(2375, &answer));
  EXPECT_EQ(answer, -5);

  SetOneTimeMessageAsked(2375);
  EXPECT_TRUE(OneTimeMessageAsked(2375, nullptr));
  EXPECT_TRUE(OneTimeMessageAsked(2375, &answer));
  // Asked without an answer, the message is remembered with 0.
  EXPECT_EQ(answer, 0);
  SetOneTimeMessageAsked(100, 6);
  EXPECT_TRUE(OneTimeMessageAsked(100, &answer));
  EXPECT_EQ(answer, 6);

  // Blanks and brackets in a user name must not mix up the records: the clerk's answer 1 leaves
  // Admin's 0 alone.
  user = "Clerk [2]";
  EXPECT_FALSE(OneTimeMessageAsked(2375, nullptr));
  SetOneTimeMessageAsked(2375, 1);
  user = "Admin";
  EXPECT_TRUE(OneTimeMessageAsked(2375, &answer));
  EXPECT_EQ(answer, 0);
  // Withdrawn before the local it refers to goes away.
  korvex::standin::SetHostUserNameSource(nullptr);
}

}  // namespace
