// The attach dialog and the mini Doc Center as the host opens them: the
// context and title for each kind of object, the values the bridge
// library's window is started with, what the dialog leaves in the caller's
// flag (not during a migration) and in the controller, and closing them
// from elsewhere.
#include "paperdeck/attachdialogform.h"

#include <gtest/gtest.h>

#include <memory>

#include "host/docprefslib.h"
#include "host/elementcorelib.h"
#include "host/hosttxnlib.h"
#include "host/prefslib.h"
#include "host/sim.h"
#include "paperdeck/attachmentcontext.h"
#include "paperdeck/attachmentrecord.h"
#include "paperdeck/companyattachmentcontext.h"
#include "paperdeck/contextaccountinfo.h"
#include "paperdeck/contextcompanyinfo.h"
#include "paperdeck/contextiteminfo.h"
#include "paperdeck/contextnameinfo.h"
#include "paperdeck/doccenterdataprovider.h"
#include "paperdeck/docmancontroller.h"
#include "paperdeck/edlistattachmentcontext.h"
#include "paperdeck/minidoccenterform.h"
#include "paperdeck/txnattachmentcontext.h"
#include "tests/support/companyfixture.h"
#include "tests/support/localfiles.h"
#include "tests/support/scripteddriver.h"
#include "tests/support/scriptedwindows.h"

namespace kxtest {
namespace {

namespace sim = korvex::sim;

constexpr int kAttachDialog = 100010;
constexpr int kMiniDocCenter = 100011;
// Goes with a record number into the CName, CItem and CAccnt constructors below. CTransaction
// takes the record number alone.
constexpr FeatureType kFromRecNum = 1;

// Fixture with an open company file and a started module. The driver runs a scripted lambda while
// a form is open, and the scripted windows record how each window was launched and set the state
// it reports on closing.
class AttachDialogTest : public CompanyFileTest {
 protected:
  void SetUp() override {
    CompanyFileTest::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so it is checked here
    // before the module is started.
    if (HasFatalFailure()) return;
    ASSERT_NE(StartModule(), nullptr);
  }

  // Gives the record number of the first entry not marked deleted, or 0 when the list is empty or
  // holds only deleted ones.
  static std::int32_t First(const std::vector<sim::ListEntry>& entries) {
    for (const sim::ListEntry& e : entries) {
      if (!e.deleted) return e.recnum;
    }
    return 0;
  }

