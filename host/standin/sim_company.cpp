// The sim's company files and host users.
#include <cinttypes>
#include <memory>

#include "host/appcorelib.h"
#include "host/attacheddoclib.h"
#include "host/elementcorelib.h"
#include "host/hostlistslib.h"
#include "host/hosttypes.h"
#include "host/sim.h"
#include "host/standin/companyfile.h"
#include "host/standin/listchanges.h"
#include "host/txncorelib.h"

namespace korvex::sim {
namespace {

using standin::CompanyDb;
using standin::SqlStatement;

void SetError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

// Logs the text, hands it to the caller and returns false, so a bool function can end with "return
// Fail(...)". The error pointer may be null; the log entry is written either way.
bool Fail(std::string* error, const std::string& text) {
  KX_MESSAGE(Util::Ops::kLevelError, Util::Ops::kEventGeneral)("%s", text.c_str());
  SetError(error, text);
  return false;
}

// An empty string can mean that no company file is open, that the item is absent or that its value
// is empty.
std::string SysInfo(int item) {
  sqlite3* db = CompanyDb();
  if (db == nullptr) return {};
  SqlStatement stmt(db, "SELECT value FROM CF_SYSINFO WHERE item = ?1");
  stmt.BindInt(1, item);
  return stmt.Step() == SQLITE_ROW ? stmt.ColumnText(0) : std::string();
}

// Walks the record numbers from 1 to the list's count and skips those that cannot be read. The
// result can therefore be shorter than the count, and an entry's index does not give its recnum;
// use the field.
std::vector<ListEntry> ListOf(KxEnumerations::EdListTypeType list) {
  std::vector<ListEntry> entries;
  std::int32_t count = HostLists::GetFileCount(list);
  sqlite3* db = CompanyDb();
  for (std::int32_t recnum = 1; recnum <= count; ++recnum) {
    HostLists::ElementData data;
    if (HostLists::GetElement(list, recnum, data).Failed()) continue;
    ListEntry e;
    e.list = list;
    e.recnum = recnum;
    e.type = data.type;
    e.timeStamp = data.timeStamp;
    e.parentRecnum = data.parentRecnum;
    e.name = data.name.c_str();
    e.qualifiedName = data.qualifiedName.c_str();
    e.listIdent = data.listIdent.c_str();
    e.deleted = data.deleted;
    e.hasAttachments = data.hasAttachments;
    // ElementData is not used for the account number; it comes from a query of its own, one for
    // each account. Without a row the field keeps its initial value.
    if (list == KxEnumerations::kEdListAccount) {
      SqlStatement stmt(db, "SELECT account_number FROM Accounts WHERE recnum = ?1");
      stmt.BindInt(1, recnum);
      if (stmt.Step() == SQLITE_ROW) e.accountNumber = stmt.ColumnText(0);
    }
    entries.push_back(std::move(e));
  }
  return entries;
}

// For statements that return no rows: SQLITE_DONE alone is success, so even a returned row would
// be reported as a failure.
bool Run(SqlStatement& stmt, std::string* error, const char* what) {
  if (stmt.Step() == SQLITE_DONE) return true;
  return Fail(error, std::string(what) + " failed: " + stmt.Error());
}

}  // namespace

// ---- Company files -----------------------------------------------------------

bool CreateCompanyFile(const std::filesystem::path& path, const CompanyFileOptions& options, std::string* error) {
  // Without a given name the company is named after the file: "/data/Acme.db" gives "Acme".
  std::string name = options.companyName.empty() ? path.stem().string() : options.companyName;
  std::string why;
  sqlite3* db = standin::CreateCompanyDatabase(path, name, &why);
  if (db == nullptr) return Fail(error, "Creating the company file failed: " + why);
  // Without the demo option this is true at once and nothing is filled in. A failed fill also
  // skips the sample mark below.
  bool ok = !options.demo || standin::FillDemoCompany(db, options.seed, &why);
  if (ok && options.sample) {
    standin::SqlStatement sample(db, "INSERT INTO CF_SYSINFO (item, value) VALUES (?, '1')");
    sample.BindInt(1, standin::kSysInfoSampleFile);
    ok = sample.Step() == SQLITE_DONE;
    // The message belongs to the connection, so it is fetched before the close.
    if (!ok) why = sqlite3_errmsg(db);
  }
  // sqlite3_close refuses with SQLITE_BUSY while a statement on the connection is unfinalized, so
  // its result counts towards success.
  if (sqlite3_close(db) != SQLITE_OK) {
    ok = false;
    why = "the file could not be closed";
  }
  if (!ok) {
    // A half-made file is removed, so the path is free for another try. An error in removing it is
    // ignored, and the caller gets the original cause.
    std::error_code ec;
    std::filesystem::remove(path, ec);
    return Fail(error, "Creating the company file failed: " + why);
  }
  return true;
}

// The host tells its modules about the company file as it opens and closes
// it: about to close and closed for the file it leaves, opened for the new one.
bool OpenCompanyFile(const std::filesystem::path& path, std::string* error) {
  // Remembered now, because after a successful open CompanyDb() no longer tells whether there was
  // an earlier file.
  bool hadOne = CompanyDb() != nullptr;
  if (hadOne) CNotifyDataAboutToCloseSystem().NotifyAll();
  if (!standin::OpenCompanyFile(path, error)) return false;
  // By now the new file is open, so handlers of this notification cannot read the old one through
  // CompanyDb(). Work on the old file belongs in the about-to-close handler.
  if (hadOne) CNotifyDataSystemClosed().NotifyAll();
  CNotifyDataSystemInit().NotifyAll();
  return true;
}

// Does nothing when no file is open. Modules hear of the close twice: before it, while they can
// still use the database, and after it, when it is gone.
void CloseCompanyFile() {
  if (CompanyDb() == nullptr) return;
  // Copied before the close so that the log line can still name the file.
  std::string path = CompanyFilePath().string();
  CNotifyDataAboutToCloseSystem().NotifyAll();
  standin::CloseCompanyFile();
  KX_MESSAGE(Util::Ops::kLevelInfo, Util::Ops::kEventGeneral)("The company file %s is closed.", path.c_str());
  CNotifyDataSystemClosed().NotifyAll();
}

// Copies the open database to a new file with SQLite's backup interface, so the source stays open
// and in use. An existing target is refused, never overwritten, and a failed copy is removed.
bool BackupCompanyFile(const std::filesystem::path& to, std::string* error) {
  sqlite3* db = CompanyDb();
  if (db == nullptr) {
    if (error) *error = "no company file is open";
    return false;
  }
  std::error_code ec;
  if (std::filesystem::exists(to, ec)) {
    if (error) *error = to.string() + " exists already";
    return false;
  }
  // Sent before the copy begins, so what modules write to the company file in their handlers is
  // part of the backup.
  CNotifyFileBackup().NotifyAll();
  // A module may have closed the file in its handler.
  db = CompanyDb();
  if (db == nullptr) {
    if (error) *error = "the company file closed before it was backed up";
    return false;
  }
  sqlite3* copy = nullptr;
  // A failed open usually still yields a connection, which holds the error message and has to be
  // closed like any other. copy is null only when there was no memory for it.
  bool ok = sqlite3_open_v2(to.c_str(), &copy, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK;
  if (ok) {
    sqlite3_backup* backup = sqlite3_backup_init(copy, "main", db, "main");
    // A page count of -1 copies everything in one step. Anything but SQLITE_DONE, a locked
    // database included, fails the backup; there is no retry.
    ok = backup != nullptr && sqlite3_backup_step(backup, -1) == SQLITE_DONE;
    if (backup != nullptr) sqlite3_backup_finish(backup);
    // sqlite3_backup_finish leaves its outcome on the target connection, so errors of the copy are
    // looked for there.
    ok = ok && sqlite3_errcode(copy) == SQLITE_OK;
  }
  // Read before the close, which ends the life of the message. Closing a null connection is a
  // harmless no-op, so the next line needs no test.
  std::string why = copy != nullptr ? sqlite3_errmsg(copy) : "out of memory";
  sqlite3_close(copy);
  if (!ok) {
    std::filesystem::remove(to, ec);
    if (error) *error = "the backup could not be written: " + why;
    return false;
  }
  // Narrows the copy to reading and writing by its owner. A failure here goes into ec and does not
  // fail the backup.
  std::filesystem::permissions(to, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write, ec);
  KX_MESSAGE(Util::Ops::kLevelInfo, Util::Ops::kEventGeneral)("The company file is backed up to %s.", to.c_str());
  return true;
}

void CloseAllWindows() {
  CNotifyKXCloseAllWindows().NotifyAll();
}

bool IsCompanyFileOpen() {
  return CompanyDb() != nullptr;
}

std::filesystem::path CompanyFilePath() {
  return standin::CompanyFilePath();
}

std::string CompanyName() {
  return SysInfo(standin::kSysInfoCompanyName);
}

std::string CompanyGUID() {
  return SysInfo(standin::kSysInfoCompanyGUID);
}

std::vector<ListEntry> ListNames() {
  return ListOf(KxEnumerations::kEdListName);
}
std::vector<ListEntry> ListItems() {
  return ListOf(KxEnumerations::kEdListItem);
}
std::vector<ListEntry> ListAccounts() {
  return ListOf(KxEnumerations::kEdListAccount);
}

// A type without a case is still shown, by its number: 999 would give "View 999" if no constant
// had that value.
std::string TransactionViewName(std::int32_t viewType) {
  switch (viewType) {
    case kTViewInvoice:
      return "Invoice";
    case kTViewBill:
      return "Bill";
    case kTViewCreditMemo:
      return "Credit Memo";
    case kTViewSalesReceipt:
      return "Sales Receipt";
    case kTViewPayment:
      return "Payment";
    case kTViewDeposit:
      return "Deposit";
    case kTViewJournal:
      return "General Journal";
    case kTViewPaycheck:
      return "Paycheck";
    case kTViewBillPayment:
      return "Bill Payment";
    case kTViewEstimate:
      return "Estimate";
    case kTViewPurchaseOrder:
      return "Purchase Order";
    case kTViewCheck:
      return "Check";
    default:
      return "View " + std::to_string(viewType);
  }
}

// Gives one entry for each source row, in order of transaction id. The subquery counts the
// transaction's other rows, those with is_source_bool 0, which becomes lineCount; a transaction
// with one source row and three others has a lineCount of 3.
std::vector<TransactionEntry> ListTransactions() {
  std::vector<TransactionEntry> entries;
  sqlite3* db = CompanyDb();
  if (db == nullptr) return entries;
  SqlStatement stmt(db,
                    "SELECT s.transaction_id, s.transaction_view_type, s.transaction_date, s.doc_num, s.amount, "
                    "s.timestamp_tms, s.customer_id, s.vendor_id, s.other_id, s.employee_id, s.has_attachments_bool, "
                    "(SELECT COUNT(*) FROM Transactions t WHERE t.transaction_id = s.transaction_id "
                    "AND t.is_source_bool = 0) "
                    "FROM Transactions s WHERE s.is_source_bool = 1 ORDER BY s.transaction_id");
  int rc = 0;
  while ((rc = stmt.Step()) == SQLITE_ROW) {
    TransactionEntry e;
    e.recnum = static_cast<std::int32_t>(stmt.ColumnInt(0));
    e.viewType = static_cast<std::int32_t>(stmt.ColumnInt(1));
    e.viewName = TransactionViewName(e.viewType);
    e.date = static_cast<std::int32_t>(stmt.ColumnInt(2));
    int y = 0, m = 0, d = 0;
    DateType32(e.date).GetYMD(y, m, d);
    char dateText[16];
    // Zero-padded to year, month and day, such as "2024-03-07", so the texts sort by date. That
    // takes 11 bytes with the null, and snprintf cuts off anything beyond the buffer.
    std::snprintf(dateText, sizeof dateText, "%04d-%02d-%02d", y, m, d);
    e.dateText = dateText;
    e.docNumber = stmt.ColumnText(3);
    e.amount = stmt.ColumnInt(4);
    e.timeStamp = static_cast<std::int32_t>(stmt.ColumnInt(5));
    // The identifier is built from the record number and the time stamp together, so it changes
    // when the time stamp does.
    e.txnID = HostLists::FormatListIdent(static_cast<std::uint32_t>(e.recnum), e.timeStamp).c_str();
    e.customerId = static_cast<std::int32_t>(stmt.ColumnInt(6));
    e.vendorId = static_cast<std::int32_t>(stmt.ColumnInt(7));
    e.otherId = static_cast<std::int32_t>(stmt.ColumnInt(8));
    e.employeeId = static_cast<std::int32_t>(stmt.ColumnInt(9));
    e.hasAttachments = stmt.ColumnInt(10) != 0;
    e.lineCount = static_cast<std::int32_t>(stmt.ColumnInt(11));
    // The transaction's name: the first of customer, vendor, other, employee.
    const std::pair<std::int32_t, std::int32_t> refs[] = {{e.customerId, KxEnumerations::kNameCustomer},
                                                          {e.vendorId, KxEnumerations::kNameVendor},
                                                          {e.otherId, KxEnumerations::kNameOther},
                                                          {e.employeeId, KxEnumerations::kNameEmployee}};
    for (const auto& [recnum, type] : refs) {
      // Zero means no reference. With customer 0, vendor 7, other 0 and employee 3, the vendor is
      // taken and the employee is not looked at.
      if (recnum == 0) continue;
      e.nameRecnum = recnum;
      e.nameType = type;
      HostLists::ElementData name;
      if (HostLists::GetElement(KxEnumerations::kEdListName, recnum, name).Succeeded())
        e.nameText = name.qualifiedName.c_str();
      // The search ends at the first nonzero reference even if its name could not be read;
      // nameRecnum and nameType are then set without a nameText.
      break;
    }
    entries.push_back(std::move(e));
  }
  // The loop also ends on an SQL error. That is logged, and the entries read so far are still
  // returned.
  if (rc != SQLITE_DONE) standin::LogSqlFailure("Listing the transactions", db);
  return entries;
}

std::vector<DBAttachedDocStruct> ListAttachedDocs() {
  std::vector<DBAttachedDocStruct> rows;
  sqlite3* db = CompanyDb();
  if (db == nullptr) return rows;
  SqlStatement stmt(db, "SELECT attached_doc_id FROM AttachedDoc ORDER BY attached_doc_id");
  // The ids are gathered first and the records fetched afterwards, so the listing query has run to
  // its end before GetAttachedDocRecord starts. A record that cannot be fetched is left out.
  std::vector<std::int32_t> ids;
  while (stmt.Step() == SQLITE_ROW) ids.push_back(static_cast<std::int32_t>(stmt.ColumnInt(0)));
  for (std::int32_t id : ids) {
    DBAttachedDocStruct row;
    row.attachedDocID = id;
    if (DBAttachedDoc::GetAttachedDocRecord(row).Succeeded()) rows.push_back(row);
  }
  return rows;
}

std::vector<MergeEntry> ListMergeHistory() {
  std::vector<MergeEntry> entries;
  sqlite3* db = CompanyDb();
  if (db == nullptr) return entries;
  SqlStatement stmt(db,
                    "SELECT list_type, absorbed_element_id, merged_element_id, merge_time FROM MergedListElements "
                    "ORDER BY merge_id");
  // Entries come in the order of merge_id, which need not be that of merge_time. The first element
  // id is the one absorbed, the second the one it was merged into.
  while (stmt.Step() == SQLITE_ROW) {
    entries.push_back({static_cast<std::int32_t>(stmt.ColumnInt(0)), static_cast<std::int32_t>(stmt.ColumnInt(1)),
                       static_cast<std::int32_t>(stmt.ColumnInt(2)), stmt.ColumnInt(3)});
  }
  return entries;
}

// Reads both elements, writes the merge inside a savepoint, releases it and only then notifies. A
// failure at any step returns earlier, so modules never hear of a merge that was not committed.
bool MergeListElements(std::int32_t list, std::int32_t absorbedRecnum, std::int32_t mergedRecnum, std::string* error) {
  sqlite3* db = CompanyDb();
  if (db == nullptr) return Fail(error, "Merging list elements failed: no company file is open");
  // The elements as they were, for the notification.
  std::unique_ptr<CAbstractEdListElement> absorbedElement = standin::ReadElementObject(list, absorbedRecnum);
  // Both reads have to come before WriteElementMerge, since afterwards the absorbed element can no
  // longer be read as it was.
  std::unique_ptr<CAbstractEdListElement> mergedElement = standin::ReadElementObject(list, mergedRecnum);
  standin::SqlSavepoint merge(db);
  if (!merge.ok()) return Fail(error, "Merging list elements failed: no transaction");
  std::string why;
  if (!standin::WriteElementMerge(list, absorbedRecnum, mergedRecnum, why))
    return Fail(error, "Merging list elements failed: " + why);
  if (!merge.Release()) return Fail(error, "Merging list elements failed: the change could not be committed");
  // The notification borrows the two objects, which this function still owns. A handler that needs
  // them after NotifyAll has to make its own copy.
  CNotifyDataEdListElement(CNotifyDataEdListElement::kMerged, list, absorbedElement.get(), mergedElement.get())
      .NotifyAll();
  return true;
}

// Writes the history alone: no element is merged here and no notification is sent.
bool RecordMergeHistory(std::int32_t list, std::int32_t absorbedRecnum, std::int32_t mergedRecnum, std::string* error) {
  std::string why;
  if (!standin::WriteMergeHistory(list, absorbedRecnum, mergedRecnum, why))
    return Fail(error, "Recording a merge failed: " + why);
  return true;
}

// The element is read before it is deleted, so handlers can still see what it was. The object
// lives until this function returns, and a failed deletion sends nothing.
bool DeleteListElement(std::int32_t list, std::int32_t recnum, std::string* error) {
  std::unique_ptr<CAbstractEdListElement> element = standin::ReadElementObject(list, recnum);
  std::string why;
  if (!standin::WriteElementDeletion(list, recnum, why)) return Fail(error, "Deleting a list element failed: " + why);
  CNotifyDataEdListElement(CNotifyDataEdListElement::kDeleted, list, element.get(), nullptr).NotifyAll();
  return true;
}

bool DeleteTransaction(std::int32_t recnum, std::string* error) {
  TransTag transaction;
  // Read ahead of the deletion for the same reason as in DeleteListElement: the rows are gone when
  // the handlers run.
  transaction.Read(recnum);
  std::string why;
  if (!standin::WriteTransactionDeletion(recnum, why)) return Fail(error, "Deleting a transaction failed: " + why);
  CNotifyDataTransaction(CNotifyDataTransaction::kDeleted, &transaction).NotifyAll();
  return true;
}

// ---- Host settings: users ----------------------------------------------------

std::vector<HostUserEntry> ListHostUsers() {
  std::vector<HostUserEntry> users;
  sqlite3* db = CompanyDb();
  if (db == nullptr) return users;
  SqlStatement stmt(db, "SELECT user_id, name, full_name, is_owner, is_admin FROM HostUsers ORDER BY user_id");
  while (stmt.Step() == SQLITE_ROW) {
    HostUserEntry u;
    u.id = static_cast<std::uint16_t>(stmt.ColumnInt(0));
    u.name = stmt.ColumnText(1);
    u.fullName = stmt.ColumnText(2);
    u.owner = stmt.ColumnInt(3) != 0;
    // The owner counts as an administrator whatever is_admin says.
    u.admin = u.owner || stmt.ColumnInt(4) != 0;
    users.push_back(std::move(u));
  }
  return users;
}

// Returns the new user's id, or 0 on failure, so 0 must not be in use as an id.
std::uint16_t AddHostUser(const std::string& name, const std::string& fullName, bool admin, std::string* error) {
  sqlite3* db = CompanyDb();
  if (db == nullptr) {
    Fail(error, "Adding a host user failed: no company file is open");
    return 0;
  }
  if (name.empty()) {
    Fail(error, "Adding a host user failed: a user needs a name");
    return 0;
  }
  // The id is one above the highest in use: with 1, 2 and 5 the new user gets 6. Gaps are not
  // filled, but the number of a removed last user is given out again.
  SqlStatement stmt(db,
                    "INSERT INTO HostUsers (user_id, name, full_name, is_admin) "
                    "VALUES ((SELECT MAX(user_id) + 1 FROM HostUsers), ?1, ?2, ?3)");
  stmt.BindText(1, name);
  stmt.BindText(2, fullName);
  stmt.BindInt(3, admin ? 1 : 0);
  if (!Run(stmt, error, "Adding a host user")) return 0;
  // This relies on user_id being the table's rowid, that is, an INTEGER PRIMARY KEY. With any
  // other key the returned number would not be the user's id.
  return static_cast<std::uint16_t>(sqlite3_last_insert_rowid(db));
}

// Looks the name up first, so an unknown name leaves the current user unchanged.
bool SetCurrentUser(const std::string& name, std::string* error) {
  sqlite3* db = CompanyDb();
  if (db == nullptr) return Fail(error, "Setting the host user failed: no company file is open");
  SqlStatement stmt(db, "SELECT user_id FROM HostUsers WHERE name = ?1");
  // Bound as a parameter, so quotes in a name cannot alter the statement.
  stmt.BindText(1, name);
  if (stmt.Step() != SQLITE_ROW) return Fail(error, "Setting the host user failed: there is no user \"" + name + "\"");
  standin::SetCurrentUserId(static_cast<std::uint16_t>(stmt.ColumnInt(0)));
  return true;
}

// Returns an empty string when no company file is open or when the current id matches no user in
// it.
std::string CurrentUserName() {
  for (const HostUserEntry& u : ListHostUsers())
    if (u.id == standin::CurrentUserId()) return u.name;
  return {};
}

}  // namespace korvex::sim
