// The host's windows: form windows that exist until they close, shown,
// hidden, minimised and restored, brought in front, the places kept to
// bring them back; and the form commands of the window in front.
#include <gtest/gtest.h>

#include "host/hostformslib.h"
#include "host/hostuilib.h"
#include "host/sim.h"
#include "host/standin/hostui.h"
#include "host/winuser.h"
#include "tests/host/forms_fixture.h"

namespace kxtest {
namespace {

namespace sim = korvex::sim;

class WindowsTest : public HostTest {
 protected:
  // The test's forms, closed before their data objects go: forms left
  // open would outlive the forms library.
  void TearDown() override {
    for (sim::FormView& form : sim::OpenForms()) form.CloseWindow();
    HostTest::TearDown();
  }
  RecordingForm first, second, third;
  // Looks the window up in a fresh snapshot. The static vector keeps the snapshot alive after the
  // return, so the pointer is good until the next call of Info, which replaces the contents; copy
  // what must last longer.
  static const sim::WindowInfo* Info(HWND window) {
    static std::vector<sim::WindowInfo> windows;
    windows = sim::Windows();
    for (const sim::WindowInfo& w : windows) {
      if (w.handle == window) return &w;
    }
    return nullptr;
  }
  // Gives null when no window is marked as being in front.
  static HWND Front() {
    for (const sim::WindowInfo& w : sim::Windows()) {
      if (w.front) return w.handle;
    }
    return nullptr;
  }
};

TEST_F(WindowsTest, AFormWindowExistsUntilItCloses) {
  ASSERT_NE(first.ShowModeless(500), nullptr);
  HWND window = FormWinGetWindow(first.form);
  EXPECT_TRUE(IsWindow(window));
  EXPECT_TRUE(IsWindowVisible(window));
  EXPECT_FALSE(IsIconic(window));
  EXPECT_TRUE(IsWindow(GetKXFrameWind()));

  // The handle was fetched while the form was open. After the close it must be refused by each
  // call below, even though its value is unchanged.
  FormWinClose(first.form, 3, 0);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_FALSE(IsWindowVisible(window));
  EXPECT_FALSE(ShowWindow(window, SW_SHOWNORMAL));
  EXPECT_FALSE(BringWindowToTop(window));
  EXPECT_FALSE(IsWindow(nullptr));
}

TEST_F(WindowsTest, ShowingHidingMinimisingAndRestoring) {
  ASSERT_NE(first.ShowModeless(500), nullptr);
  HWND window = FormWinGetWindow(first.form);
  // The steps run in order on one window, so each starts from the state the one before it left. A
  // new step in the middle changes what the later ones should expect.
  struct Step {
    int command;
    bool wasVisible;  // ShowWindow's answer
    bool visible;
    bool iconic;
    bool maximized;
  };
  // A minimised window still counts as visible, and SW_SHOW leaves it minimised. Minimising a
  // maximised window keeps both flags set, as the row with SW_SHOWMINIMIZED shows, and
  // SW_SHOWNORMAL then clears both.
  const Step steps[] = {
      {SW_MINIMIZE, true, true, true, false},     {SW_SHOW, true, true, true, false},
      {SW_RESTORE, true, true, false, false},     {SW_HIDE, true, false, false, false},
      {SW_HIDE, false, false, false, false},      {SW_SHOWMAXIMIZED, false, true, false, true},
      {SW_SHOWMINIMIZED, true, true, true, true}, {SW_SHOWNORMAL, true, true, false, false},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.command);
    // ShowWindow tells whether the window was visible before the call, not whether the call
    // worked: the first SW_HIDE answers TRUE and the second FALSE.
    EXPECT_EQ(ShowWindow(window, s.command), s.wasVisible ? TRUE : FALSE);
    EXPECT_EQ(IsWindowVisible(window), s.visible ? TRUE : FALSE);
    EXPECT_EQ(IsIconic(window), s.iconic ? TRUE : FALSE);
    const sim::WindowInfo* info = Info(window);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->visible, s.visible);
    EXPECT_EQ(info->iconic, s.iconic);
    EXPECT_EQ(info->maximized, s.maximized);
  }
}

