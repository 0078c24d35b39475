// The document lists of the three windows: when they sync with the store
// (the storage choice, the sign-in, the sync limit), which rows each lists,
// and the view filter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/appcorelib.h"
#include "host/attacheddoclib.h"
#include "host/docprefslib.h"
#include "host/sim.h"
#include "paperdeck/attachmentrecord.h"
#include "paperdeck/doccenterdataprovider.h"
#include "paperdeck/docmancontroller.h"
#include "paperdeck/txnattachmentcontext.h"
#include "tests/support/onlinefixture.h"

namespace {

namespace sim = korvex::sim;
using vaultrix::Table;

const char kTxnId[] = "8000002A-1000";

class DocListsTest : public kxtest::OnlineTest {
 protected:
  // Chooses online storage but signs nobody in. The tests that need a ticket call SignIn
  // themselves, and the others rely on its absence.
  void SetUp() override {
    OnlineTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(DocManController::SetOnlineUsage().Succeeded());
  }
  void TearDown() override {
    DocManController::SetCurrentContext(nullptr);
    sim::ClearPermissionDenials();
    OnlineTest::TearDown();
  }

  // A sync sends one query however many documents it brings, so this counts the syncs.
  std::size_t Queries() { return Server().RequestsWithAction("API_DoQuery").size(); }

  // Adds to the store alone, with no local rows: the documents can turn up in a list only after a
  // sync.
  void AddTxnRecords(int count) {
    for (int i = 0; i < count; ++i)
      Server().AddRecord(kDemoDbid, Table::kDocuments, {{8, "t"}, {14, "1"}, {15, kTxnId}});
  }

  // Writes a local row without touching the store. Both names are set alike because Names reads
  // the name, not the file name.
  static DBAttachedDocStruct Row(short kind, short type, std::int32_t ident, bool local, const char* name) {
    DBAttachedDocStruct row;
    row.kind = kind;
    row.type = type;
    row.ident = ident;
    row.locallyAttached = local;
    row.fileName = name;
    row.name = name;
    EXPECT_TRUE(DBAttachedDoc::SetAttachedDocRecord(row).Succeeded());
    return row;
  }

  static std::vector<std::string> Names(const std::vector<AttachmentRecord*>& records) {
    std::vector<std::string> names;
    for (const AttachmentRecord* r : records) names.push_back(r->GetName().c_str());
    return names;
  }