  ScriptedUiDriver m_driver;
  ScriptedWindows m_windows;
};

// What the dialog shows for an object, and what it leaves behind.
TEST_F(AttachDialogTest, EachKindOfObject) {
  const std::int32_t txn = sim::ListTransactions()[0].recnum;
  const std::int32_t name = First(sim::ListNames());
  const std::int32_t item = First(sim::ListItems());
  const std::int32_t account = First(sim::ListAccounts());
  // One row of the table. display opens the dialog and expected builds a second, separate context
  // for the same object, so title and ident are compared with values the dialog did not supply.
  // kind is read only when there is a context.
  struct Case {
    const char* what;
    std::function<void(unsigned char&)> display;
    std::function<AttachmentContext*()> expected;  // null: no context
    short kind;
  };
  const Case cases[] = {
      {"transaction",
       [&](unsigned char& flag) {
         // The transaction is a local passed by address. It outlives the dialog, because Display
         // returns only after the window has closed.
         CTransaction t(txn);
         AttachDialogForm::Display(&t, flag);
       },
       [&]() -> AttachmentContext* { return new TxnAttachmentContext(CTransaction(txn)); }, 5},
      {"name",
       [&](unsigned char& flag) {
         // The cast picks the ContextEdListInfo overload. The null rows at the end of the table
         // are cast as well, since a bare nullptr would not say which pointer overload is meant.
         AttachDialogForm::Display(static_cast<ContextEdListInfo*>(new ContextNameInfo(CName(name, kFromRecNum))),
                                   flag);
       },
       [&]() -> AttachmentContext* {
         return new EdListAttachmentContext(new ContextNameInfo(CName(name, kFromRecNum)));
       },
       1},
      {"item",
       [&](unsigned char& flag) {
         AttachDialogForm::Display(static_cast<ContextEdListInfo*>(new ContextItemInfo(CItem(item, kFromRecNum))),
                                   flag);
       },
       [&]() -> AttachmentContext* {
         return new EdListAttachmentContext(new ContextItemInfo(CItem(item, kFromRecNum)));
       },
       3},
      {"account",
       [&](unsigned char& flag) {
         AttachDialogForm::Display(
             static_cast<ContextEdListInfo*>(new ContextAccountInfo(CAccnt(account, kFromRecNum))), flag);
       },
       [&]() -> AttachmentContext* {
         return new EdListAttachmentContext(new ContextAccountInfo(CAccnt(account, kFromRecNum)));
       },
       2},
      {"company",
       [&](unsigned char& flag) { AttachDialogForm::Display(new ContextCompanyInfo(PrefGetPrefHandle()), flag); },
       [&]() -> AttachmentContext* {
         return new CompanyAttachmentContext(new ContextCompanyInfo(PrefGetPrefHandle()));
       },
       4},
      {"no transaction",
       [&](unsigned char& flag) { AttachDialogForm::Display(static_cast<CTransaction*>(nullptr), flag); }, nullptr, 0},
      {"no company",
       [&](unsigned char& flag) { AttachDialogForm::Display(static_cast<ContextCompanyInfo*>(nullptr), flag); },
       nullptr, 0},
      {"no list entry",
       [&](unsigned char& flag) { AttachDialogForm::Display(static_cast<ContextEdListInfo*>(nullptr), flag); }, nullptr,
       0},
  };
  // Eight rows with three closing states each make 24 dialogs, so each round also shows that the
  // one before left nothing behind.
  const AttachmentsExistType states[] = {kSomeAttachments, kNoAttachments, kAttachmentsNotDetermined};
  for (const Case& c : cases) {
    for (AttachmentsExistType state : states) {
      SCOPED_TRACE(std::string(c.what) + ", leaving " + std::to_string(state));
      // A row given nullptr holds an empty std::function, which tests false; expected then stays
      // null and the title is expected to be empty.
      std::unique_ptr<AttachmentContext> expected(c.expected ? c.expected() : nullptr);
      const std::string title =
          expected ? "Attachments - " + std::string(expected->GetSummaryText().c_str()) : std::string();
      // Has to be set before Display, which opens the window and sees it closed in a single call.
      m_windows.SetAttachDialogClosingState(state);
      // The lambda runs inside Display, so it must be registered first. It can capture by
      // reference because it is used up within the same round.
      m_driver.ExpectForm(kAttachDialog, [&](sim::FormView& form) {
        EXPECT_TRUE(form.IsModal());
        EXPECT_EQ(form.Snapshot().title, title);
        AttachmentContext* current = DocManController::GetCurrentContext();
        if (expected) {
          ASSERT_NE(current, nullptr);
          EXPECT_EQ(current->GetContextInfoForDB().kind, c.kind);
          EXPECT_EQ(current->GetContextInfoForDB().ident, expected->GetContextInfoForDB().ident);
        } else {
          EXPECT_EQ(current, nullptr);
        }
        ASSERT_NE(AttachDialogForm::openHFormWin, nullptr);
        // The newest window is last in the list, so the handle the dialog publishes must be the
        // one just opened.
        EXPECT_EQ(FormWinGetWindow(AttachDialogForm::openHFormWin), sim::Windows().back().handle);
        EXPECT_TRUE(form.CloseWindow());
      });
      // 7 is neither of the values the dialog writes, so a 0 or 1 afterwards proves that it set
      // the flag.
      unsigned char flag = 7;
      c.display(flag);
      // Without this, a Display that opened no window would skip the checks in the lambda
      // unnoticed.
      m_driver.VerifyAllUsed();

      // Only kSomeAttachments gives 1; kNoAttachments and kAttachmentsNotDetermined both give 0.
      EXPECT_EQ(flag, state == kSomeAttachments ? 1 : 0);
      EXPECT_EQ(DocManController::GetAttachmentsExistClosingState(), kAttachmentsNotDetermined);
      EXPECT_EQ(DocManController::GetCurrentContext(), nullptr);
      EXPECT_EQ(AttachDialogForm::openHFormWin, nullptr);
      EXPECT_TRUE(sim::Windows().empty());
      // Made() grows with each round and keeps its records after the windows close, so the last
      // one belongs to this round.
      const ScriptedWindows::Window& window = *m_windows.Made().back();
      EXPECT_EQ(window.launch.library, "FeaturesBridgeLib");
      EXPECT_EQ(window.launch.entry, "LaunchAttachDialog");
      EXPECT_EQ(window.launch.formId, kAttachDialog);
      EXPECT_EQ(window.launch.title, title);
      EXPECT_EQ(window.launch.width, 1000);
      EXPECT_EQ(window.launch.height, 400);
      EXPECT_EQ(window.launch.flag, 1);
      EXPECT_TRUE(window.launch.modal);
      EXPECT_TRUE(window.closed);
      // A vector with one element, 0: the list was read exactly once and had no documents.
      EXPECT_EQ(window.counts, std::vector<std::size_t>{0}) << "the list is read as the window loads";
    }
  }
}

// A document added in the dialog goes to the dialog's object.
TEST_F(AttachDialogTest, WhatTheDialogAttachesGoesToItsObject) {
  const sim::TransactionEntry txn = sim::ListTransactions()[0];
  const std::filesystem::path file = m_companyDir.path() / "receipt.pdf";
  WriteFile(file, "receipt");
  m_windows.SetAttachDialogClosingState(kSomeAttachments);
  m_driver.ExpectForm(kAttachDialog, [&](sim::FormView& form) {
    AttachmentRecord record;
    record.SetFileName(file.c_str());
    record.SetIsLocallyAttached(1);
    // The call names no target object. The document reaches the transaction through the context
    // that is current while the dialog is open.
    DocCenterDataProvider::AddDocumentWithAttachment(&record, 0);
    EXPECT_EQ(DocCenterDataProvider::GetAttachDialogDocs(0).size(), 1u);
    form.CloseWindow();
  });
  unsigned char flag = 0;
  CTransaction transaction(txn.recnum);
  AttachDialogForm::Display(&transaction, flag);
  // The 1 follows from the closing state set above; the stored row below is what shows where the
  // document went.
  EXPECT_EQ(flag, 1);
  std::vector<DBAttachedDocStruct> rows = sim::ListAttachedDocs();
  ASSERT_EQ(rows.size(), 1u);
  // The same kind as in the transaction row of the first test.
  EXPECT_EQ(rows[0].kind, 5);
  EXPECT_EQ(rows[0].ident, txn.recnum);
}

// During a migration to local storage the caller's flag is left alone; the
// closing state is reset all the same.
TEST_F(AttachDialogTest, ClosedDuringAMigration) {
  const std::int32_t txn = sim::ListTransactions()[0].recnum;
  // Set once for all four dialogs: the last round still gets 1 from it, although the controller's
  // own state is reset after each.
  m_windows.SetAttachDialogClosingState(kSomeAttachments);
  // The first three count as a migration in progress. "Finished" is the contrast, showing that the
  // same closing state does reach the flag otherwise.
  for (const char* state : {"Start", "Paused", "Error", "Finished"}) {
    SCOPED_TRACE(state);
    ASSERT_TRUE(DBPreferences::SetCompanyDBPreference("KADMigrationState", state).Succeeded());
    m_driver.ExpectForm(kAttachDialog, [](sim::FormView& form) { form.CloseWindow(); });
    unsigned char flag = 7;
    CTransaction transaction(txn);
    AttachDialogForm::Display(&transaction, flag);
    // With "Paused" the flag stays 7; with "Finished" it becomes 1.
    EXPECT_EQ(flag, std::string(state) == "Finished" ? 1 : 7);
    EXPECT_EQ(DocManController::GetAttachmentsExistClosingState(), kAttachmentsNotDetermined);
  }
}

// The controller closes either window from elsewhere while it is open; the
// mini Doc Center is started with its own values.
TEST_F(AttachDialogTest, ClosedFromElsewhereAndTheMiniDocCenter) {
  m_driver.ExpectForm(kAttachDialog, [](sim::FormView& form) {
    // Called while Display is still waiting on the modal window, which must be gone by the time
    // the call returns.
    DocManController::CloseAttachDialog();
    EXPECT_FALSE(form.IsOpen());
  });
  // Starts at 1 so that the 0 below can only come from the dialog. No closing state is scripted in
  // this test.
  unsigned char flag = 1;
  AttachDialogForm::Display(new ContextCompanyInfo(PrefGetPrefHandle()), flag);
  EXPECT_EQ(flag, 0) << "the window reported nothing";

  m_driver.ExpectForm(kMiniDocCenter, [](sim::FormView& form) {
    EXPECT_TRUE(form.IsModal());
    EXPECT_EQ(form.Snapshot().title, "Select Doc Center Documents");
    EXPECT_NE(MiniDocCenterForm::openHFormWin, nullptr);
    DocManController::CloseMiniDocCenter();
    EXPECT_FALSE(form.IsOpen());
  });
  MiniDocCenterForm::Display();
  EXPECT_EQ(MiniDocCenterForm::openHFormWin, nullptr);
  // The attach dialog's window was made first, so the last record is the mini Doc Center's.
  const ScriptedWindows::Window& window = *m_windows.Made().back();
  EXPECT_EQ(window.launch.entry, "LaunchMiniDocCenter");
  EXPECT_EQ(window.launch.formId, kMiniDocCenter);
  EXPECT_EQ(window.launch.title, "Select Doc Center Documents");
  EXPECT_EQ(window.launch.width, 1000);
  EXPECT_EQ(window.launch.height, 400);
  EXPECT_EQ(window.launch.flag, 1);
  EXPECT_TRUE(window.launch.modal);
  EXPECT_TRUE(sim::Windows().empty());
}

}  // namespace
}  // namespace kxtest
