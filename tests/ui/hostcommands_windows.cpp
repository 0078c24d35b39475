// The host commands of the document windows: "kxw:docman_activate_online"
// (the Docs button) with a remembered window that is open, minimised,
// hidden or closed, "kxw:doccenter" always opening another window,
// "kxw:kad_clear_rec_flags" (also from a dialog), and
// "kxw:docman_repair_attachments_links" with its form, run twice.
#include <gtest/gtest.h>

#include <filesystem>

#include "host/docprefslib.h"
#include "host/prefslib.h"
#include "host/sim.h"
#include "host/winuser.h"
#include "paperdeck/attachdialogform.h"
#include "paperdeck/contextcompanyinfo.h"
#include "tests/support/companyfixture.h"
#include "tests/support/scripteddriver.h"
#include "tests/support/scriptedwindows.h"

namespace kxtest {
namespace {

namespace fs = std::filesystem;
namespace sim = korvex::sim;

// Each test gets a company file from the base fixture and a started module. The driver answers the
// forms and messages a command brings up, and m_windows keeps how each window was launched, so a
// test can check the launch arguments as well as the window's present state.
class WindowCommands : public CompanyFileTest {
 protected:
  // A fatal failure in the base set-up only returns from that function, so it is checked here
  // before the module is started. Form 100007 is the one both Docs and Doc Center windows show; it
  // is allowed for the whole test rather than expected once.
  void SetUp() override {
    CompanyFileTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NE(StartModule(), nullptr);
    m_driver.AllowModelessForm(100007);
  }
  static HWND Front() { return FrontWindow(); }
  // Keeps the order of sim::Windows(), which the tests rely on when they take the last entry as
  // the newest window.
  static std::vector<HWND> Handles() {
    std::vector<HWND> handles;
    for (const sim::WindowInfo& w : sim::Windows()) handles.push_back(w.handle);
    return handles;
  }
  static sim::WindowInfo Info(HWND window) { return WindowInfoOf(window); }

