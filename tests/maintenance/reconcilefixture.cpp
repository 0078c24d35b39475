/*
 * Prepares a company file and its online store for reconciliation tests, and reads both back
 * afterwards. After the setup has switched online documents on and signed in, a test attaches
 * documents to objects, forces their flags and later compares flags, online fields and local
 * files. An object is named by a kind and a record number, which one switch turns into the context
 * the module works on. Expected closing messages are built from the host's own string table, so
 * they follow its wording.
 */
#include "tests/maintenance/reconcilefixture.h"

#include "host/elementcorelib.h"
#include "host/hostmainmodule.h"
#include "host/hosttxnlib.h"
#include "host/prefslib.h"
#include "host/txncorelib.h"
#include "online/docmanutil.h"
#include "paperdeck/attachmentrecord.h"
#include "paperdeck/companyattachmentcontext.h"
#include "paperdeck/contextaccountinfo.h"
#include "paperdeck/contextcompanyinfo.h"
#include "paperdeck/contextiteminfo.h"
#include "paperdeck/contextnameinfo.h"
#include "paperdeck/doccenterdataprovider.h"
#include "paperdeck/docmancontroller.h"
#include "paperdeck/docmanstatusmgr.h"
#include "paperdeck/edlistattachmentcontext.h"
#include "paperdeck/txnattachmentcontext.h"
#include "tests/support/localfiles.h"

