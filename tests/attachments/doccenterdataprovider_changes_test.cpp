// Adding, saving, detaching and deleting documents through the document
// lists: the size gate, the messages of a batch, the host's rights, and the
// rows they leave.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/appcorelib.h"
#include "host/attacheddoclib.h"
#include "host/hostmainmodule.h"
#include "host/sim.h"
#include "paperdeck/attachmentrecord.h"
#include "paperdeck/doccenterdataprovider.h"
#include "paperdeck/docmancontroller.h"
#include "paperdeck/txnattachmentcontext.h"
#include "tests/support/localfiles.h"
#include "tests/support/onlinefixture.h"

namespace {

namespace fs = std::filesystem;
namespace sim = korvex::sim;
using vaultrix::Table;

// The host stores this id as a number: 8000002A without its high bit is 0x2A, so a row attached to
// it carries ident 42.
const char kTxnId[] = "8000002A-1000";
// Must agree with the number, date and name given to m_invoice below, because rows and messages
// are compared with this text.
const char kSummary[] = "Invoice 1001 for Acme on 07/04/2024";

class DocChangesTest : public kxtest::OnlineTest {
 protected:
  // A fatal failure inside the base SetUp returns from that function alone, hence the check before
  // going on. The requests of the sign-in are dropped last, so that a test counts just its own.
  void SetUp() override {
    OnlineTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_FALSE(SignIn().empty());
    m_file = m_companyDir.path() / "in" / "doc.pdf";
    kxtest::WriteFile(m_file, "document");
    Server().ClearRequests();
  }
  // The current context is a bare pointer to m_invoice, a member of this fixture, so it has to be
  // cleared before the fixture goes away.
  void TearDown() override {
    DocManController::SetCurrentContext(nullptr);
    sim::ClearPermissionDenials();
    OnlineTest::TearDown();
  }

  // A new online document of the file, of `size` bytes as the dialog says.
  std::unique_ptr<AttachmentRecord> NewDocument(std::int32_t size = 8) {
    auto record = std::make_unique<AttachmentRecord>();
    record->SetFileName(m_file.c_str());
    // The size is just what the record claims. The file on disk stays at 8 bytes, which lets the
    // size gate be tested without a file of 100 MB.
    record->SetFileSizeNumeric(size);
    return record;
  }

  // A document of the store attached to the invoice, and its row.
  std::unique_ptr<AttachmentRecord> StoredDocument(const char* name) {
    // The document goes straight into the store with the transaction id in field 15; the local row
    // is written separately below, under the invoice's context.
    const std::string rid = Server().AddRecord(kDemoDbid, Table::kDocuments, {{8, name}, {14, "1"}, {15, kTxnId}},
                                               vaultrix::StoredFile{name, "x"});
    auto record = std::make_unique<AttachmentRecord>();
    record->SetRecordID(rid.c_str());
    record->SetFileName(name);
    record->SetIsAttached(true);
    record->SetAttachedTo(kSummary);
    DocManController::SetCurrentContext(&m_invoice);
    // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that returns
    // a value.
    EXPECT_TRUE(DocCenterDataProvider::WriteAttachmentRecordToDB(record.get(), true).Succeeded());
    // The context is null on return, even if the caller had set one. A test that needs it must set
    // it after its last StoredDocument call.
    DocManController::SetCurrentContext(nullptr);
    return record;
  }

  // Counts upload attempts, refused ones included. rfind with position 0 matches at the start of
  // the path alone, and the comparison adds 0 or 1.
  std::size_t Uploads() {
    std::size_t n = 0;
    for (const vaultrix::ReceivedRequest& r : Server().Requests()) n += r.path.rfind("/file/", 0) == 0;
    return n;
  }

