// The online operations of contexts against the test server: finding,
// re-stamping, detaching and purging an object's records, carrying a
// changed identity to the records and rows, the reaction to a deleted
// object with the user's answer, and the permission answers.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/attacheddoclib.h"
#include "host/docprefslib.h"
#include "host/sim.h"
#include "online/docmanutil.h"
#include "paperdeck/attachmentrecord.h"
#include "paperdeck/companyattachmentcontext.h"
#include "paperdeck/contextcompanyinfo.h"
#include "paperdeck/contextnameinfo.h"
#include "paperdeck/edlistattachmentcontext.h"
#include "paperdeck/txnattachmentcontext.h"
#include "tests/support/localfiles.h"
#include "tests/support/onlinefixture.h"

namespace {

namespace fs = std::filesystem;
namespace sim = korvex::sim;
using vaultrix::Table;

// The codes have their top bit set and do not fit a signed 32-bit value, so they are written as
// unsigned and then cast.
constexpr HRESULT kNotSignedIn = static_cast<HRESULT>(0x80043808u);
constexpr HRESULT kNoOnlineRecord = static_cast<HRESULT>(0x80043810u);
constexpr HRESULT kQueryFailed = static_cast<HRESULT>(0x80043819u);
constexpr HRESULT kSignInCancelled = static_cast<HRESULT>(0x8004381Fu);
constexpr HRESULT kAccessDenied = static_cast<HRESULT>(0x80043821u);

// Records 42 and 43. Most tests give the second one a document too, or look for it, to show that
// work on the first leaves it alone.
const char* const kTxnId = "8000002A-1000";
const char* const kOtherTxnId = "8000002B-1000";
const char* const kNameId = "80000003-9";

// A transaction context whose protected online operations a test may call.
class TestTxnContext : public TxnAttachmentContext {
 public:
  using AttachmentContext::DeleteRecords;
  using AttachmentContext::FetchRecords;
  using AttachmentContext::UpdateRecords;
  using TxnAttachmentContext::TxnAttachmentContext;
};

// Opens up just the purge, which is protected in the base class; the using line for the
// constructors lets a test build it like the real context.
class TestListContext : public EdListAttachmentContext {
 public:
  using AttachmentContext::DeleteRecords;
  using EdListAttachmentContext::EdListAttachmentContext;
};

// For vectors filled by FetchRecords, whose records belong to the caller. Clearing afterwards lets
// the vector be used for another fetch without holding deleted pointers.
void DeleteAll(std::vector<AttachmentRecord*>& records) {
  for (AttachmentRecord* r : records) delete r;
  records.clear();
}

class ContextsOnlineTest : public kxtest::OnlineTest {
 protected:
  void SetUp() override {
    OnlineTest::SetUp();
    // A failed ASSERT in the base only returns from the base, so the failure has to be checked
    // before going on.
    if (HasFatalFailure()) return;
    // The setting is static and outlives a single test, so it is set again before each one.
    AttachmentContext::SetIsCloudUpdateEnabledByDefault(true);
  }

  DateType32 Day() const { return DateType32::FromYMD(2024, 7, 4); }
  // Id, date and name id are fixed. Two invoices from here can thus differ only in number and
  // name, which makes them the same transaction before and after an edit.
  TestTxnContext Invoice(const char* number = "1001", const char* name = "Acme") {
    return TestTxnContext(kTxnId, kTViewInvoice, number, Day(), kNameId, 0, name);
  }

  // A record of the demo store attached to the transaction kTxnId (or to
  // `txnId`), and its online row in the company file.
  std::string AddTxnRecord(const char* title, const char* txnId = kTxnId) {
    // Fields 17 and 34 are left out on purpose of the record: a test that finds a date or roles in
    // it later knows that a re-stamp wrote them.
    std::string rid = Server().AddRecord(
        kDemoDbid, Table::kDocuments, {{8, title}, {14, "1"}, {15, txnId}, {16, "1001"}, {19, kNameId}, {20, "Acme"}},
        vaultrix::StoredFile{std::string(title) + ".pdf", "bytes"});
    EXPECT_FALSE(rid.empty());
    std::uint32_t recnum = 0;
    // The row stores the record number and not the id text, so "8000002A-1000" has to be turned
    // into 42 first. With kind 5 and type 1 this is the key that an invoice context gives for
    // itself; a different key would keep the row from being found.
    DBAttachedDoc::ConvertListIdToRecnum(txnId, recnum);
    DBAttachedDocStruct row;
    row.kind = 5;
    row.type = 1;
    row.ident = static_cast<std::int32_t>(recnum);
    row.locallyAttached = false;
    // Ties the row to its record in the store, so both sides can be followed through a test.
    row.recordID = std::stoi(rid);
    row.fileName = (std::string(title) + ".pdf").c_str();
    row.title = title;
    row.attachedTo = "Invoice 1001 for Acme on 07/04/2024";
    // An EXPECT is needed here, as ASSERT can only be used in functions that return nothing.
    EXPECT_TRUE(DBAttachedDoc::SetAttachedDocRecord(row).Succeeded());
    return rid;
  }

