// The Doc Center windows: the count in the title, the refresh when a
// window opened by the Docs button is activated again or acted in (not
// while the company file closes), several Doc Centers open at once each with
// its own window and refresh, the place kept on the desktop, and closing
// them all.
#include "ui/doccenterform.h"

#include <gtest/gtest.h>

#include <memory>

#include "host/hosttxnlib.h"
#include "host/hostuilib.h"
#include "host/prefslib.h"
#include "host/sim.h"
#include "host/winuser.h"
#include "paperdeck/attachdialogform.h"
#include "paperdeck/attachmentrecord.h"
#include "paperdeck/contextcompanyinfo.h"
#include "paperdeck/doccenterdataprovider.h"
#include "paperdeck/docmancontroller.h"
#include "tests/support/companyfixture.h"
#include "tests/support/localfiles.h"
#include "tests/support/scripteddriver.h"
#include "tests/support/scriptedwindows.h"

namespace kxtest {
namespace {

namespace sim = korvex::sim;

class DocCenterTest : public CompanyFileTest {
 protected:
  void SetUp() override {
    CompanyFileTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NE(StartModule(), nullptr);
    m_driver.AllowModelessForm(100007);
  }

  // Runs the command; answers the window that is in front afterwards.
  static HWND Run(const char* command) {
    EXPECT_EQ(sim::RunCommand(command), 0) << command;
    return FrontWindow();
  }
  static sim::WindowInfo Info(HWND window) { return WindowInfoOf(window); }
  // The user turns to the window and acts in it.
  static void Activate(HWND window) {
    sim::FormView form;
    ASSERT_TRUE(FormOfWindow(window, form));
    EXPECT_TRUE(form.Activate());
  }
  static void Close(HWND window) {
    sim::FormView form;
    ASSERT_TRUE(FormOfWindow(window, form));
    EXPECT_TRUE(form.CloseWindow());
  }
  std::size_t Refreshes(HWND window) const { return m_windows.Of(window)->refreshes.size(); }

  // Files a new local document into the Inbox.
  void AddDocument() {
    static int n = 0;
    std::filesystem::path file = m_companyDir.path() / ("doc" + std::to_string(++n) + ".txt");
    WriteFile(file, "text");
    AttachmentRecord record;
    record.SetFileName(file.c_str());
    record.SetIsLocallyAttached(1);
    DocCenterDataProvider::AddDocumentToInbox(&record, 0);
  }

  ScriptedUiDriver m_driver;
  ScriptedWindows m_windows;
};

TEST_F(DocCenterTest, TheTitleCountsAndTheDocsWindowRefreshesWhenActivated) {
  AddDocument();
  AddDocument();
  HWND docs = Run("kxw:docman_activate_online");
  ASSERT_NE(docs, nullptr);
  const ScriptedWindows::Window* window = m_windows.Of(docs);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->launch.entry, "LaunchDocCenter");
  EXPECT_EQ(window->launch.formId, 100007);
  EXPECT_EQ(window->launch.title, "Loading Document Center");
  EXPECT_EQ(window->launch.width, 800);
  EXPECT_EQ(window->launch.height, 400);
  EXPECT_EQ(window->launch.flag, 1);
  EXPECT_FALSE(window->launch.modal);
  EXPECT_EQ(window->counts, std::vector<std::size_t>{2});
  EXPECT_TRUE(window->refreshes.empty()) << "opening does not refresh";
  EXPECT_EQ(Info(docs).title, "Doc Center (2)");
  EXPECT_TRUE(DocManController::IsDocCenterOpen());

  // A document attached in a dialog: the Doc Center refreshes when it is
  // the active window again.
  std::filesystem::path file = m_companyDir.path() / "receipt.pdf";
  WriteFile(file, "receipt");
  m_driver.ExpectForm(100010, [&](sim::FormView& form) {
    AttachmentRecord record;
    record.SetFileName(file.c_str());
    record.SetIsLocallyAttached(1);
    DocCenterDataProvider::AddDocumentWithAttachment(&record, 0);
    EXPECT_EQ(Refreshes(docs), 0u) << "not while the dialog is in front";
    form.CloseWindow();
  });
  unsigned char flag = 0;
  CTransaction transaction(sim::ListTransactions()[0].recnum);
  AttachDialogForm::Display(&transaction, flag);
  EXPECT_EQ(window->refreshes, std::vector<std::string>{"RefreshDocCenter"});
  EXPECT_EQ(window->counts.back(), 3u);
  EXPECT_EQ(Info(docs).title, "Doc Center (3)");

  // Acting in it refreshes it too.
  Activate(docs);
  EXPECT_EQ(Refreshes(docs), 2u);

  // Not while the company file closes.
  DocCenterDataProvider::s_isCompanyFileClosing = true;
  Activate(docs);
  EXPECT_EQ(Refreshes(docs), 2u);
  DocCenterDataProvider::s_isCompanyFileClosing = false;