  TxnAttachmentContext m_invoice{kTxnId, 1, "1001", DateType32::FromYMD(2024, 7, 4), "80000003-9", 0, "Acme"};
  fs::path m_file;
};

TEST_F(DocChangesTest, ADocumentOfExactly100MBGoesOneByteMoreIsRefused) {
  DocManController::SetCurrentContext(&m_invoice);
  // 100 * 1024 * 1024 is 104857600, the last size let through; one byte more is refused.
  std::unique_ptr<AttachmentRecord> largest = NewDocument(104857600);
  std::unique_ptr<AttachmentRecord> larger = NewDocument(104857601);
  // The oversized record comes first, so an upload of the second proves that the refusal did not
  // end the batch.
  std::vector<AttachmentRecord*> batch{larger.get(), largest.get()};
  Driver().ExpectMessage(2242);
  // 2242 belongs to the refused record, 2246 to the batch as a whole. One failed record is enough
  // to make the result a failure, though the other was stored.
  Driver().ExpectMessage(2246);
  EXPECT_TRUE(DocCenterDataProvider::UpdateOnlineDocuments(batch, DocManUtil::kAttach).Failed());
  EXPECT_EQ(Driver().MessageNumbers(), (std::vector<int>{2242, 2246}));
  EXPECT_EQ(Uploads(), 1u) << "the batch goes on after the refused one";
  EXPECT_TRUE(larger->GetRecordID().IsEmpty());
  EXPECT_FALSE(largest->GetRecordID().IsEmpty());
}

TEST_F(DocChangesTest, AttachingOnlineWritesTheRowOnce) {
  DocManController::SetCurrentContext(&m_invoice);
  std::unique_ptr<AttachmentRecord> record = NewDocument();
  DocCenterDataProvider::AddDocumentWithAttachment(record.get(), 0);
  std::vector<DBAttachedDocStruct> rows = sim::ListAttachedDocs();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].kind, 5);
  EXPECT_EQ(rows[0].type, 1);
  // 42 is 0x2A, from the first part of kTxnId.
  EXPECT_EQ(rows[0].ident, 42);
  EXPECT_FALSE(rows[0].locallyAttached);
  // The row holds the store's record id as a number and the record holds it as text, so the two
  // are compared as text.
  EXPECT_EQ(std::to_string(rows[0].recordID), record->GetRecordID().c_str());
  EXPECT_STREQ(rows[0].attachedTo.c_str(), kSummary);
  EXPECT_STREQ(rows[0].fileName.c_str(), "doc.pdf");
  EXPECT_STREQ(rows[0].kxUserName.c_str(), sim::CurrentUserName().c_str()) << "an empty host user is the current one";
  EXPECT_EQ(std::to_string(rows[0].attachedDocID), record->GetAttachedDocID().c_str());
  EXPECT_EQ(Server().FileBytes(kDemoDbid, record->GetRecordID().c_str()), "document");
  // Adding a document online leaves a sync pending, so that the lists fetch the store's view of it
  // later.
  EXPECT_TRUE(DocCenterDataProvider::s_syncOnlineDocs);

  // Saved again, the record replaces its row.
  EXPECT_TRUE(DocCenterDataProvider::WriteAttachmentRecordToDB(record.get(), true).Succeeded());
  EXPECT_EQ(sim::ListAttachedDocs().size(), 1u);

  // Detached into the Inbox without its context: kind 6, type 1 for a local
  // document.
  record->SetIsLocallyAttached(1);
  // m_invoice is still the current context here; it is the false argument that keeps it out of the
  // row, turning kind 5 into 6 and ident 42 into 0.
  EXPECT_TRUE(DocCenterDataProvider::WriteAttachmentRecordToDB(record.get(), false).Succeeded());
  rows = sim::ListAttachedDocs();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].kind, 6);
  EXPECT_EQ(rows[0].type, 1);
  EXPECT_EQ(rows[0].ident, 0);
  EXPECT_STREQ(rows[0].attachedTo.c_str(), kSummary) << "the attached-to text is left";
}