  // A missing field and an empty one both read as "", which suits a check that a record was
  // detached. A deleted record reads as "(gone)", so it cannot pass for a detached one.
  std::string Field(const std::string& rid, int id) {
    std::optional<vaultrix::StoredRecord> record = Server().Record(kDemoDbid, Table::kDocuments, rid);
    if (!record) return "(gone)";
    auto it = record->fields.find(id);
    return it == record->fields.end() ? std::string() : it->second;
  }
};

TEST_F(ContextsOnlineTest, AChangedTransactionReStampsItsRecordsAndRows) {
  ASSERT_FALSE(SignIn().empty());
  const std::string a = AddTxnRecord("first");
  const std::string b = AddTxnRecord("second");
  const std::string other = AddTxnRecord("other", kOtherTxnId);
  // Drops what signing in has sent, so the counts below start from zero.
  Server().ClearRequests();

  TestTxnContext before = Invoice();
  TestTxnContext after = Invoice("1002", "Acme Corp");
  // Called on the new state, with the old one as the first argument. The third argument allows a
  // sign-in form to be shown, the fourth forces the update when nothing has changed.
  EXPECT_EQ(after.PersistChangesIfNeeded(before, false, true, false), S_OK);

  // The store: the two records carry the new number and name.
  for (const std::string& rid : {a, b}) {
    EXPECT_EQ(Field(rid, 16), "1002");
    EXPECT_EQ(Field(rid, 20), "Acme Corp");
    EXPECT_EQ(Field(rid, 34), "SAR");
    // The records had no date before. The batch carries July 4, 2024, and the store keeps it as
    // milliseconds since 1970.
    EXPECT_EQ(Field(rid, 17), "1720051200000");
  }
  EXPECT_EQ(Field(other, 16), "1001");
  std::vector<vaultrix::ReceivedRequest> queries = Server().RequestsWithAction("API_DoQuery");
  // One query finds the records by the transaction id alone and asks only for their record ids.
  // Number and name could not serve for the search, since they are what has changed.
  ASSERT_EQ(queries.size(), 1u);
  EXPECT_NE(queries[0].body.find("<query>{'15'.EX.'8000002A-1000'}</query>"), std::string::npos);
  EXPECT_NE(queries[0].body.find("<clist>3</clist>"), std::string::npos);
  std::vector<vaultrix::ReceivedRequest> batches = Server().RequestsWithAction("API_ImportFromCSV");
  // Both records travel in a single batch. Its columns are the roles, four transaction fields,
  // three name fields, and last the record id that says which record a row belongs to.
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_NE(batches[0].body.find("<clist>34.14.15.16.17.20.19.18.3</clist>"), std::string::npos);

  // The company file: the rows of the transaction take the new summary.
  std::vector<DBAttachedDocStruct> rows = sim::ListAttachedDocs();
  // The rows come in the order they were added, so the third is the other transaction's and keeps
  // its old text.
  EXPECT_STREQ(rows[0].attachedTo.c_str(), "Invoice 1002 for Acme Corp on 07/04/2024");
  EXPECT_STREQ(rows[1].attachedTo.c_str(), "Invoice 1002 for Acme Corp on 07/04/2024");
  EXPECT_STREQ(rows[2].attachedTo.c_str(), "Invoice 1001 for Acme on 07/04/2024");
}

TEST_F(ContextsOnlineTest, ForcedWithoutAChangeOnlyTheRecordsAreReStamped) {
  ASSERT_FALSE(SignIn().empty());
  const std::string a = AddTxnRecord("first");
  DBAttachedDocStruct row = sim::ListAttachedDocs()[0];
  // A text that no summary would produce, so any rewriting of the row would be noticed.
  row.attachedTo = "as it was";
  ASSERT_TRUE(DBAttachedDoc::SetAttachedDocRecord(row).Succeeded());
  // Wrong roles for an invoice, so the re-stamp shows itself by bringing back SAR.
  Server().EditRecord(kDemoDbid, Table::kDocuments, a, {{34, "PAP"}});

  TestTxnContext context = Invoice();
  // The context is compared with itself: there is no change to carry over, and without force not
  // even the query is sent.
  EXPECT_EQ(context.PersistChangesIfNeeded(context, false, true, false), S_OK);
  EXPECT_TRUE(Server().RequestsWithAction("API_DoQuery").empty()) << "unchanged and not forced";
  EXPECT_EQ(context.PersistChangesIfNeeded(context, false, true, true), S_OK);
  EXPECT_EQ(Field(a, 34), "SAR");
  EXPECT_STREQ(sim::ListAttachedDocs()[0].attachedTo.c_str(), "as it was");

  // Without an online record: 0x80043810 and no batch.
  TestTxnContext none(kOtherTxnId, kTViewInvoice, "9", Day(), "", 255, "");
  Server().ClearRequests();
  // The result shows that the old context's id is used for the search: the transaction passed in
  // has no records, while the one the call is made on still has one.
  EXPECT_EQ(context.PersistChangesIfNeeded(none, false, true, true), kNoOnlineRecord);
  EXPECT_TRUE(Server().RequestsWithAction("API_ImportFromCSV").empty());

  // While updates are off, the change is only noted.
  AttachmentContext::BeginBlockingCloudUpdates();
  // Blocked updates still return S_OK, so a caller cannot tell from the result that nothing was
  // sent; the static flag checked next records it. Begin and End must be paired, as the block
  // holds for all contexts.
  EXPECT_EQ(context.PersistChangesIfNeeded(context, false, true, true), S_OK);
  EXPECT_TRUE(AttachmentContext::s_isCloudUpdateNeeded);
  AttachmentContext::EndBlockingCloudUpdates();
  // The single query is the one from the search that found no record. The blocked call added none,
  // and ending the block did not send one by itself.
  EXPECT_EQ(Server().RequestsWithAction("API_DoQuery").size(), 1u);
}

TEST_F(ContextsOnlineTest, WithoutASignInNothingIsSent) {
  TestTxnContext context = Invoice();
  std::vector<AttachmentRecord*> records;
  EXPECT_EQ(context.FetchRecords(records, false, false), kNotSignedIn);
  EXPECT_EQ(context.DeleteRecords(false), kNotSignedIn);
  // Without leave to show a sign-in form the call gives up at once, even when forced.
  EXPECT_EQ(context.PersistChangesIfNeeded(context, false, false, true), kNotSignedIn);
  // Has to be registered before the call, because the form is answered while the call is running.
  Driver().ExpectFormClick(kSignInForm, 52);  // the user cancels the sign-in
  // A cancelled sign-in has a code of its own, so callers can tell it from never having asked.
  EXPECT_EQ(context.PersistChangesIfNeeded(context, false, true, true), kSignInCancelled);
  EXPECT_TRUE(Server().Requests().empty());
  EXPECT_TRUE(Driver().MessageNumbers().empty());
}

TEST_F(ContextsOnlineTest, FetchingUpdatingAndPurgingAnObjectsRecords) {
  ASSERT_FALSE(SignIn().empty());
  TestTxnContext context = Invoice();
  std::vector<AttachmentRecord*> records;
  // Finding nothing is not reported as S_OK with an empty list, but by a code of its own.
  EXPECT_EQ(context.FetchRecords(records, false, false), kNoOnlineRecord);
  EXPECT_TRUE(records.empty());

  const std::string a = AddTxnRecord("first");
  const std::string b = AddTxnRecord("second");
  AddTxnRecord("other", kOtherTxnId);
  EXPECT_EQ(context.FetchRecords(records, false, false), S_OK);
  // The other transaction's record is left out. This is an ASSERT because the next line reads the
  // first entry.
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(std::string(records[0]->GetRecordID().c_str()), a);

  // An empty batch is still sent, with no rows.
  std::vector<AttachmentRecord*> none;
  // Even without rows the request is complete: unattaching names columns 15 and 19, the
  // transaction and the name, then 3 for the record id.
  EXPECT_EQ(context.UpdateRecords(AttachmentContext::kUpdateStyleUnattach, none, false), S_OK);
  std::vector<vaultrix::ReceivedRequest> batches = Server().RequestsWithAction("API_ImportFromCSV");
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_NE(batches[0].body.find("<clist>15.19.3</clist>"), std::string::npos);
  EXPECT_NE(batches[0].body.find("<records_csv><![CDATA[\r\n]]></records_csv>"), std::string::npos);

  // Detaching the records in one batch.
  EXPECT_EQ(context.UpdateRecords(AttachmentContext::kUpdateStyleUnattach, records, false), S_OK);
  // The batch empties both id fields in both records; one field of each is looked at here.
  EXPECT_EQ(Field(a, 15), "");
  EXPECT_EQ(Field(b, 19), "");
  // The vector is filled again below, so its records have to be deleted first.
  DeleteAll(records);

  // Purging selects by the lookup clause: the other transaction's record
  // stays.
  TestTxnContext other(kOtherTxnId, kTViewInvoice, "9", Day(), "", 255, "");
  EXPECT_EQ(other.DeleteRecords(false), S_OK);
  // The two that remain are the records just detached. They no longer match any transaction, so
  // the purge passes them by.
  EXPECT_EQ(Server().Records(kDemoDbid, Table::kDocuments).size(), 2u);

  // A reply that cannot be read, and a transfer that fails.
  Server().AddFault(vaultrix::Fault::Shape("API_DoQuery", vaultrix::ReplyShape::kMalformed));
  // An unreadable reply must not look like an empty result: the code differs from the one for no
  // records, so a caller will not take the object for one without documents.
  EXPECT_EQ(context.FetchRecords(records, false, false), kQueryFailed);
  DeleteAll(records);
  Server().AddFault(vaultrix::Fault::Shape("API_PurgeRecords", vaultrix::ReplyShape::kCutConnection));
  // A broken transfer gives the general failure code, and the cause goes into the log.
  EXPECT_EQ(context.DeleteRecords(false), E_FAIL);
  EXPECT_NE(Log().find("Document Storage Purge Request error.  See kxwin.log for details."), std::string::npos);
}

TEST_F(ContextsOnlineTest, AListEntrysPurgeCanLeaveItsTransactionsDocuments) {
  ASSERT_FALSE(SignIn().empty());
  // This record has field 19 set to the same name, so a purge by name id alone would take it along
  // with the entry's own document.
  AddTxnRecord("invoice document");  // carries the name's fields too
  const std::string own =
      Server().AddRecord(kDemoDbid, Table::kDocuments, {{8, "w9"}, {18, "0"}, {19, kNameId}, {20, "Acme"}});
  auto* info = new ContextNameInfo;
  info->PopulateFromValues(kNameId, 0, "Acme");
  TestListContext name(info);
  EXPECT_EQ(name.DeleteRecords(false), S_OK);
  std::vector<vaultrix::StoredRecord> left = Server().Records(kDemoDbid, Table::kDocuments);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].fields.at(15), kTxnId);
  // The first clause does the sparing: it asks for an empty transaction id, and the invoice
  // document has one. Only the record with no field 15 is left to purge.
  EXPECT_NE(Server().RequestsWithAction("API_PurgeRecords")[0].body.find(
                "<query>{'15'.EX.''} AND {'19'.EX.'80000003-9'}</query>"),
            std::string::npos);

  // An id that is no ident never reaches a query.
  auto* bad = new ContextNameInfo;
  // The quote and brace in this id would end the quoted value and add a clause of their own, one
  // that reaches far more records than the name's.
  bad->PopulateFromValues("x'}OR{'3'.GT.'0", 0, "Acme");
  TestListContext injected(bad);
  Server().ClearRequests();
  // The id is turned down before a request is built, so the server sees nothing and the one
  // remaining record stays.
  EXPECT_EQ(injected.DeleteRecords(false), E_INVALIDARG);
  EXPECT_TRUE(Server().Requests().empty());
  EXPECT_EQ(Server().Records(kDemoDbid, Table::kDocuments).size(), 1u);
}