namespace kxtest {

namespace sim = korvex::sim;

namespace {

constexpr FeatureType kFromRecNum = 1;

std::string HostString(short table, short entry) {
  Util::TString text;
  text.LoadStringA(GetKXWinInstance(), table, entry);
  return text.c_str();
}

}  // namespace

void ReconcileTest::SetUp() {
  OnlineTest::SetUp();
  // A fatal assertion in the base setup returns only from that function, so without this check the
  // steps below would run on a half-made fixture.
  if (HasFatalFailure()) return;
  DocManStatusMgr::SetDocManActivatedState(true);
  ASSERT_TRUE(DocManController::SetOnlineUsage().Succeeded());
  m_ticket = SignIn();
  ASSERT_FALSE(m_ticket.empty());
}

// The company ignores `recnum`. A value outside the enumeration gives null, which Attach would
// dereference unchecked.
std::unique_ptr<AttachmentContext> ReconcileTest::Context(Kind kind, std::int32_t recnum) {
  switch (kind) {
    case kName:
      return std::make_unique<EdListAttachmentContext>(new ContextNameInfo(CName(recnum, kFromRecNum)));
    case kItem:
      return std::make_unique<EdListAttachmentContext>(new ContextItemInfo(CItem(recnum, kFromRecNum)));
    case kAccount:
      return std::make_unique<EdListAttachmentContext>(new ContextAccountInfo(CAccnt(recnum, kFromRecNum)));
    case kTxn: {
      CTransaction transaction(recnum);
      return std::make_unique<TxnAttachmentContext>(transaction);
    }
    case kCompany:
      return std::make_unique<CompanyAttachmentContext>(new ContextCompanyInfo(PrefGetPrefHandle()));
  }
  return nullptr;
}

std::string ReconcileTest::Attach(Kind kind, std::int32_t recnum, const std::string& name, bool online) {
  std::unique_ptr<AttachmentContext> context = Context(kind, recnum);
  // The counter gives each file its own folder and content, so two objects can hold documents of
  // the same name: the first file is "1/w9.pdf" with the text "w9.pdf 1".
  const std::filesystem::path file = m_files.path() / std::to_string(++m_attached) / name;
  WriteFile(file, name + " " + std::to_string(m_attached));
  if (!online) return AttachLocally(*context, file).string();
  AttachmentRecord record;
  record.SetFileName(file.c_str());
  record.SetFileSizeNumeric(static_cast<std::int32_t>(std::filesystem::file_size(file)));
  record.SetIsLocallyAttached(0);
  // The controller is handed a bare pointer to a context this function owns, so it is reset before
  // the context is destroyed on return.
  DocManController::SetCurrentContext(context.get());
  DocCenterDataProvider::AddDocumentWithAttachment(&record, 0);
  DocManController::SetCurrentContext(nullptr);
  EXPECT_FALSE(record.GetRecordID().IsEmpty()) << name;
  return record.GetRecordID().c_str();
}

// A failed assertion here returns only to the caller, which continues unless it checks for the
// failure.
void ReconcileTest::SetFlag(Kind kind, std::int32_t recnum, bool hasAttachments) {
  switch (kind) {
    case kName:
      ASSERT_TRUE(CName(recnum, kFromRecNum).LockAndChangeAttachmentStatus(hasAttachments).Succeeded());
      return;
    case kItem:
      ASSERT_TRUE(CItem(recnum, kFromRecNum).LockAndChangeAttachmentStatus(hasAttachments).Succeeded());
      return;
    case kAccount:
      ASSERT_TRUE(CAccnt(recnum, kFromRecNum).LockAndChangeAttachmentStatus(hasAttachments).Succeeded());
      return;
    case kTxn:
      // The master type needs the view type besides the record number, so it is looked up in the
      // list. A number not listed changes nothing and fails no assertion.
      for (const sim::TransactionEntry& t : sim::ListTransactions()) {
        if (t.recnum != recnum) continue;
        ASSERT_EQ(MasterType(recnum, kFromRecNum, t.viewType, 0).SetAndPersistHasAttachmentsFlag(hasAttachments), S_OK);
      }
      return;
    case kCompany:
      ASSERT_TRUE(CompanyAttachmentContext::SetHasAttachmentsStateInPrefs(hasAttachments ? 1 : 0).Succeeded());
      return;
  }
}

// An object that is gone reads as false, just like one whose flag is off.
bool ReconcileTest::Flag(Kind kind, std::int32_t recnum) {
  auto inList = [recnum](const std::vector<sim::ListEntry>& entries) {
    for (const sim::ListEntry& e : entries)
      if (e.recnum == recnum) return e.hasAttachments;
    return false;
  };
  switch (kind) {
    case kName:
      return inList(sim::ListNames());
    case kItem:
      return inList(sim::ListItems());
    case kAccount:
      return inList(sim::ListAccounts());
    case kTxn:
      for (const sim::TransactionEntry& t : sim::ListTransactions())
        if (t.recnum == recnum) return t.hasAttachments;
      return false;
    case kCompany: {
      unsigned char exists = 0;
      CompanyAttachmentContext::GetHasAttachmentsStateFromPrefs(exists);
      return exists != 0;
    }
  }
  return false;
}

std::string ReconcileTest::CountsText(int cleared, int set, int orphaned, int updated, int reattached) {
  std::string text = HostString(5100, 122);
  const int counts[] = {cleared, set, orphaned, updated, reattached};
  for (int i = 0; i < 5; ++i) {
    // Entries 126 to 130 are the plural pieces and 131 to 135 the singular ones, in the order of
    // the counts. With one flag set and two orphans, `set` takes 127 + 5 = 132 and `orphaned`
    // takes 128; zero takes the plural.
    const short piece = static_cast<short>(126 + i + (counts[i] == 1 ? 5 : 0));
    const std::string part = std::to_string(counts[i]) + " " + HostString(5100, piece);
    // Each pass fills the first placeholder still left, so the counts must stand in the template's
    // order. A template with fewer than five makes `replace` throw.
    text.replace(text.find("%d %s"), 5, part);
  }
  return text;
}

std::string ReconcileTest::NothingToDoText() {
  return HostString(5100, 136);
}

// Keeps the order of the host's list and may return fewer than `count`.
std::vector<std::int32_t> ReconcileTest::Vendors(std::size_t count) {
  std::vector<std::int32_t> vendors;
  for (const sim::ListEntry& n : sim::ListNames())
    if (n.type == KxEnumerations::kNameVendor && n.parentRecnum == 0 && vendors.size() < count)
      vendors.push_back(n.recnum);
  return vendors;
}

// A record that does not exist gives an empty map, not a failure.
vaultrix::FieldMap ReconcileTest::Fields(const std::string& rid) {
  auto record = Server().Record(kDemoDbid, vaultrix::Table::kDocuments, rid);
  return record ? record->fields : vaultrix::FieldMap();
}

std::filesystem::path ReconcileTest::Root() const {
  return std::filesystem::path(DocManUtil::GetLocalStorageRoot().c_str());
}

}  // namespace kxtest