// Adding a local document also shortens the record's full path to the bare file name, so a caller
// that needs the path afterwards must build it again. Nothing is uploaded.
TEST_F(DocChangesTest, ALocalDocumentWithoutANameIsNamedAfterItsFile) {
  DocManController::SetCurrentContext(&m_invoice);
  AttachmentRecord record;
  record.SetFileName(m_file.c_str());
  record.SetIsLocallyAttached(1);
  DocCenterDataProvider::AddDocumentWithAttachment(&record, 0);
  EXPECT_STREQ(record.GetName().c_str(), "doc.pdf");
  EXPECT_STREQ(record.GetFileName().c_str(), "doc.pdf");
  ASSERT_EQ(sim::ListAttachedDocs().size(), 1u);
  EXPECT_TRUE(sim::ListAttachedDocs()[0].locallyAttached);
  EXPECT_EQ(Uploads(), 0u);
}

TEST_F(DocChangesTest, TheMessagesOfABatch) {
  // Attaching without a current context stops at the first record.
  {
    std::unique_ptr<AttachmentRecord> a = NewDocument();
    std::unique_ptr<AttachmentRecord> b = NewDocument();
    std::vector<AttachmentRecord*> batch{a.get(), b.get()};
    // Two records, yet a single 2246 and no request: without a context the batch gives up before
    // it contacts the store.
    Driver().ExpectMessage(2246);
    EXPECT_TRUE(DocCenterDataProvider::UpdateOnlineDocuments(batch, DocManUtil::kAttach).Failed());
    EXPECT_EQ(Server().Requests().size(), 0u);
    Driver().VerifyAllUsed();
  }
  // Three Inbox documents the store refuses: 2244 once.
  {
    // The batch holds borrowed pointers; this vector owns the records and must outlive the call.
    std::vector<std::unique_ptr<AttachmentRecord>> owned;
    std::vector<AttachmentRecord*> batch;
    for (int i = 0; i < 3; ++i) {
      owned.push_back(NewDocument());
      owned.back()->SetEntityKind(6);
      batch.push_back(owned.back().get());
    }
    vaultrix::Fault refused = vaultrix::Fault::ServiceError("", vaultrix::errc::kAccessDenied);
    // Uploads are picked out by their path. With three uses the fault covers one attempt for each
    // document, and the three uploads counted below show that a refusal does not stop the batch.
    refused.path_prefix = "/file/";
    refused.times = 3;
    Server().AddFault(refused);
    Driver().ExpectMessage(2244);
    Driver().ExpectMessage(2246);
    EXPECT_TRUE(DocCenterDataProvider::UpdateOnlineDocuments(batch, DocManUtil::kSaveIntoInbox).Failed());
    EXPECT_EQ(Uploads(), 3u);
    Driver().VerifyAllUsed();
  }
  // Three attached documents the store refuses to detach: 2274 each, with
  // the document and its object.
  {
    std::unique_ptr<AttachmentRecord> a = StoredDocument("a.pdf");
    std::unique_ptr<AttachmentRecord> b = StoredDocument("b.pdf");
    std::unique_ptr<AttachmentRecord> c = StoredDocument("c.pdf");
    std::vector<AttachmentRecord*> batch{a.get(), b.get(), c.get()};
    vaultrix::Fault refused = vaultrix::Fault::ServiceError("API_EditRecord", vaultrix::errc::kAccessDenied);
    refused.times = 3;
    Server().AddFault(refused);
    Util::TString format;
    // The full texts are expected, not just the number 2274, so that a message naming the wrong
    // document fails the test. They are queued in the order of the batch.
    format.LoadStringA(GetKXWinInstance(), 2003, 2274);
    for (const char* name : {"a.pdf", "b.pdf", "c.pdf"}) {
      Util::TString text;
      text.FormatPositional(format, name, kSummary);
      Driver().ExpectMessageText(text.c_str());
    }
    Driver().ExpectMessage(2246);
    // Set here and not earlier, because StoredDocument has cleared the context three times by now.
    DocManController::SetCurrentContext(&m_invoice);
    EXPECT_TRUE(DocCenterDataProvider::UpdateOnlineDocuments(batch, DocManUtil::kUnattach).Failed());
    DocManController::SetCurrentContext(nullptr);
    Driver().VerifyAllUsed();
  }
  // A lost sign-in ends the batch: 2213, and no further record is sent.
  {
    // The detach attempts of the block above were API_EditRecord requests too and would spoil the
    // count of one at the end.
    Server().ClearRequests();
    std::unique_ptr<AttachmentRecord> a = StoredDocument("d.pdf");
    std::unique_ptr<AttachmentRecord> b = StoredDocument("e.pdf");
    std::vector<AttachmentRecord*> batch{a.get(), b.get()};
    Server().AddFault(vaultrix::Fault::ServiceError("API_EditRecord", vaultrix::errc::kInvalidTicket));
    Driver().ExpectMessage(2213);
    Driver().ExpectMessage(2246);
    DocManController::SetCurrentContext(&m_invoice);
    EXPECT_TRUE(DocCenterDataProvider::UpdateOnlineDocuments(batch, DocManUtil::kSaveWithContext).Failed());
    DocManController::SetCurrentContext(nullptr);
    EXPECT_EQ(Server().RequestsWithAction("API_EditRecord").size(), 1u);
  }
}