TEST_F(ContextsOnlineTest, KeepingADeletedTransactionsDocumentsFilesThemInTheInboxes) {
  ASSERT_FALSE(SignIn().empty());
  const std::string a = AddTxnRecord("first");
  const std::string b = AddTxnRecord("second");
  TestTxnContext context = Invoice();
  const fs::path source = m_dataDir.path() / "local.pdf";
  kxtest::WriteFile(source, "local");
  // A third document, kept as a file and not in the store, so both ways of storing go through the
  // same answer.
  const fs::path stored = kxtest::AttachLocally(context, source);
  ASSERT_FALSE(stored.empty());

  // The answer must be waiting before the call, since the question is asked in the middle of it.
  // Button 2 keeps the documents, button 1 deletes them.
  Driver().ExpectMessage(19201, 2);  // keep them
  EXPECT_EQ(context.ReflectKXDelete(true), S_OK);
  for (const std::string& rid : {a, b}) {
    // Keeping a document takes away its links to the transaction and the name; the title stays, so
    // it can still be recognized in the inbox.
    EXPECT_EQ(Field(rid, 15), "") << rid;
    EXPECT_EQ(Field(rid, 19), "") << rid;
    EXPECT_EQ(Field(rid, 8), rid == a ? "first" : "second");
  }
  std::vector<DBAttachedDocStruct> rows = sim::ListAttachedDocs();
  ASSERT_EQ(rows.size(), 3u);
  // Kind 6 marks a row filed in an inbox, with type 2 for the online inbox and type 1 for the
  // local one. The ident is 0 because no object is attached any more.
  EXPECT_EQ(rows[0].kind, 6);
  EXPECT_EQ(rows[0].type, 2);
  EXPECT_EQ(rows[0].ident, 0);
  EXPECT_EQ(rows[2].kind, 6);
  EXPECT_EQ(rows[2].type, 1);
  // The file itself moves along with its row: it is in the inbox folder and gone from where it was
  // stored.
  EXPECT_TRUE(fs::exists(fs::path(DocManUtil::GetInboxPath().c_str()) / "local.pdf"));
  EXPECT_FALSE(fs::exists(stored));

  const sim::ShownMessage& question = Driver().Messages()[0];
  ASSERT_EQ(question.texts.size(), 3u);
  // The question names the transaction by its summary text, the same one that rows store.
  EXPECT_EQ(question.texts[0],
            "Invoice 1001 for Acme on 07/04/2024 is being deleted, and documents are attached to it.");
}

