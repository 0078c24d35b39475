// The sim's company-file maintenance: condensing, and importing an
// accountant's changes.
#include <memory>

#include "host/appcorelib.h"
#include "host/hostlistslib.h"
#include "host/sim.h"
#include "host/standin/companyfile.h"
#include "host/standin/listchanges.h"
#include "host/txncorelib.h"

namespace korvex::sim {
namespace {

using standin::CompanyDb;
using standin::SqlStatement;

// Removes old transactions from the open company file or applies an accountant's list of changes
// to it, then tells listeners what was deleted or merged. Both operations write inside a
// savepoint, release it, and only then send the notifications gathered earlier. A notification
// about a lost object carries a copy read before the write, because the record is gone by the time
// it is sent. Failures go through one helper that logs the text, hands it to the caller and yields
// false, so an error leaves before anything is sent. A separate function builds a sample list of
// changes from what the file holds.
bool Fail(std::string* error, const std::string& text) {
  KX_MESSAGE(Util::Ops::kLevelError, Util::Ops::kEventGeneral)("%s", text.c_str());
  if (error) *error = text;
  return false;
}

// A notification the host sends once the changes have landed, with the
// objects as they were before their change.
struct PendingNotification {
  int eventCode = 0;
  std::int32_t list = 0;  // 0: a transaction
  // Which pointers are set depends on the event: a deleted element fills `element` alone, a merge
  // fills `survivor` as well, and a transaction fills `transaction` alone. The others stay null.
  std::unique_ptr<CAbstractEdListElement> element;
  std::unique_ptr<CAbstractEdListElement> survivor;
  std::unique_ptr<TransTag> transaction;