TEST_F(DocChangesTest, TheHostsRightToChangeGuardsOnlineDocumentsToo) {
  // Right 5 is the right to change. The feature is derived from type 1, the type m_invoice was
  // made with.
  sim::DenyFeaturePermission(TViewToFeature(1), 5);
  DocManController::SetCurrentContext(&m_invoice);
  std::unique_ptr<AttachmentRecord> a = NewDocument();
  std::unique_ptr<AttachmentRecord> b = NewDocument();
  std::vector<AttachmentRecord*> batch{a.get(), b.get()};
  // One 2281 for two records, and the right is tested before anything is sent: the store sees no
  // request.
  Driver().ExpectMessage(2281);
  Driver().ExpectMessage(2246);
  EXPECT_TRUE(DocCenterDataProvider::UpdateOnlineDocuments(batch, DocManUtil::kAttach).Failed());
  DocManController::SetCurrentContext(nullptr);
  EXPECT_TRUE(Server().Requests().empty());

  // The denial is lifted while the stored document is set up and then put back, so that the save
  // alone meets it.
  sim::ClearPermissionDenials();
  std::unique_ptr<AttachmentRecord> stored = StoredDocument("kept.pdf");
  sim::DenyFeaturePermission(TViewToFeature(1), 5);
  Server().ClearRequests();
  stored->SetTitle("changed");
  Driver().ExpectMessage(2281);
  // No context is current during this save, so the refusal depends on what the record itself says
  // it is attached to.
  DocCenterDataProvider::SaveDocument(stored.get());
  EXPECT_TRUE(Server().Requests().empty());
}

TEST_F(DocChangesTest, SavingADocumentWhoseObjectIsGoneIsAFailure) {
  std::unique_ptr<AttachmentRecord> stored = StoredDocument("orphan.pdf");
  stored->SetEntityIdent(999999);  // no such transaction
  Server().ClearRequests();
  Driver().ExpectMessage(2246);
  // Cleared first so that the last check means something: a failed save must not leave a sync
  // pending, as a successful add does.
  DocCenterDataProvider::s_syncOnlineDocs = false;
  DocCenterDataProvider::SaveDocument(stored.get());
  EXPECT_TRUE(Server().Requests().empty());
  EXPECT_FALSE(DocCenterDataProvider::s_syncOnlineDocs);
}