TEST_F(ContextsOnlineTest, DeletingADeletedTransactionsDocumentsRemovesThemEverywhere) {
  ASSERT_FALSE(SignIn().empty());
  AddTxnRecord("first");
  const std::string other = AddTxnRecord("other", kOtherTxnId);
  TestTxnContext context = Invoice();
  const fs::path source = m_dataDir.path() / "local.pdf";
  kxtest::WriteFile(source, "local");
  const fs::path stored = kxtest::AttachLocally(context, source);

  Driver().ExpectMessage(19201, 1);  // delete them
  // Three things have to go together: the record in the store, the rows in the company file and
  // the local file. The other transaction's record and row are the proof that the selection was by
  // id.
  EXPECT_EQ(context.ReflectKXDelete(true), S_OK);
  std::vector<vaultrix::StoredRecord> left = Server().Records(kDemoDbid, Table::kDocuments);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].rid, other);
  ASSERT_EQ(sim::ListAttachedDocs().size(), 1u);
  EXPECT_EQ(sim::ListAttachedDocs()[0].recordID, std::stoi(other));
  EXPECT_FALSE(fs::exists(stored));
}

TEST_F(ContextsOnlineTest, TheFirstFailureAmongTheKeptDocumentsIsReported) {
  ASSERT_FALSE(SignIn().empty());
  const std::string a = AddTxnRecord("first");
  const std::string b = AddTxnRecord("second");
  const std::string c = AddTxnRecord("third");
  // The faults are used up one per edit in the order they were added, so the first record meets
  // error 3, the second error 70, and the third goes through.
  Server().AddFault(vaultrix::Fault::ServiceError("API_EditRecord", 3));        // access denied
  vaultrix::Fault later = vaultrix::Fault::ServiceError("API_EditRecord", 70);  // storage full
  Server().AddFault(later);
  TestTxnContext context = Invoice();
  Driver().ExpectMessage(19201, 2);
  Driver().ExpectMessageText(
      "The online store could not be reached. The documents could not be detached.\n\nThe documents of Invoice 1001 "
      "for Acme on 07/04/2024 were left as they are. To detach them, open your online store: "
      "kxks2://kxw:docman_online");
  // Two different errors occurred. The code returned belongs to the first one, access denied, and
  // is not overwritten by the later one or by the success at the end.
  EXPECT_EQ(context.ReflectKXDelete(true), kAccessDenied);
  // The others still went on: the third was detached.
  EXPECT_EQ(Field(a, 15), kTxnId);
  EXPECT_EQ(Field(b, 15), kTxnId);
  EXPECT_EQ(Field(c, 15), "");
  std::vector<DBAttachedDocStruct> rows = sim::ListAttachedDocs();
  // A row follows its record: where the edit failed the row stays with the transaction, and where
  // it succeeded the row moves to the inbox. Otherwise the company file would show a document as
  // detached that is still attached in the store.
  EXPECT_EQ(rows[0].kind, 5);
  EXPECT_EQ(rows[2].kind, 6);
}