TEST_F(WindowsTest, TheWindowBroughtToTopIsInFrontUntilAnotherOpens) {
  ASSERT_NE(first.ShowModeless(500), nullptr);
  ASSERT_NE(second.ShowModeless(500), nullptr);
  EXPECT_EQ(Front(), FormWinGetWindow(second.form)) << "the newest";
  EXPECT_TRUE(BringWindowToTop(FormWinGetWindow(first.form)));
  EXPECT_EQ(Front(), FormWinGetWindow(first.form));
  ASSERT_NE(third.ShowModeless(500), nullptr);
  EXPECT_EQ(Front(), FormWinGetWindow(third.form));
  FormWinClose(third.form, 3, 0);
  // The front goes back to the first window, although the second was opened later, because the
  // first had been brought to the top since then.
  EXPECT_EQ(Front(), FormWinGetWindow(first.form));
}

TEST_F(WindowsTest, ThePlaceOfAWindowIsKeptWithTheCommandThatOpensIt) {
  ASSERT_NE(first.ShowModeless(500), nullptr);
  HWND window = FormWinGetWindow(first.form);
  // Minimised before its place is saved, so that the iconic flag checked at the end has a value
  // other than that of a newly opened window.
  ShowWindow(window, SW_MINIMIZE);
  KXCommandBatchCommand command(112);
  command.SetName("Docs");
  command.Init("kxw:docman_activate_online", 0, -1);
  EXPECT_TRUE(SaveWindowRestoreInfo(window, 112, &command));
  // Without a command there would be nothing to reopen the window with, and without a window there
  // is no place to keep. Both calls are refused and add no entry, so one remains below.
  EXPECT_FALSE(SaveWindowRestoreInfo(window, 112, nullptr));
  EXPECT_FALSE(SaveWindowRestoreInfo(nullptr, 112, &command));

  std::vector<sim::WindowRestoreInfo> kept = sim::WindowRestoreInfos();
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].commandType, 112);
  EXPECT_EQ(kept[0].name, "Docs");
  EXPECT_EQ(kept[0].command, "kxw:docman_activate_online");
  // The form id is the number that was given to ShowModeless.
  EXPECT_EQ(kept[0].formId, 500);
  EXPECT_EQ(kept[0].title, "Close ids");
  EXPECT_TRUE(kept[0].iconic);
}

FormWinTag* g_seen = nullptr;

// Notes the form it was run on and returns 7, a value unlike the failure code, so the test can see
// that the command's own result reaches the caller.
class SeeingFormCommand : public FormCommand {
 public:
  SeeingFormCommand() : FormCommand(nullptr, "see") {}

 protected:
  std::int32_t DoFormCommand(FormWinTag* form, const CArguments&) override {
    g_seen = form;
    return 7;
  }
};

TEST_F(WindowsTest, AFormCommandActsOnTheFormInFront) {
  // The source applies to the whole process, so the last line of the test sets it back to null.
  korvex::standin::SetCommandContextSource([](KXCommandMap& map) { map.Add(new SeeingFormCommand); });
  // The command is known but has no form to act on, so the answer is the general COM failure code
  // E_FAIL, cast because the result is a signed number.
  EXPECT_EQ(ExecuteCommandInCurrentContext(CCommandAndArgs("kxw:see")), static_cast<std::int32_t>(0x80004005))
      << "no form open";
  ASSERT_NE(first.ShowModeless(500), nullptr);
  ASSERT_NE(second.ShowModeless(500), nullptr);
  EXPECT_EQ(ExecuteCommandInCurrentContext(CCommandAndArgs("kxw:see")), 7);
  // The second form was opened last and is therefore the one in front.
  EXPECT_EQ(g_seen, second.form);
  korvex::standin::SetCommandContextSource(nullptr);
}

}  // namespace
}  // namespace kxtest