  // A Doc Center opened by "kxw:doccenter" never refreshes on activation.
  HWND other = Run("kxw:doccenter");
  EXPECT_EQ(Info(other).title, "Doc Center (3)");
  Activate(other);
  EXPECT_EQ(Refreshes(other), 0u);
  // Turning back to the first: activated, then acted in.
  Activate(docs);
  EXPECT_EQ(Refreshes(docs), 4u);
}

TEST_F(DocCenterTest, WithoutADocCenterTheTitleAndRefreshDoNothing) {
  DocCenterForm::UpdateTitleCount(5);
  DocCenterForm::RefreshDocCenter();
  EXPECT_EQ(DocCenterForm::GetDocCenterFormWin(), nullptr);

  // Once the only one has closed, its window is forgotten.
  HWND docs = Run("kxw:doccenter");
  Close(docs);
  EXPECT_EQ(DocCenterForm::GetDocCenterFormWin(), nullptr);
  EXPECT_FALSE(DocManController::IsDocCenterOpen());
  m_driver.ExpectForm(100010, [](sim::FormView& form) {
    const std::string title = form.Snapshot().title;
    DocCenterForm::UpdateTitleCount(5);
    DocCenterForm::RefreshDocCenter();
    EXPECT_EQ(form.Snapshot().title, title);
    form.CloseWindow();
  });
  unsigned char flag = 0;
  AttachDialogForm::Display(new ContextCompanyInfo(PrefGetPrefHandle()), flag);
  EXPECT_EQ(m_windows.Of(docs)->refreshes.size(), 0u);
}

// Each open Doc Center keeps its own window and refresh: activating one
// refreshes that one, and closing the one the module knows leaves another
// known, with its refreshes, and the open flag set.
TEST_F(DocCenterTest, SeveralDocCentersEachKeepTheirOwn) {
  HWND first = Run("kxw:docman_activate_online");
  ShowWindow(first, SW_HIDE);
  HWND second = Run("kxw:docman_activate_online");
  ASSERT_NE(second, first) << "a hidden window is not brought back";
  ShowWindow(first, SW_SHOW);
  HWND third = Run("kxw:doccenter");
  ASSERT_EQ(sim::Windows().size(), 3u);
  EXPECT_EQ(FormWinGetWindow(DocCenterForm::GetDocCenterFormWin()), third) << "the newest";

  // Turning to the first (not in front) activates it, then the user acts in
  // it: it refreshes twice, the others not at all.
  AddDocument();
  Activate(first);
  EXPECT_EQ(Refreshes(first), 2u);
  EXPECT_EQ(Refreshes(second), 0u);
  EXPECT_EQ(Refreshes(third), 0u);
  EXPECT_EQ(FormWinGetWindow(DocCenterForm::GetDocCenterFormWin()), first);
  EXPECT_EQ(Info(first).title, "Doc Center (1)");
  EXPECT_EQ(Info(second).title, "Doc Center (0)") << "its own title";

  // Refreshing the Doc Center refreshes every open one, each titled by its
  // own reading.
  AddDocument();
  DocCenterForm::RefreshDocCenter();
  EXPECT_EQ(Refreshes(first), 3u);
  EXPECT_EQ(Refreshes(second), 1u);
  EXPECT_EQ(Refreshes(third), 1u);
  for (HWND w : {first, second, third}) EXPECT_EQ(Info(w).title, "Doc Center (2)");
  EXPECT_EQ(FormWinGetWindow(DocCenterForm::GetDocCenterFormWin()), first) << "the one known before";

  // The known one closes: the newest of the others is known, and the rest
  // still refresh.
  Close(first);
  EXPECT_TRUE(DocManController::IsDocCenterOpen());
  EXPECT_EQ(FormWinGetWindow(DocCenterForm::GetDocCenterFormWin()), third);
  AddDocument();
  Activate(second);
  EXPECT_EQ(Refreshes(second), 3u);
  EXPECT_EQ(Info(second).title, "Doc Center (3)");
  EXPECT_EQ(FormWinGetWindow(DocCenterForm::GetDocCenterFormWin()), second);

  // Closing one that is not known leaves the known one.
  Close(third);
  EXPECT_EQ(FormWinGetWindow(DocCenterForm::GetDocCenterFormWin()), second);
  EXPECT_TRUE(DocManController::IsDocCenterOpen());
  Close(second);
  EXPECT_EQ(DocCenterForm::GetDocCenterFormWin(), nullptr);
  EXPECT_FALSE(DocManController::IsDocCenterOpen());
}

TEST_F(DocCenterTest, ItsPlaceOnTheDesktopAndClosingThemAll) {
  HWND docs = Run("kxw:docman_activate_online");
  ShowWindow(docs, SW_MINIMIZE);
  sim::SaveDesktop();
  std::vector<sim::WindowRestoreInfo> kept = sim::WindowRestoreInfos();
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].commandType, 112);
  EXPECT_EQ(kept[0].name, "Docs");
  EXPECT_EQ(kept[0].command, "kxw:docman_activate_online");
  EXPECT_EQ(kept[0].formId, 100007);
  EXPECT_EQ(kept[0].title, "Doc Center (0)");
  EXPECT_TRUE(kept[0].iconic);
  sim::IconBarButton button;
  ASSERT_TRUE(sim::WindowIconBarCommand(docs, button));
  EXPECT_EQ(button.name, "Docs");
  EXPECT_EQ(button.command, "kxw:docman_activate_online");

  Run("kxw:doccenter");
  Run("kxw:doccenter");
  ASSERT_EQ(sim::Windows().size(), 3u);
  DocManController::CloseDocCenterForm();
  EXPECT_TRUE(sim::Windows().empty());
  EXPECT_FALSE(DocManController::IsDocCenterOpen());
  for (const auto& window : m_windows.Made()) EXPECT_TRUE(window->closed);
}

}  // namespace
}  // namespace kxtest