TEST_F(ContextsOnlineTest, PermissionsFollowTheUsersRoles) {
  TestTxnContext txn = Invoice();
  auto* info = new ContextNameInfo;
  info->PopulateFromValues(kNameId, 1, "Acme Lumber");
  EdListAttachmentContext vendor(info);
  CompanyAttachmentContext company(new ContextCompanyInfo);
  // Nobody signed in: no rights.
  EXPECT_FALSE(txn.CurrentUserHasViewPermission());
  EXPECT_FALSE(vendor.CurrentUserHasModifyPermission());
  // Without an info there is no object whose roles could be compared, and the answer is no. The
  // same holds further down for a signed-in user.
  EXPECT_FALSE(EdListAttachmentContext(nullptr).CurrentUserHasViewPermission());

  ASSERT_FALSE(SignIn().empty());  // the demo user is an administrator
  EXPECT_TRUE(txn.CurrentUserHasViewPermission());
  EXPECT_TRUE(txn.CurrentUserHasModifyPermission());
  EXPECT_TRUE(vendor.CurrentUserHasModifyPermission());
  EXPECT_TRUE(company.CurrentUserHasViewPermission());
  EXPECT_FALSE(company.CurrentUserHasModifyPermission()) << "company documents carry no modify right";

  Server().SetUserRoles(kDemoUser, {"Time Tracking - View and Modify"});
  // The roles are kept in a static after they are first read. Without clearing it, the checks
  // would still answer for the administrator.
  DocManUtil::s_roles.clear();
  EXPECT_FALSE(txn.CurrentUserHasViewPermission()) << "an invoice is SAR";
  EXPECT_FALSE(EdListAttachmentContext(nullptr).CurrentUserHasViewPermission());

  // Roles that cannot be read answer no.
  DocManUtil::s_roles.clear();
  Server().AddFault(vaultrix::Fault::ServiceError("API_GetUserRole", 999));
  // Registered first, because the failed read shows its message during the permission check.
  Driver().ExpectMessageText("[host message 2265]");
  // An administrator could view company documents earlier in this test; with unreadable roles the
  // answer falls back to no and not to the last known one.
  EXPECT_FALSE(company.CurrentUserHasViewPermission());
}

