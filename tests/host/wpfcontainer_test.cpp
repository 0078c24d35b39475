// The forms library's containers of bridge windows: the window started by
// its entry, modal and modeless lives (a modeless container goes with its
// window, also when the window does not open), the activation and the
// user's actions told to the container, refreshing the bridge window, and
// the host's window search.
#include <gtest/gtest.h>

#include <memory>

#include "host/hostformslib.h"
#include "host/hostuilib.h"
#include "host/sim.h"
#include "host/winuser.h"
#include "tests/host/forms_fixture.h"

namespace kxtest {
namespace {

namespace sim = korvex::sim;

// What the containers and their windows saw, in order.
std::vector<std::string> g_seen;

// Checks the order in which a container and its bridge window hear of events. The two doubles
// append words to one shared list, g_seen, so the order between both objects shows as well as the
// order within each. The fixture empties that list and registers a factory that records each
// launch and returns a SeenWindow; a test then opens a container and compares the list. Modeless
// containers are made with new and not deleted by the tests, because the end of their window
// deletes them.
class SeenWindow : public sim::BridgeWindow {
 public:
  void Loaded() override { g_seen.push_back("loaded"); }
  void Refresh(const std::string& entry) override { g_seen.push_back("refresh " + entry); }
  void Closing() override { g_seen.push_back("closing"); }
};

class TestContainer : public WPFContainerFormShared {
 public:
  using WPFContainerFormShared::WPFContainerFormShared;
  ~TestContainer() override { g_seen.push_back("deleted"); }
  // A result of 1 refuses the window and skips the base class, so a refused container logs
  // "create" but no "loaded".
  std::int32_t OnCreate(FormWinTag* form, std::int32_t value) override {
    g_seen.push_back("create");
    return refuse ? 1 : WPFContainerFormShared::OnCreate(form, value);
  }
  void OnWinActivate(bool activated) override { g_seen.push_back(activated ? "active" : "inactive"); }
  // Reached when the user acts in a window that is already in front, where OnWinActivate is not
  // called again.
  bool OnGetIsActiveCursor() override {
    g_seen.push_back("acted in");
    return true;
  }
  // Read in OnCreate, so it has to be set between construction and LoadAndDisplay.
  bool refuse = false;
};

class ContainerTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    g_seen.clear();
    // The factory captures this fixture, so the entry must not outlive it; TearDown takes it out
    // again.
    sim::SetBridgeEntry("Bridge", "Launch", [this](const sim::BridgeLaunch& launch) {
      m_launches.push_back(launch);
      return std::make_unique<SeenWindow>();
    });
    m_driver.AllowModelessForm(500);
  }
  // Windows close first, which also frees modeless containers a test left open, such as the one
  // with the missing entry.
  void TearDown() override {
    for (sim::FormView& form : sim::OpenForms()) form.CloseWindow();
    sim::SetBridgeEntry("Bridge", "Launch", nullptr);
    HostTest::TearDown();
  }

  ScriptedUiDriver m_driver;
  std::vector<sim::BridgeLaunch> m_launches;
};

TEST_F(ContainerTest, AModelessContainerGoesWithItsWindow) {
  m_driver.AllowModelessForm(7);
  auto* container = new TestContainer("Bridge", "Launch", 7, "Loading", 300, 200, 1);
  FormWinTag* form = container->GetFormWinHandle();
  ASSERT_NE(form, nullptr);
  HWND window = FormWinGetWindow(form);
  EXPECT_TRUE(IsWindow(window)) << "the window exists before it shows";
  EXPECT_FALSE(IsWindowVisible(window));
  EXPECT_TRUE(sim::Windows().empty());

  container->LoadAndDisplay();
  // The bridge window is loaded before the container hears that it is active.
  EXPECT_EQ(g_seen, (std::vector<std::string>{"create", "loaded", "active"}));
  ASSERT_EQ(m_launches.size(), 1u);
  EXPECT_EQ(m_launches[0].entry, "Launch");
  EXPECT_EQ(m_launches[0].formId, 7);
  EXPECT_EQ(m_launches[0].title, "Loading");
  EXPECT_EQ(m_launches[0].width, 300);
  EXPECT_EQ(m_launches[0].height, 200);
  EXPECT_FALSE(m_launches[0].modal);
  EXPECT_EQ(m_launches[0].window, window);

  std::vector<sim::FormView> forms = sim::OpenForms();
  ASSERT_EQ(forms.size(), 1u);
  EXPECT_NE(sim::BridgeWindowOf(forms[0]), nullptr);
  // The third argument reaches SeenWindow::Refresh as its entry, hence "refresh Refresh" at the
  // end of the list.
  EXPECT_EQ(FORefreshWPF(FormWinGetObjHandle(form, 10), "Bridge", "Refresh"), 0);
  EXPECT_EQ(g_seen.back(), "refresh Refresh");

  // The user acts in the window in front: no new activation.
  g_seen.clear();
  EXPECT_TRUE(forms[0].Activate());
  EXPECT_EQ(g_seen, std::vector<std::string>{"acted in"});

  g_seen.clear();
  // The bridge window hears of the close before the container is deleted. From here on container
  // dangles, and the checks use the window handle saved earlier.
  FormWinClose(form, 3, 0);
  EXPECT_EQ(g_seen, (std::vector<std::string>{"closing", "deleted"}));
  EXPECT_FALSE(IsWindow(window));
}