  ScriptedUiDriver m_driver;
  ScriptedWindows m_windows;
};

// The cases run in sequence on one module, and docs follows whichever window the command remembers
// at that point.
TEST_F(WindowCommands, TheDocsCommandBringsItsWindowForwardOrOpensANewOne) {
  ASSERT_EQ(sim::RunCommand("kxw:docman_activate_online"), 0);
  HWND docs = Front();
  ASSERT_NE(docs, nullptr);
  EXPECT_EQ(Info(docs).title, "Doc Center (0)");
  EXPECT_TRUE(Info(docs).visible);

  struct Case {
    const char* what;
    // Receives the window remembered at that moment, not the first one opened.
    std::function<void(HWND)> change;  // what happens to the remembered window first
    bool anotherOpens;
  };
  // The order carries state: the first case leaves a second window open, and after the hidden case
  // the closed case acts on the replacement window. The checks therefore compare with a list taken
  // in each case, not with fixed totals.
  const Case cases[] = {
      {"behind another window", [](HWND) { ASSERT_EQ(sim::RunCommand("kxw:doccenter"), 0); }, false},
      {"minimised", [](HWND w) { ShowWindow(w, SW_MINIMIZE); }, false},
      {"hidden", [](HWND w) { ShowWindow(w, SW_HIDE); }, true},
      {"closed",
       [](HWND w) {
         sim::FormView form;
         // A fatal failure here leaves only the lambda; the loop still goes on to run the command.
         ASSERT_TRUE(FormOfWindow(w, form));
         form.CloseWindow();
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.change(docs);
    // Taken after the change, so a window that the change itself opened or closed is not counted
    // against the command.
    std::vector<HWND> before = Handles();
    ASSERT_EQ(sim::RunCommand("kxw:docman_activate_online"), 0);
    std::vector<HWND> after = Handles();
    if (c.anotherOpens) {
      ASSERT_EQ(after.size(), before.size() + 1);
      HWND opened = after.back();
      EXPECT_NE(opened, docs);
      EXPECT_EQ(Front(), opened);
      EXPECT_EQ(Info(opened).title, "Doc Center (0)");
      // The width tells the two commands apart: Docs launches at 800, while kxw:doccenter launches
      // at 1000.
      EXPECT_EQ(m_windows.Of(opened)->launch.width, 800);
      // The new one is remembered: pressed again, it is brought forward.
      ASSERT_EQ(sim::RunCommand("kxw:docman_activate_online"), 0);
      EXPECT_EQ(Handles().size(), after.size());
      // Later cases must act on the window that is now remembered, since the old one is hidden or
      // closed.
      docs = opened;
    } else {
      // Comparing the handles, not just their number, also rules out one window being replaced by
      // another.
      EXPECT_EQ(after, before) << "no window opens";
      EXPECT_EQ(Front(), docs);
      EXPECT_FALSE(Info(docs).iconic);
      EXPECT_TRUE(Info(docs).visible);
    }
  }
}

TEST_F(WindowCommands, DocCenterAlwaysOpensAnotherAndLeavesTheDocsWindow) {
  ASSERT_EQ(sim::RunCommand("kxw:docman_activate_online"), 0);
  HWND docs = Front();
  for (int i = 1; i <= 3; ++i) {
    ASSERT_EQ(sim::RunCommand("kxw:doccenter"), 0);
    // The Docs window plus i others: 2, 3 and 4 windows as i goes from 1 to 3.
    EXPECT_EQ(sim::Windows().size(), static_cast<std::size_t>(i + 1));
    const ScriptedWindows::Window& made = *m_windows.Made().back();
    EXPECT_EQ(made.launch.entry, "LaunchDocCenter");
    EXPECT_EQ(made.launch.formId, 100007);
    EXPECT_EQ(made.launch.title, "Loading Document Center");
    EXPECT_EQ(made.launch.width, 1000);
    EXPECT_EQ(made.launch.height, 600);
    EXPECT_EQ(made.launch.flag, 1);
    EXPECT_EQ(Front(), made.launch.window);
  }
  ASSERT_EQ(sim::RunCommand("kxw:docman_activate_online"), 0);
  // Still the Docs window and three others: the three launches in between did not change which
  // window is remembered.
  EXPECT_EQ(sim::Windows().size(), 4u);
  EXPECT_EQ(Front(), docs);
}

TEST_F(WindowCommands, WhatRunsFromADialog) {
  // The result of the read is ignored, so an empty string does not tell a removed preference from
  // one stored empty.
  auto choice = [](const char* name) {
    Util::TString value;
    DBPreferences::GetCompanyDBPreference(name, value);
    return std::string(value.c_str());
  };
  // Both preferences start with a value, so finding them empty at the end shows that the command
  // cleared them.
  ASSERT_TRUE(DBPreferences::SetCompanyDBPreference("KADRecommendationChoice", "SwitchToLocal").Succeeded());
  ASSERT_TRUE(DBPreferences::SetCompanyDBPreference("KADMigrationState", "Finished").Succeeded());
  // The handler is registered before Display brings the form up, and the commands in it run while
  // that dialog is open.
  m_driver.ExpectForm(100010, [&](sim::FormView& form) {
    EXPECT_EQ(sim::RunCommand("kxw:kad_clear_rec_flags"), 0);
    EXPECT_FALSE(sim::ExecutedCommands().back().refused);
    // Another Doc Center is not opened over a dialog; Docs is.
    EXPECT_EQ(sim::RunCommand("kxw:doccenter"), static_cast<std::int32_t>(0x80004005));
    // The refusal is checked in the command record as well as in the returned code; back() is the
    // command just run.
    EXPECT_TRUE(sim::ExecutedCommands().back().refused);
    EXPECT_EQ(sim::RunCommand("kxw:docman_activate_online"), 0);
    // The dialog and the Docs window; the refused command added none.
    EXPECT_EQ(sim::Windows().size(), 2u);
    form.CloseWindow();
  });
  unsigned char flag = 0;
  AttachDialogForm::Display(new ContextCompanyInfo(PrefGetPrefHandle()), flag);
  EXPECT_EQ(choice("KADRecommendationChoice"), "");
  EXPECT_EQ(choice("KADMigrationState"), "");
}

TEST_F(WindowCommands, RepairLinksTwiceBringsTheFirstWindowForward) {
  sim::SetShellOpenRecordOnly(true);
  // The message and the form are both scripted before the command runs, and VerifyAllUsed at the
  // end checks that both came up.
  m_driver.ExpectMessage(188);
  m_driver.ExpectForm(2000, [&](sim::FormView& form) {
    sim::FormSnapshot shown = form.Snapshot();
    EXPECT_TRUE(shown.modal);
    EXPECT_EQ(shown.title, "Repair Attached Document Links");
    // Fatal, because the next line dereferences what Find returns.
    ASSERT_NE(shown.Find(102), nullptr);
    EXPECT_EQ(shown.Find(102)->title, "&Open Company File Folder");
    EXPECT_EQ(shown.Find(104)->title, "&Repair Links");

    // Run again while it is open and minimised: the same window comes back
    // in front.
    HWND window = sim::Windows().back().handle;
    ShowWindow(window, SW_MINIMIZE);
    // This run is nested inside the first one, whose form is still open. It must return without
    // showing a form of its own, as only one form is scripted.
    EXPECT_EQ(sim::RunCommand("kxw:docman_repair_attachments_links"), 0);
    EXPECT_EQ(sim::Windows().size(), 1u);
    EXPECT_FALSE(Info(window).iconic);
    EXPECT_EQ(Front(), window);

    // The company file's folder is shown; the repair finds no Attach folder
    // for the company file and says so.
    EXPECT_TRUE(form.Click(102));
    std::vector<sim::ShellOpen> opens = sim::ShellOpens();
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].verb, "explore");
    EXPECT_EQ(fs::path(opens[0].path), m_companyPath.parent_path());
    EXPECT_TRUE(form.Click(104));
    // The repair does not end the form, even when it finds nothing to work on; the click on
    // control 60 does.
    EXPECT_TRUE(form.IsOpen());
    EXPECT_TRUE(form.Click(60));
  });
  // The outer run: the form is modal, so the handler above has finished by the time this returns
  // and no window is left.
  EXPECT_EQ(sim::RunCommand("kxw:docman_repair_attachments_links"), 0);
  m_driver.VerifyAllUsed();
  EXPECT_TRUE(sim::Windows().empty());
  EXPECT_NE(Log().find("DocMan- PerformUpdateForAttachedDocs"), std::string::npos);
}

}  // namespace
}  // namespace kxtest
