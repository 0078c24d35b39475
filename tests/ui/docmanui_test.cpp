// The classic attachments window: each request shows the same information
// message, reads nothing and leaves the caller's flag as it was.
#include "paperdeck/docmanui.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/support/hostfixture.h"
#include "tests/support/scripteddriver.h"

namespace kxtest {
namespace {

constexpr char kMessage[] =
    "Sorry!  You can't attach documents in this version.  Please try again in later versions.  Thanks!";

class ClassicAttachmentsWindow : public HostTest {};

TEST_F(ClassicAttachmentsWindow, EveryRequestIsAnsweredWithTheMessage) {
  ASSERT_NE(StartModule(), nullptr);
  ScriptedUiDriver driver;
  // The casts choose the overload, since a bare nullptr would fit all three. Passing null also
  // means that a request reading its object would dereference a null pointer.
  const std::function<void(unsigned char&)> requests[] = {
      [](unsigned char& flag) { DocManUI::Display(static_cast<CTransaction*>(nullptr), flag); },
      [](unsigned char& flag) { DocManUI::Display(static_cast<ContextCompanyInfo*>(nullptr), flag); },
      [](unsigned char& flag) { DocManUI::Display(static_cast<ContextEdListInfo*>(nullptr), flag); },
  };
  for (const auto& request : requests) {
    // Three starting values expose any fixed write: a request that set the flag to 1 would pass
    // from 1 but fail from 0 and 2.
    for (unsigned char before : {0, 1, 2}) {
      driver.ExpectMessageText(kMessage);
      unsigned char flag = before;
      request(flag);
      EXPECT_EQ(flag, before);
    }
  }
  driver.VerifyAllUsed();
  // Three overloads times three starting values give nine messages. Without this count, the loop
  // below would pass on an empty list.
  ASSERT_EQ(driver.Messages().size(), 9u);
  for (const korvex::sim::ShownMessage& m : driver.Messages()) {
    EXPECT_EQ(m.kind, korvex::sim::ShownMessage::Kind::kInfo);
    EXPECT_FALSE(m.flag);
    EXPECT_EQ(m.function, "Display");
  }
}

}  // namespace
}  // namespace kxtest