TEST_F(ContextsOnlineTest, TheCompanysHasAttachmentsPreference) {
  // Starts at 1 so that the 0 expected below has to be written by the call.
  unsigned char exists = 1;
  Util::TString value;
  EXPECT_EQ(DBPreferences::GetCompanyDBPreference("DocManCompanyAttachmentsExist", value).GetCode(),
            Util::Status::kPrefNotFound);
  // Reading a preference that does not exist succeeds and gives 0. It also stores "false", so the
  // preference is found from then on, as the next lines show.
  EXPECT_TRUE(CompanyAttachmentContext::GetHasAttachmentsStateFromPrefs(exists).Succeeded());
  EXPECT_EQ(exists, 0);
  EXPECT_TRUE(DBPreferences::GetCompanyDBPreference("DocManCompanyAttachmentsExist", value).Succeeded());
  EXPECT_STREQ(value.c_str(), "false");
  EXPECT_TRUE(CompanyAttachmentContext::SetHasAttachmentsStateInPrefs(1).Succeeded());
  EXPECT_TRUE(CompanyAttachmentContext::GetHasAttachmentsStateFromPrefs(exists).Succeeded());
  EXPECT_EQ(exists, 1);
  // Written directly and not through the setter, to get a spelling into the preference that
  // differs only in its capital letter. The comparison is exact, so it reads as 0.
  ASSERT_TRUE(DBPreferences::SetCompanyDBPreference("DocManCompanyAttachmentsExist", "True").Succeeded());
  EXPECT_TRUE(CompanyAttachmentContext::GetHasAttachmentsStateFromPrefs(exists).Succeeded());
  EXPECT_EQ(exists, 0) << "only \"true\" itself";
}

}  // namespace
