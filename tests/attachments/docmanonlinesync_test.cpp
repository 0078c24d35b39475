// The online sync of the attached-document table: the query each operation
// sends, and the merge of the store's records into a fixture table.
#include "attachments/docmanonlinesync.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/attacheddoclib.h"
#include "host/sim.h"
#include "online/docmanuploader.h"
#include "paperdeck/attachmentrecord.h"
#include "paperdeck/doccenterdataprovider.h"
#include "paperdeck/docmancontroller.h"
#include "paperdeck/txnattachmentcontext.h"
#include "tests/support/onlinefixture.h"

namespace {

namespace sim = korvex::sim;
using vaultrix::Table;

const char kToken[] = "sync-token";

class OnlineSyncTest : public kxtest::OnlineTest {
 protected:
  void SetUp() override {
    OnlineTest::SetUp();
    if (HasFatalFailure()) return;
    SetDebugIni("DocManAppToken", kToken);
    m_ticket = SignIn();
    ASSERT_FALSE(m_ticket.empty());
    Server().ClearRequests();
  }

  // Runs one sync as the document lists do; the query it sent.
  bool RunSync(bool force, DocManUtil::SyncOperation operation) {
    DocManUploader uploader(DocManUploader::kSendData);
    DocManOnlineSync sync(&uploader, operation);
    return sync.Sync(force, operation);
  }

  std::string LastQuery() {
    std::vector<vaultrix::ReceivedRequest> queries = Server().RequestsWithAction("API_DoQuery");
    return queries.empty() ? std::string() : queries.back().body;
  }

  // An online row of the table.
  std::int32_t AddRow(std::int32_t recordId, const char* updateId, const char* title, std::int64_t modified = 0) {
    DBAttachedDocStruct row;
    row.kind = 6;
    row.type = 2;
    row.locallyAttached = false;
    row.recordID = recordId;
    row.updateID = updateId;
    row.title = title;
    row.fileName = title;
    if (modified != 0) row.timeModified = modified;
    EXPECT_TRUE(DBAttachedDoc::SetAttachedDocRecord(row).Succeeded());
    return row.attachedDocID;
  }

  // The table's rows by online record id (local rows under 0).
  std::map<std::int32_t, DBAttachedDocStruct> RowsByRecord() {
    std::map<std::int32_t, DBAttachedDocStruct> rows;
    for (const DBAttachedDocStruct& row : sim::ListAttachedDocs()) rows.emplace(row.recordID, row);
    return rows;
  }

  std::string Head() const {
    return "<vrxapi>\r\n  <encoding>UTF-8</encoding>\r\n  <ticket>" + m_ticket + "</ticket>\r\n  <apptoken>" + kToken +
           "</apptoken>\r\n";
  }
  static constexpr const char* kTail =
      "  <clist>3.6.8.9.10.11.39.1.2.38.14.15.18.19.21.28.26.23.24</clist>\r\n"
      "  <slist>2</slist>\r\n"
      "  <options>sortorder-D</options>\r\n"
      "  <fmt>structured</fmt>\r\n"
      "  <verbose>1</verbose>\r\n"
      "</vrxapi>\r\n";

