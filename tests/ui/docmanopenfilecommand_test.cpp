// The add-to-Inbox window's form command "open_file": known as
// "kxw:open_file" in the command context of the window in front, where it
// does nothing and answers 0.
#include "ui/docmanopenfilecommand.h"

#include <gtest/gtest.h>

#include "host/hostformslib.h"
#include "host/sim.h"
#include "host/standin/hostui.h"
#include "paperdeck/paperdeck.h"
#include "tests/support/hostfixture.h"

namespace kxtest {
namespace {

namespace sim = korvex::sim;

std::int32_t QuietProc(FormWinTag*, FormEventType, FormObjTag*, short, std::int32_t, std::int32_t) {
  return 0;
}

class OpenFileCommand : public HostTest {
 protected:
  void TearDown() override {
    korvex::standin::SetCommandContextSource(nullptr);
    HostTest::TearDown();
  }
};

TEST_F(OpenFileCommand, RunsInTheContextOfTheWindowInFront) {
  ASSERT_NE(StartModule(), nullptr);
  korvex::standin::SetCommandContextSource([](KXCommandMap& map) { map.Add(new DocManOpenFileCommand); });
  EXPECT_EQ(sim::RunCommand("kxw:open_file"), static_cast<std::int32_t>(0x80004005)) << "not a host command";

  // Any of the module's windows will do: the sign-in form, made modeless
  // with a procedure that answers every event with 0.
  FormWinTag* form = FormWinCreate(GetPaperdeckInstance(), 1100, &QuietProc, nullptr, 0, nullptr, 0, 0,
                                   FormCreateValue(0), false, nullptr);
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(ExecuteCommandInCurrentContext(CCommandAndArgs("kxw:open_file")), 0);
  std::vector<sim::ExecutedCommand> runs = sim::ExecutedCommands();
  ASSERT_FALSE(runs.empty());
  EXPECT_TRUE(runs.back().found);
  EXPECT_TRUE(runs.back().inCurrentContext);
  FormWinClose(form, 3, 0);

  DocManOpenFileCommand command;
  EXPECT_EQ(command.Name(), "kxw:open_file");
  EXPECT_EQ(command.VisibleName(), "open_file");
}

}  // namespace
}  // namespace kxtest