TEST_F(DocChangesTest, DetachingAndDeleting) {
  // A local document filed into the Inbox (its full path given, as the
  // windows give it), an online one unattached from its object.
  AttachmentRecord local;
  local.SetFileName(m_file.c_str());
  local.SetIsLocallyAttached(1);
  DocManController::SetCurrentContext(&m_invoice);
  DocCenterDataProvider::AddDocumentWithAttachment(&local, 0);
  std::unique_ptr<AttachmentRecord> online = StoredDocument("online.pdf");
  Util::TString folder;
  m_invoice.GetLocalStoragePath(folder);
  // The lists get heap copies, since DetachDocuments empties both of them. The test keeps its own
  // online record for the check of the store further down.
  auto* toInbox = new AttachmentRecord(local);
  // Adding the document cut its file name down to "doc.pdf", so the storage folder is put in front
  // again.
  toInbox->SetFileName(folder + local.GetFileName());
  std::vector<AttachmentRecord*> first{toInbox};
  std::vector<AttachmentRecord*> second{new AttachmentRecord(*online)};
  // StoredDocument cleared the context set above, so it has to be set a second time.
  DocManController::SetCurrentContext(&m_invoice);
  DocCenterDataProvider::DetachDocuments(first, second);
  DocManController::SetCurrentContext(nullptr);
  EXPECT_TRUE(first.empty());
  EXPECT_TRUE(second.empty());
  EXPECT_TRUE(fs::exists(fs::path(DocManUtil::GetInboxPath().c_str()) / "doc.pdf"));
  EXPECT_FALSE(fs::exists(fs::path(folder.c_str()) / "doc.pdf"));
  for (const DBAttachedDocStruct& row : sim::ListAttachedDocs()) {
    EXPECT_EQ(row.kind, 6) << row.fileName.c_str();
    // In the Inbox the type tells where a document lives: 1 for a local one, 2 for an online one.
    EXPECT_EQ(row.type, row.locallyAttached ? 1 : 2);
  }
  EXPECT_EQ(sim::ListAttachedDocs().size(), 2u);
  // Detaching removes the transaction id, field 15, from the store's record; the document itself
  // stays there.
  EXPECT_TRUE(Server().Record(kDemoDbid, Table::kDocuments, online->GetRecordID().c_str())->fields.count(15) == 0);

  // Deleting: the one the user may change goes, the other stays (2281 once).
  std::unique_ptr<AttachmentRecord> mine = StoredDocument("mine.pdf");
  mine->SetEntityKind(6);
  std::unique_ptr<AttachmentRecord> theirs = StoredDocument("theirs.pdf");
  // Kind 4 is guarded by feature 66, denied below, while kind 6 is not. Both kinds are changed on
  // the records alone and not written to their rows.
  theirs->SetEntityKind(4);
  sim::DenyFeaturePermission(66, 5);
  std::vector<AttachmentRecord*> doomed{mine.get(), theirs.get()};
  Driver().ExpectMessage(2281);
  // Unlike UpdateOnlineDocuments, a refused record does not make this call fail. It also leaves
  // the record objects to their owners, which the next lines still read.
  EXPECT_TRUE(DocCenterDataProvider::DeleteAttachmentRecords(doomed).Succeeded());
  EXPECT_FALSE(Server().Record(kDemoDbid, Table::kDocuments, mine->GetRecordID().c_str()).has_value());
  EXPECT_TRUE(Server().Record(kDemoDbid, Table::kDocuments, theirs->GetRecordID().c_str()).has_value());
}

// The return value tells a batch whether to stop, apart from whether a message was shown:
// 0x8004381F stops silently, 0x80043820 shows 2242 and goes on, as in the size test above.
TEST_F(DocChangesTest, KnownFailuresAndWhetherTheCallerStops) {
  struct Case {
    std::uint32_t result;
    int message;  // 0: none
    bool stops;
  } cases[] = {{0x80043807u, 2209, true},  {0x80043808u, 2213, true},  {0x8004381Fu, 0, true},
               {0x80043820u, 2242, false}, {0x8004382Cu, 2271, false}, {0x8004382Du, 2272, false},
               {0x80004005u, 0, false}};
  for (const Case& c : cases) {
    if (c.message != 0) Driver().ExpectMessage(c.message);
    EXPECT_EQ(DocCenterDataProvider::HandleAndShowAppropriateErrors(static_cast<HRESULT>(c.result)), c.stops)
        << std::hex << c.result;
    // Checked in each round, so that a missing message is blamed on its own code and not on a
    // later one.
    Driver().VerifyAllUsed();
  }
}

}  // namespace