  std::string m_ticket;
};

TEST_F(OnlineSyncTest, TheQueryOfEachOperation) {
  // The Doc Center without an online row asks for every record.
  EXPECT_TRUE(RunSync(false, DocManUtil::kSyncDocCenter));
  EXPECT_EQ(LastQuery(), Head() + kTail);

  // With the newest online row at 1,000,000 seconds: those modified after
  // 13 hours before it, in milliseconds; a time near 0 never wraps.
  const std::int32_t row = AddRow(90, "1", "old.pdf", 1000000);
  EXPECT_TRUE(RunSync(false, DocManUtil::kSyncDocCenter));
  EXPECT_EQ(LastQuery(), Head() + "  <query>{'2'.GT.'953200000'}</query>\r\n" + kTail);
  EXPECT_TRUE(RunSync(true, DocManUtil::kSyncDocCenter));
  EXPECT_EQ(LastQuery(), Head() + kTail) << "a forced sync asks for every record";
  DBAttachedDocStruct early;
  early.attachedDocID = row;
  ASSERT_TRUE(DBAttachedDoc::GetAttachedDocRecord(early).Succeeded());
  early.timeModified = 1000;
  ASSERT_TRUE(DBAttachedDoc::SetAttachedDocRecord(early).Succeeded());
  EXPECT_TRUE(RunSync(false, DocManUtil::kSyncDocCenter));
  EXPECT_NE(LastQuery().find("<query>{'2'.GT.'0000'}</query>"), std::string::npos) << LastQuery();

  // The mini Doc Center asks for the Inbox by name.
  EXPECT_TRUE(RunSync(false, DocManUtil::kSyncMiniDocCenter));
  EXPECT_EQ(LastQuery(), Head() + "  <qname>Inbox</qname>\r\n" + kTail);

  // The attach dialog asks for the current context's records; without one
  // nothing is sent.
  Server().ClearRequests();
  EXPECT_FALSE(RunSync(false, DocManUtil::kSyncAttachDialog));
  EXPECT_TRUE(Server().Requests().empty());
  TxnAttachmentContext context("8000002A-1000", 1, "1001", DateType32::FromYMD(2024, 7, 4), "80000003-9", 0, "Acme");
  DocManController::SetCurrentContext(&context);
  EXPECT_TRUE(RunSync(false, DocManUtil::kSyncAttachDialog));
  DocManController::SetCurrentContext(nullptr);
  EXPECT_EQ(LastQuery(), Head() + "  <query>{'15'.EX.'8000002A-1000'}</query>\r\n" + kTail);

  // Without a ticket nothing is sent, and the sign-in form is not shown.
  DocManUtil::ClearSignInState();
  Server().ClearRequests();
  EXPECT_FALSE(RunSync(true, DocManUtil::kSyncDocCenter));
  EXPECT_TRUE(Server().Requests().empty());
}

TEST_F(OnlineSyncTest, TheMergeInsertsNewUpdatesNewerSkipsEqualAndDeletesOnlyWhenForced) {
  const std::string txn =
      Server().AddRecord(kDemoDbid, Table::kDocuments, {{8, "Bill"}, {14, "2"}, {15, "8000002A-1000"}},
                         vaultrix::StoredFile{"bill.pdf", "bill"});
  const std::string company = Server().AddRecord(kDemoDbid, Table::kDocuments, {{8, "Policy"}, {23, "1"}, {26, "x"}},
                                                 vaultrix::StoredFile{"policy.pdf", "policy"});
  const std::string inbox =
      Server().AddRecord(kDemoDbid, Table::kDocuments, {{8, "Scan"}}, vaultrix::StoredFile{"scan.pdf", "scan"});
  const std::string same = Server().AddRecord(kDemoDbid, Table::kDocuments, {{8, "Same"}});
  const vaultrix::StoredRecord sameRecord = *Server().Record(kDemoDbid, Table::kDocuments, same);

  // The table knows the company record by an older update id ("99" orders
  // before the store's as a number, after it as a text), the last record by
  // its own, and a record the store no longer holds; and one local row.
  AddRow(std::stoi(company), "99", "stale title");
  AddRow(std::stoi(same), sameRecord.update_id.c_str(), "kept title");
  const std::int32_t gone = AddRow(4242, "1", "gone.pdf");
  DBAttachedDocStruct local;
  local.kind = 4;
  local.fileName = "local.pdf";
  ASSERT_TRUE(DBAttachedDoc::SetAttachedDocRecord(local).Succeeded());

  ASSERT_TRUE(RunSync(false, DocManUtil::kSyncDocCenter));
  std::map<std::int32_t, DBAttachedDocStruct> rows = RowsByRecord();
  ASSERT_EQ(rows.size(), 6u);
  const DBAttachedDocStruct& bill = rows[std::stoi(txn)];
  EXPECT_EQ(bill.kind, 5);
  EXPECT_EQ(bill.type, 2);
  EXPECT_EQ(bill.ident, 42);
  EXPECT_FALSE(bill.locallyAttached);
  EXPECT_STREQ(bill.fileName.c_str(), "bill.pdf");
  EXPECT_STREQ(bill.name.c_str(), "bill.pdf");
  EXPECT_EQ(bill.size, 4);
  EXPECT_STREQ(rows[std::stoi(company)].title.c_str(), "Policy") << "updated: the store's update id is newer";
  EXPECT_EQ(rows[std::stoi(company)].kind, 4);
  EXPECT_EQ(rows[std::stoi(company)].type, -1);
  EXPECT_EQ(rows[std::stoi(inbox)].kind, 6);
  EXPECT_EQ(rows[std::stoi(inbox)].type, 2);
  EXPECT_STREQ(rows[std::stoi(same)].title.c_str(), "kept title") << "an equal update id is not rewritten";
  EXPECT_TRUE(rows.count(4242)) << "an unforced sync deletes nothing";
  EXPECT_STREQ(rows[0].fileName.c_str(), "local.pdf");
  EXPECT_EQ(DocCenterDataProvider::s_NumOfOnlineDocs, 4);
  EXPECT_EQ(DocCenterDataProvider::s_fileLinksMap.at(txn), Server().DownloadUrl(kDemoDbid, txn));

  // Forced, but for the attach dialog or the Inbox: still nothing deleted.
  ASSERT_TRUE(RunSync(true, DocManUtil::kSyncMiniDocCenter));
  EXPECT_TRUE(RowsByRecord().count(4242));
  // A forced Doc Center sync deletes the row whose record is gone, and only
  // that one.
  ASSERT_TRUE(RunSync(true, DocManUtil::kSyncDocCenter));
  rows = RowsByRecord();
  EXPECT_EQ(rows.size(), 5u);
  EXPECT_FALSE(rows.count(4242));
  DBAttachedDocStruct deleted;
  deleted.attachedDocID = gone;
  EXPECT_TRUE(DBAttachedDoc::GetAttachedDocRecord(deleted).Failed());
  EXPECT_TRUE(rows.count(0)) << "local rows are never touched";
}

TEST_F(OnlineSyncTest, AReplyWithoutRecordsLeavesTheTableAndTheLinks) {
  AddRow(7, "1", "seven.pdf");
  DocCenterDataProvider::AddToFileLinksMap("7", "https://example.invalid/seven");
  DocCenterDataProvider::SetNumOfOnlineDocs(12);
  EXPECT_TRUE(RunSync(true, DocManUtil::kSyncMiniDocCenter));
  EXPECT_EQ(sim::ListAttachedDocs().size(), 1u);
  EXPECT_EQ(DocCenterDataProvider::s_fileLinksMap.size(), 1u);
  EXPECT_EQ(DocCenterDataProvider::s_NumOfOnlineDocs, 0);
}

TEST_F(OnlineSyncTest, ATableThatCannotBeReadIsNotMergedAndTheSyncStaysPending) {
  Server().AddRecord(kDemoDbid, Table::kDocuments, {{8, "One"}}, vaultrix::StoredFile{"one.pdf", "1"});
  ASSERT_TRUE(DocManController::SetOnlineUsage().Succeeded());
  DocCenterDataProvider::s_syncOnlineDocs = true;
  // The Inbox's sync reads the table once, for the merge.
  sim::FailNthCall(sim::Fault::kQuery, 1);
  DocCenterDataProvider::GetMiniDocCenterDocs(0);
  EXPECT_TRUE(sim::ListAttachedDocs().empty()) << "no row is added as though the table were empty";
  EXPECT_TRUE(DocCenterDataProvider::s_syncOnlineDocs);
  std::vector<AttachmentRecord*> listed = DocCenterDataProvider::GetMiniDocCenterDocs(0);
  EXPECT_EQ(sim::ListAttachedDocs().size(), 1u) << "the next fetch syncs";
  EXPECT_EQ(listed.size(), 1u);
  EXPECT_FALSE(DocCenterDataProvider::s_syncOnlineDocs);
}

TEST_F(OnlineSyncTest, ARecordTheReplyHoldsTwiceIsMergedOnce) {
  AddRow(5, "1", "old title");
  std::vector<AttachmentRecord*> records;
  for (const char* title : {"first", "second"}) {
    for (const char* rid : {"5", "6"}) {
      auto* record = new AttachmentRecord;
      record->SetRecordID(rid);
      record->SetUpdateID("2");
      record->SetTitle(title);
      records.push_back(record);
    }
  }
  DocManUploader uploader(DocManUploader::kSendData);
  DocManOnlineSync sync(&uploader, DocManUtil::kSyncDocCenter);
  EXPECT_TRUE(sync.MergeOnlineRecords(records, {}, false));
  std::map<std::int32_t, DBAttachedDocStruct> rows = RowsByRecord();
  ASSERT_EQ(sim::ListAttachedDocs().size(), 2u);
  EXPECT_STREQ(rows[5].title.c_str(), "first");
  EXPECT_STREQ(rows[6].title.c_str(), "first");
  EXPECT_EQ(rows[6].kind, -1) << "a record without an object keeps the new row's kind";
  for (AttachmentRecord* record : records) delete record;
}

TEST(OnlineSyncUpdateIds, NumbersCompareAsNumbersAndTextsAsTexts) {
  struct Case {
    const char* online;
    const char* stored;
    bool newer;
  } cases[] = {
      {"1000", "999", true}, {"999", "1000", false}, {"17", "17", false}, {"b", "A", true},
      {"abc", "ABC", false}, {"10", "9x", false},    {"", "1", false},    {"2", "", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DocManOnlineSync::IsNewerUpdateId(c.online, c.stored), c.newer) << c.online << " / " << c.stored;
  }
}

}  // namespace