  TxnAttachmentContext m_invoice{kTxnId, 1, "1001", DateType32::FromYMD(2024, 7, 4), "80000003-9", 0, "Acme"};
};

TEST_F(DocListsTest, WithinTheSyncLimitEveryOpeningSyncsAboveItOnlyAPendingOne) {
  ASSERT_FALSE(SignIn().empty());
  AddTxnRecords(1000);
  DocManController::SetCurrentContext(&m_invoice);
  EXPECT_EQ(DocCenterDataProvider::GetAttachDialogDocs(0).size(), 1000u);
  EXPECT_EQ(DocCenterDataProvider::GetAttachDialogDocs(0).size(), 1000u);
  EXPECT_EQ(Queries(), 2u) << "1000 documents are not above the limit";
  EXPECT_EQ(DocCenterDataProvider::GetCurrentAttachDialogDocListSize(), 1000);

  AddTxnRecords(1);
  // This call still syncs, because the count known before it is 1000, which is not above the
  // limit. It brings in 1001, and that holds back the calls after it.
  EXPECT_EQ(DocCenterDataProvider::GetAttachDialogDocs(0).size(), 1001u);
  EXPECT_EQ(Queries(), 3u);
  DocCenterDataProvider::GetAttachDialogDocs(0);
  DocCenterDataProvider::GetAttachDialogDocs(1);
  EXPECT_EQ(Queries(), 3u) << "above the limit, forced or not, only a pending sync runs";
  // A pending sync overrides the limit, so changes made by the user are fetched even with 1001
  // documents.
  DocCenterDataProvider::s_syncOnlineDocs = true;
  DocCenterDataProvider::GetAttachDialogDocs(0);
  EXPECT_EQ(Queries(), 4u);
}

TEST_F(DocListsTest, TheDataIniSetsTheSyncLimit) {
  ASSERT_FALSE(SignIn().empty());
  for (int i = 0; i < 3; ++i) Server().AddRecord(kDemoDbid, Table::kDocuments, {{8, "inbox"}});
  // Must be set before the first list call, which reads the limit and keeps it. That call syncs
  // and finds 3 documents; 3 is above 2, so the second one does not.
  SetDataIni("MISC", "DOCMANSYNCLIMIT", "2");
  DocCenterDataProvider::GetMiniDocCenterDocs(0);
  EXPECT_EQ(DocCenterDataProvider::s_NumOfOnlineDocs, 3);
  DocCenterDataProvider::GetMiniDocCenterDocs(0);
  EXPECT_EQ(Queries(), 1u);
  EXPECT_EQ(DocCenterDataProvider::s_synclimit, 2);

  // 0 stands for a limit not read yet: read again at every call, any count
  // above 0 exceeds it.
  SetDataIni("MISC", "DOCMANSYNCLIMIT", "0");
  // The limit of 2 read earlier would otherwise stay in force and the new setting would go unread.
  // With 0 the known count of 3 is above the limit, so no query is added.
  DocCenterDataProvider::s_synclimit = 0;
  DocCenterDataProvider::GetMiniDocCenterDocs(0);
  EXPECT_EQ(DocCenterDataProvider::s_synclimit, 0);
  EXPECT_EQ(Queries(), 1u);

  // -1 and the company file's closing give back the default of 1000.
  SetDataIni("MISC", "DOCMANSYNCLIMIT", "-1");
  DocCenterDataProvider::CleanupDataOnCompanyFileClose();
  EXPECT_TRUE(DocCenterDataProvider::IsCompanyFileClosing());
  // With the count back at 0, the next call is within the limit and syncs, which makes the second
  // query.
  EXPECT_EQ(DocCenterDataProvider::s_NumOfOnlineDocs, 0);
  DocCenterDataProvider::GetMiniDocCenterDocs(0);
  EXPECT_EQ(DocCenterDataProvider::s_synclimit, 1000);
  EXPECT_FALSE(DocCenterDataProvider::IsCompanyFileClosing()) << "cleared by the next sync attempt";
  EXPECT_EQ(Queries(), 2u);
}

TEST_F(DocListsTest, TheDocCenterListsWhatCanBeReached) {
  Row(4, -1, 0, true, "local.pdf");
  Row(6, 2, 0, false, "online.pdf");
  // Kept online, nobody signed in: only the local document.
  EXPECT_EQ(Names(DocCenterDataProvider::GetAllDocs(0)), std::vector<std::string>{"local.pdf"});
  // The flag survives the failed attempt, so the first listing after a sign-in makes up for it.
  EXPECT_TRUE(DocCenterDataProvider::s_syncOnlineDocs) << "a sync without a ticket stays pending";
  EXPECT_EQ(Queries(), 0u);

  ASSERT_FALSE(SignIn().empty());
  EXPECT_TRUE(DocCenterDataProvider::ShouldWeRefreshDocCenter());
  const std::string rid =
      Server().AddRecord(kDemoDbid, Table::kDocuments, {{8, "fresh"}}, vaultrix::StoredFile{"fresh.pdf", "fresh"});
  std::vector<AttachmentRecord*> all = DocCenterDataProvider::GetAllDocs(0);
  // The rows already there come first and the synced document last. "online.pdf" is listed now
  // that somebody is signed in, though the store has no such record.
  EXPECT_EQ(Names(all), (std::vector<std::string>{"local.pdf", "online.pdf", "fresh.pdf"}));
  EXPECT_EQ(Queries(), 1u);
  EXPECT_FALSE(DocCenterDataProvider::ShouldWeRefreshDocCenter());
  // The online record's link is its download address, URI-encoded.
  EXPECT_STREQ(all[2]->GetLink().path.c_str(),
               Util::EncodeURIComponent(Server().DownloadUrl(kDemoDbid, rid).c_str(), 0).c_str());
  EXPECT_STREQ(all[2]->GetLink().fileName.c_str(), "fresh.pdf");
  EXPECT_STREQ(all[2]->GetFileSize().c_str(), "5 bytes");

  // Documents kept locally: no sync at all, every row listed.
  ASSERT_TRUE(DBPreferences::SetCompanyDBPreference("KADRecommendationChoice", "SwitchToLocal").Succeeded());
  DocCenterDataProvider::s_syncOnlineDocs = true;
  // Forced and with a sync pending, the call still sends no query. The flag is left as it was, and
  // the online rows are listed from the database.
  EXPECT_EQ(DocCenterDataProvider::GetAllDocs(1).size(), 3u);
  EXPECT_EQ(Queries(), 1u);
  EXPECT_TRUE(DocCenterDataProvider::s_syncOnlineDocs);
}

TEST_F(DocListsTest, EachWindowListsItsOwnRows) {
  ASSERT_TRUE(DBPreferences::SetCompanyDBPreference("KADRecommendationChoice", "").Succeeded());
  // The first two rows share ident 42, the invoice's, and differ in type alone: 1 matches
  // m_invoice, 2 does not.
  Row(5, 1, 42, true, "invoice.pdf");
  Row(5, 2, 42, true, "other view.pdf");
  Row(6, 1, 0, true, "inbox.pdf");
  Row(4, -1, 0, true, "company.pdf");

  // Without a current context the attach dialog keeps what it had.
  EXPECT_TRUE(DocCenterDataProvider::GetAttachDialogDocs(0).empty());
  // The call clears the flag although it had no context to list for. That is why the flag is
  // raised by hand below, or the list would not be rebuilt for the new context.
  EXPECT_FALSE(DocCenterDataProvider::s_isAttachDialogDocListDirty);
  DocManController::SetCurrentContext(&m_invoice);
  DocCenterDataProvider::s_isAttachDialogDocListDirty = true;
  EXPECT_EQ(Names(DocCenterDataProvider::GetAttachDialogDocs(0)), std::vector<std::string>{"invoice.pdf"});
  // Checks are matched without their view type.
  TxnAttachmentContext check(kTxnId, 19, "9", DateType32::FromYMD(2024, 7, 4), "", 255, "");
  DocManController::SetCurrentContext(&check);
  DocCenterDataProvider::s_isAttachDialogDocListDirty = true;
  EXPECT_EQ(DocCenterDataProvider::GetAttachDialogDocs(0).size(), 2u);
  DocManController::SetCurrentContext(nullptr);
  EXPECT_EQ(Names(DocCenterDataProvider::GetMiniDocCenterDocs(0)), std::vector<std::string>{"inbox.pdf"});

  DocCenterDataProvider::CleanUpAttachDialogLists();
  EXPECT_EQ(DocCenterDataProvider::GetCurrentAttachDialogDocListSize(), 0);
  // Emptying the lists must also mark them dirty, or the next opening would take the empty list
  // for the current one.
  EXPECT_TRUE(DocCenterDataProvider::s_isAttachDialogDocListDirty);
  EXPECT_TRUE(DocCenterDataProvider::s_isMiniDocCenterDocListDirty);
}

TEST_F(DocListsTest, TheViewFilterKeepsWhatTheUserMayView) {
  ASSERT_TRUE(DBPreferences::SetCompanyDBPreference("KADRecommendationChoice", "").Succeeded());
  std::vector<sim::ListEntry> names = sim::ListNames();
  std::string error;
  // The names were listed before this deletion, so the record number of the deleted one can still
  // be given to a row.
  ASSERT_TRUE(sim::DeleteListElement(2, names[1].recnum, &error)) << error;
  Row(1, 0, names[0].recnum, true, "name.pdf");
  Row(1, 0, names[1].recnum, true, "deleted name.pdf");
  Row(4, -1, 0, true, "company.pdf");
  Row(5, 1, 42, true, "invoice.pdf");
  Row(6, 1, 0, true, "inbox.pdf");
  // The row of the deleted name is left out with no right denied: an object that is gone cannot be
  // viewed.
  EXPECT_EQ(Names(DocCenterDataProvider::GetAllDocs(1)),
            (std::vector<std::string>{"name.pdf", "company.pdf", "invoice.pdf", "inbox.pdf"}));

  // Right 2 is the right to view. The three denials hide the name's, the company's and the
  // invoice's document in turn; the Inbox document depends on none of them.
  sim::DenyListPermission(2, -1, 2);
  sim::DenyFeaturePermission(66, 2);
  sim::DenyFeaturePermission(TViewToFeature(1), 2);
  EXPECT_EQ(Names(DocCenterDataProvider::GetAllDocs(1)), std::vector<std::string>{"inbox.pdf"});
  // The right to change is another right.
  sim::ClearPermissionDenials();
  // The same feature 66 as above, but right 5 in place of 2, so the company document stays in the
  // list with the other three.
  sim::DenyFeaturePermission(66, 5);
  EXPECT_EQ(DocCenterDataProvider::GetAllDocs(1).size(), 4u);
}

}  // namespace