  // Hands out raw pointers to objects this note still owns, so the note must outlive the call.
  void Send() const {
    if (list == 0) {
      CNotifyDataTransaction(eventCode, transaction.get()).NotifyAll();
    } else {
      CNotifyDataEdListElement(eventCode, list, element.get(), survivor.get()).NotifyAll();
    }
  }
};

// Has to run before the transaction is deleted, while Read can still find the record.
std::unique_ptr<PendingNotification> TransactionDeleted(std::int32_t recnum) {
  auto pending = std::make_unique<PendingNotification>();
  pending->eventCode = CNotifyDataTransaction::kDeleted;
  pending->transaction = std::make_unique<TransTag>();
  pending->transaction->Read(recnum);
  return pending;
}

// Makes one change of an import; `pending` receives its notification, if it
// has one.
bool ApplyChange(const AccountantChange& c, AccountantImportResult& result,
                 std::vector<std::unique_ptr<PendingNotification>>& pending, std::string& why) {
  using Kind = AccountantChange::Kind;
  std::int32_t recnum = 0;
  switch (c.kind) {
    case Kind::kAddElement:
      // The new record number comes back through `recnum` and is listed only after the write
      // succeeds. Additions, renames and transaction changes queue no notification.
      if (!standin::WriteElementAddition(c.list, c.name, c.type, c.parentRecnum, recnum, why)) return false;
      result.addedElements.push_back(recnum);
      return true;
    case Kind::kRenameElement:
      return standin::WriteElementRename(c.list, c.recnum, c.name, why);
    case Kind::kDeleteElement: {
      auto note = std::make_unique<PendingNotification>();
      note->eventCode = CNotifyDataEdListElement::kDeleted;
      note->list = c.list;
      // Read before the deletion, since afterwards there is no element left to read. The note is
      // queued only if the write succeeds; otherwise it is dropped on return.
      note->element = standin::ReadElementObject(c.list, c.recnum);
      if (!standin::WriteElementDeletion(c.list, c.recnum, why)) return false;
      pending.push_back(std::move(note));
      return true;
    }
    case Kind::kMergeElements: {
      auto note = std::make_unique<PendingNotification>();
      note->eventCode = CNotifyDataEdListElement::kMerged;
      note->list = c.list;
      // `recnum` is merged away and `intoRecnum` stays. Both are read first, so listeners see the
      // two elements as they were before the merge.
      note->element = standin::ReadElementObject(c.list, c.recnum);
      note->survivor = standin::ReadElementObject(c.list, c.intoRecnum);
      if (!standin::WriteElementMerge(c.list, c.recnum, c.intoRecnum, why)) return false;
      pending.push_back(std::move(note));
      return true;
    }
    case Kind::kAddTransaction:
      if (!standin::WriteTransactionAddition(c.viewType, c.date, c.docNumber, c.nameType, c.nameRecnum, recnum, why))
        return false;
      result.addedTransactions.push_back(recnum);
      return true;
    case Kind::kChangeTransaction:
      return standin::WriteTransactionChange(c.recnum, c.date, c.docNumber, why);
    case Kind::kDeleteTransaction: {
      std::unique_ptr<PendingNotification> note = TransactionDeleted(c.recnum);
      if (!standin::WriteTransactionDeletion(c.recnum, why)) return false;
      pending.push_back(std::move(note));
      return true;
    }
  }
  // Each case above returns, so this is reached only by a kind outside the enumerators handled
  // here.
  why = "the change is of no known kind";
  return false;
}

}  // namespace

bool CondenseCompanyFile(const DateType32& before, std::vector<std::int32_t>* removed, std::string* error) {
  const std::string failed = "Condensing the company file failed: ";
  sqlite3* db = CompanyDb();
  if (db == nullptr) return Fail(error, failed + "no company file is open");
  if (before.IsZero()) return Fail(error, failed + "no date was given");
  std::vector<std::int32_t> doomed;
  {
    // The comparison is strict: with a cut-off of day 100, a transaction of day 99 goes and one of
    // day 100 stays.
    SqlStatement stmt(db,
                      "SELECT transaction_id FROM Transactions WHERE is_source_bool = 1 AND transaction_date < ?1 "
                      "ORDER BY transaction_id");
    stmt.BindInt(1, before.DayNumber());
    int rc = 0;
    while ((rc = stmt.Step()) == SQLITE_ROW) doomed.push_back(static_cast<std::int32_t>(stmt.ColumnInt(0)));
    if (rc != SQLITE_DONE) return Fail(error, failed + "the company file cannot be read: " + stmt.Error());
  }
  std::vector<std::unique_ptr<PendingNotification>> pending;
  pending.reserve(doomed.size());
  // All the notes are built before the DELETE below removes the rows they are read from.
  for (std::int32_t recnum : doomed) pending.push_back(TransactionDeleted(recnum));

  standin::SqlSavepoint condense(db);
  if (!condense.ok()) return Fail(error, failed + "no transaction");
  // The condition must stay the same as in the query above, or the notifications and `removed`
  // would no longer match what is deleted.
  SqlStatement del(db,
                   "DELETE FROM Transactions WHERE transaction_id IN (SELECT transaction_id FROM Transactions "
                   "WHERE is_source_bool = 1 AND transaction_date < ?1)");
  del.BindInt(1, before.DayNumber());
  if (del.Step() != SQLITE_DONE) return Fail(error, failed + "the company file could not be written: " + del.Error());
  if (!condense.Release()) return Fail(error, failed + "the change could not be committed");
  // Sent after the release, so that listeners are not told of a deletion that then fails to
  // commit.
  for (const auto& note : pending) note->Send();
  // Moved out last and only on success; a failed run leaves the caller's list as it was. If
  // nothing was old enough, the list becomes empty and the call still succeeds.
  if (removed) *removed = std::move(doomed);
  return true;
}

bool ImportAccountantChanges(const std::vector<AccountantChange>& changes, AccountantImportResult* result,
                             std::string* error) {
  const std::string failed = "Importing the accountant's changes failed: ";
  sqlite3* db = CompanyDb();
  if (db == nullptr) return Fail(error, failed + "no company file is open");
  // Collects the added record numbers locally, so that a failed import does not hand the caller
  // numbers from changes that were not released.
  AccountantImportResult done;
  std::vector<std::unique_ptr<PendingNotification>> pending;
  standin::SqlSavepoint import(db);
  if (!import.ok()) return Fail(error, failed + "no transaction");
  // Changes are applied in the order given, and the first failure ends the import without
  // releasing the savepoint. The message counts from 1, so a failure at index 2 is reported as
  // change 3.
  for (std::size_t i = 0; i < changes.size(); ++i) {
    std::string why;
    if (!ApplyChange(changes[i], done, pending, why))
      return Fail(error, failed + "change " + std::to_string(i + 1) + ": " + why);
  }
  if (!import.Release()) return Fail(error, failed + "the changes could not be committed");
  for (const auto& note : pending) note->Send();
  if (result) *result = std::move(done);
  return true;
}

// Picks the first suitable records of the open file and builds five changes around them, without
// applying any.
std::vector<AccountantChange> AccountantCopyScenario() {
  using Kind = AccountantChange::Kind;
  // These pointers, like those for the vendors and transactions, point into the local vectors
  // below, which must stay alive and unmodified until the changes are filled in.
  const ListEntry* account = nullptr;
  std::vector<const ListEntry*> vendors;
  const ListEntry* customer = nullptr;
  const std::vector<ListEntry> accounts = ListAccounts();
  const std::vector<ListEntry> names = ListNames();
  for (const ListEntry& a : accounts) {
    if (!a.deleted) {
      account = &a;
      break;
    }
  }
  for (const ListEntry& n : names) {
    // Only live top-level names qualify; a name with a parent is passed over.
    if (n.deleted || n.parentRecnum != 0) continue;
    if (n.type == KxEnumerations::kNameVendor && vendors.size() < 2) vendors.push_back(&n);
    if (n.type == KxEnumerations::kNameCustomer && customer == nullptr) customer = &n;
  }
  const TransactionEntry* invoice = nullptr;
  const TransactionEntry* check = nullptr;
  const std::vector<TransactionEntry> txns = ListTransactions();
  for (const TransactionEntry& t : txns) {
    if (t.viewType == kTViewInvoice && invoice == nullptr) invoice = &t;
    if (t.viewType == kTViewCheck && check == nullptr) check = &t;
  }
  // The scenario is all or nothing: if one ingredient is lacking, the list is empty rather than
  // shorter.
  if (account == nullptr || vendors.size() < 2 || customer == nullptr || invoice == nullptr || check == nullptr)
    return {};

  std::vector<AccountantChange> changes(5);
  changes[0].kind = Kind::kRenameElement;
  changes[0].list = KxEnumerations::kEdListAccount;
  changes[0].recnum = account->recnum;
  changes[0].name = account->name + " (reviewed)";
  changes[1].kind = Kind::kMergeElements;
  changes[1].list = KxEnumerations::kEdListName;
  // The first vendor found is merged into the second, which is why two are required.
  changes[1].recnum = vendors[0]->recnum;
  changes[1].intoRecnum = vendors[1]->recnum;
  changes[2].kind = Kind::kChangeTransaction;
  changes[2].recnum = invoice->recnum;
  changes[2].date = invoice->date + 1;
  changes[2].docNumber = invoice->docNumber + "-A";
  changes[3].kind = Kind::kDeleteTransaction;
  changes[3].recnum = check->recnum;
  changes[4].kind = Kind::kAddTransaction;
  changes[4].viewType = kTViewJournal;
  // `txns` cannot be empty here, since an invoice and a check were found in it.
  changes[4].date = txns.back().date;
  changes[4].docNumber = "GJ-ADJ";
  changes[4].nameType = KxEnumerations::kNameCustomer;
  changes[4].nameRecnum = customer->recnum;
  return changes;
}

}  // namespace korvex::sim