TEST_F(ContainerTest, ActivationFollowsTheWindowInFront) {
  m_driver.AllowModelessForm(7);
  auto* container = new TestContainer("Bridge", "Launch", 7, "", 0, 0, 1);
  container->LoadAndDisplay();
  HWND window = FormWinGetWindow(container->GetFormWinHandle());
  RecordingForm other;
  g_seen.clear();
  ASSERT_NE(other.ShowModeless(500), nullptr);
  EXPECT_EQ(g_seen, std::vector<std::string>{"inactive"});
  EXPECT_TRUE(BringWindowToTop(window));
  EXPECT_EQ(g_seen, (std::vector<std::string>{"inactive", "active"}));
  EXPECT_TRUE(BringWindowToTop(window));
  EXPECT_EQ(g_seen.size(), 2u) << "already in front";
  // Hidden, it is in front no longer; the other one closes, and it is not
  // activated while hidden.
  ShowWindow(window, SW_HIDE);
  // The list stays at three words: the last "inactive" came from hiding the window, and this close
  // adds no "active".
  FormWinClose(other.form, 3, 0);
  EXPECT_EQ(g_seen, (std::vector<std::string>{"inactive", "active", "inactive"}));
  // Chosen again, it is shown and active.
  EXPECT_TRUE(ChooseWindow(window));
  EXPECT_TRUE(IsWindowVisible(window));
  EXPECT_EQ(g_seen.back(), "active");
}

TEST_F(ContainerTest, AModalContainerAndARefusedOne) {
  // Runs while Create is still waiting in the modal form; closing the form here lets Create
  // return.
  m_driver.ExpectForm(8, [](sim::FormView& form) {
    EXPECT_TRUE(form.IsModal());
    EXPECT_NE(sim::BridgeWindowOf(form), nullptr);
    form.CloseWindow();
  });
  {
    // On the stack, unlike the modeless ones: closing the form does not delete it, so "deleted" is
    // logged at the end of this block.
    TestContainer dialog;
    EXPECT_EQ(dialog.GetFormWinHandle(), nullptr);
    dialog.Create("Bridge", "Launch", 8, "Dialog", 100, 50, 1);
    EXPECT_EQ(dialog.GetFormWinHandle(), nullptr) << "closed";
    EXPECT_TRUE(m_launches.back().modal);
    EXPECT_EQ(g_seen, (std::vector<std::string>{"create", "loaded", "active", "closing"}));
  }
  EXPECT_EQ(g_seen.back(), "deleted");

  // A container that refuses its window goes at once; no window shows.
  g_seen.clear();
  // The container is gone when LoadAndDisplay returns, so refused must not be used after that
  // call.
  auto* refused = new TestContainer("Bridge", "Launch", 7, "", 0, 0, 1);
  refused->refuse = true;
  refused->LoadAndDisplay();
  EXPECT_EQ(g_seen, (std::vector<std::string>{"create", "deleted"}));
  EXPECT_TRUE(sim::Windows().empty());

  // An entry the bridge library does not have: the window shows empty.
  m_driver.AllowModelessForm(9);
  // The factory is registered for "Launch", so no bridge window is made, yet the form opens and a
  // refresh of it answers E_FAIL.
  auto* empty = new TestContainer("Bridge", "Missing", 9, "", 0, 0, 1);
  empty->LoadAndDisplay();
  std::vector<sim::FormView> forms = sim::OpenForms();
  ASSERT_EQ(forms.size(), 1u);
  EXPECT_EQ(sim::BridgeWindowOf(forms[0]), nullptr);
  EXPECT_EQ(FORefreshWPF(FormWinGetObjHandle(empty->GetFormWinHandle(), 10), "Bridge", "Refresh"),
            static_cast<std::int32_t>(E_FAIL));
  EXPECT_NE(Log().find("has no window for the entry Missing"), std::string::npos);
}

TEST_F(ContainerTest, TheHostFindsAFormsWindowAndAClosedHandleNamesNoOther) {
  RecordingForm first, second;
  ASSERT_NE(first.ShowModeless(500), nullptr);
  HWND window = FormWinGetWindow(first.form);
  // Kind, form number and instance must all match; the three lookups after this one each change
  // one of them and find nothing.
  EXPECT_EQ(FindOurWindow(kFormWindowKind, 500, TestFormsInstance()), window);
  EXPECT_EQ(FindOurWindow(kFormWindowKind, 501, TestFormsInstance()), nullptr);
  EXPECT_EQ(FindOurWindow(kFormWindowKind, 500, nullptr), nullptr);
  EXPECT_EQ(FindOurWindow(11, 500, TestFormsInstance()), nullptr);
  ShowWindow(window, SW_MINIMIZE);
  EXPECT_TRUE(ChooseWindow(window));
  EXPECT_FALSE(IsIconic(window));

  FormWinClose(first.form, 3, 0);
  ASSERT_NE(second.ShowModeless(500), nullptr);
  // The second form has the same number, 500, but gets another handle, so the stale handle cannot
  // reach it by mistake.
  EXPECT_NE(FormWinGetWindow(second.form), window);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_FALSE(ChooseWindow(window));
  FormWinClose(second.form, 3, 0);
}

}  // namespace
}  // namespace kxtest
