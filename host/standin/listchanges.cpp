/*
 * Turns requested changes to list elements and transactions into SQL statements on the open
 * company file. Each writer fetches the connection from CompanyDb, checks its arguments, then
 * builds a statement whose table and column names come from fixed choices in the code and whose
 * values are bound as parameters. A failure travels back as false with a reason, which the helpers
 * Refuse and Run fill in. No statement here begins or commits a database transaction, so when a
 * change of several steps fails midway, undoing the earlier steps is up to the caller.
 */
#include "host/standin/listchanges.h"

#include <ctime>
#include <vector>

#include "host/hostlistslib.h"
#include "host/standin/companyfile.h"

namespace korvex::standin {
namespace {

constexpr FeatureType kFromRecNum = 1;

// The column of a transaction line that refers to a name of `nameType`.
const char* NameColumn(std::int32_t nameType) {
  // Null means that no column exists for the type, kNameNoType included. WriteElementMerge then
  // leaves the transactions alone, and WriteTransactionAddition inserts without a name column.
  switch (nameType) {
    case KxEnumerations::kNameCustomer:
      return "customer_id";
    case KxEnumerations::kNameVendor:
      return "vendor_id";
    case KxEnumerations::kNameEmployee:
      return "employee_id";
    case KxEnumerations::kNameOther:
      return "other_id";
    default:
      return nullptr;
  }
}

// Returns false so that a caller can set the reason and leave in one statement. `text` may be
// built from `why` itself, as in "the parent: " + why, because that string is complete before the
// assignment.
bool Refuse(std::string& why, const std::string& text) {
  why = text;
  return false;
}

// Only for statements that return no rows, since a row counts as a failure here. Success does not
// mean that a row matched; callers that need to know ask sqlite3_changes afterwards.
bool Run(SqlStatement& stmt, std::string& why) {
  if (stmt.Step() == SQLITE_DONE) return true;
  return Refuse(why, std::string("the company file could not be written: ") + stmt.Error());
}

// Reads a live element of `list` into `out`; false with `why` set when
// there is none.
bool ReadLive(std::int32_t list, std::int32_t recnum, HostLists::ElementData& out, std::string& why) {
  // `deleted` is read only once GetElement has succeeded. For a deleted element `out` may already
  // be filled although the result is false.
  if (HostLists::GetElement(list, recnum, out).Failed() || out.deleted)
    return Refuse(why, "there is no element " + std::to_string(recnum) + " that is not deleted");
  return true;
}

std::int32_t Now() {
  return static_cast<std::int32_t>(std::time(nullptr));
}

// The next record number of a table: one past the highest of `column`.
bool NextRecnum(sqlite3* db, const std::string& table, const char* column, std::int32_t& recnum, std::string& why) {
  // MAX over an empty table is NULL, which COALESCE turns into 0, so the first number is 1; with
  // 41 as the highest the result is 42. Elements marked deleted keep their rows and still count.
  // The number is read, not reserved, so the insert must follow before another writer adds a row.
  std::string sql = std::string("SELECT COALESCE(MAX(") + column + "), 0) + 1 FROM " + table;
  SqlStatement stmt(db, sql.c_str());
  // An aggregate without GROUP BY yields one row even for an empty table, so any other result is
  // an error.
  if (stmt.Step() != SQLITE_ROW) return Refuse(why, std::string("the company file cannot be read: ") + stmt.Error());
  recnum = static_cast<std::int32_t>(stmt.ColumnInt(0));
  return true;
}

}  // namespace

// SQL cannot bind a table name as a parameter, so the writers splice this result into their text
// and must refuse null first.
const char* ListTableName(std::int32_t list) {
  switch (list) {
    case KxEnumerations::kEdListAccount:
      return "Accounts";
    case KxEnumerations::kEdListName:
      return "Names";
    case KxEnumerations::kEdListItem:
      return "Items";
    default:
      return nullptr;
  }
}

std::unique_ptr<CAbstractEdListElement> ReadElementObject(std::int32_t list, std::int32_t recnum) {
  switch (list) {
    case KxEnumerations::kEdListAccount:
      return std::make_unique<CAccnt>(recnum, kFromRecNum);
    case KxEnumerations::kEdListName:
      return std::make_unique<CName>(recnum, kFromRecNum);
    case KxEnumerations::kEdListItem:
      return std::make_unique<CItem>(recnum, kFromRecNum);
    default:
      return nullptr;
  }
}

bool WriteElementMerge(std::int32_t list, std::int32_t absorbedRecnum, std::int32_t mergedRecnum, std::string& why) {
  sqlite3* db = CompanyDb();
  if (db == nullptr) return Refuse(why, "no company file is open");
  const char* table = ListTableName(list);
  if (table == nullptr) return Refuse(why, "there is no list " + std::to_string(list));
  HostLists::ElementData absorbed, merged;
  // The order matters: both reads must succeed before either `deleted` flag is looked at.
  if (absorbedRecnum == mergedRecnum || HostLists::GetElement(list, absorbedRecnum, absorbed).Failed() ||
      HostLists::GetElement(list, mergedRecnum, merged).Failed() || absorbed.deleted || merged.deleted)
    return Refuse(why, "both must be distinct elements that are not deleted");
  // The name type selects the column that transactions use. A customer merged into a vendor would
  // leave customer_id holding a vendor's record number.
  if (list == KxEnumerations::kEdListName && absorbed.type != merged.type)
    return Refuse(why, "names of different name types cannot be merged");
  std::string sql = std::string("UPDATE ") + table + " SET is_deleted = 1 WHERE recnum = ?1";
  SqlStatement del(db, sql.c_str());
  del.BindInt(1, absorbedRecnum);
  if (!Run(del, why)) return false;
  // Sub-elements move to the surviving element.
  sql = std::string("UPDATE ") + table + " SET parent_recnum = ?2 WHERE parent_recnum = ?1";
  // There is no filter on is_deleted, so sub-elements marked deleted get the new parent too.
  SqlStatement children(db, sql.c_str());
  children.BindInt(1, absorbedRecnum);
  children.BindInt(2, mergedRecnum);
  if (!Run(children, why)) return false;
  // The absorbed element's type serves for both, as the check above made them equal. Merging
  // vendor 12 into vendor 7 changes vendor_id from 12 to 7 on each line that holds it.
  const char* column = list == KxEnumerations::kEdListName      ? NameColumn(absorbed.type)
                       : list == KxEnumerations::kEdListAccount ? "account_id"
                                                                : "item_id";
  if (column != nullptr) {
    sql = std::string("UPDATE Transactions SET ") + column + " = ?2 WHERE " + column + " = ?1";
    SqlStatement move(db, sql.c_str());
    move.BindInt(1, absorbedRecnum);
    move.BindInt(2, mergedRecnum);
    if (!Run(move, why)) return false;
  }
  return WriteMergeHistory(list, absorbedRecnum, mergedRecnum, why);
}

// Checks neither the list nor the record numbers; WriteElementMerge has done so before it calls
// this as its last step.
bool WriteMergeHistory(std::int32_t list, std::int32_t absorbedRecnum, std::int32_t mergedRecnum, std::string& why) {
  sqlite3* db = CompanyDb();
  if (db == nullptr) return Refuse(why, "no company file is open");
  SqlStatement history(db,
                       "INSERT INTO MergedListElements (list_type, absorbed_element_id, merged_element_id, merge_time) "
                       "VALUES (?1, ?2, ?3, ?4)");
  history.BindInt(1, list);
  history.BindInt(2, absorbedRecnum);
  history.BindInt(3, mergedRecnum);
  history.BindInt(4, static_cast<std::int64_t>(std::time(nullptr)));
  return Run(history, why);
}

bool WriteElementDeletion(std::int32_t list, std::int32_t recnum, std::string& why) {
  sqlite3* db = CompanyDb();
  if (db == nullptr) return Refuse(why, "no company file is open");
  const char* table = ListTableName(list);
  if (table == nullptr) return Refuse(why, "there is no list " + std::to_string(list));
  // The test on is_deleted makes a second deletion match no row, which the change count below then
  // reports as "no such element".
  std::string sql = std::string("UPDATE ") + table + " SET is_deleted = 1 WHERE recnum = ?1 AND is_deleted = 0";
  SqlStatement stmt(db, sql.c_str());
  stmt.BindInt(1, recnum);
  if (!Run(stmt, why)) return false;
  if (sqlite3_changes(db) == 0) return Refuse(why, "no such element");
  return true;
}

bool WriteElementAddition(std::int32_t list, const std::string& name, std::int32_t type, std::int32_t parent,
                          std::int32_t& recnum, std::string& why) {
  sqlite3* db = CompanyDb();
  if (db == nullptr) return Refuse(why, "no company file is open");
  const char* table = ListTableName(list);
  if (table == nullptr) return Refuse(why, "there is no list " + std::to_string(list));
  if (name.empty()) return Refuse(why, "an element needs a name");
  // Only names have an upper limit for the type; for the other lists any type from 0 up passes.
  if (type < 0 || (list == KxEnumerations::kEdListName && type > KxEnumerations::kNameOther))
    return Refuse(why, "there is no type " + std::to_string(type) + " in this list");
  HostLists::ElementData up;
  if (parent != 0 && !ReadLive(list, parent, up, why)) return Refuse(why, "the parent: " + why);
  // `recnum` is set before the insert runs, so it is meaningful only when the whole function
  // returns true.
  if (!NextRecnum(db, table, "recnum", recnum, why)) return false;
  const char* typeColumn = list == KxEnumerations::kEdListName      ? "name_type"
                           : list == KxEnumerations::kEdListAccount ? "account_type"
                                                                    : "item_type";
  std::string sql = std::string("INSERT INTO ") + table + " (recnum, time_stamp, " + typeColumn +
                    ", name, parent_recnum) VALUES (?1, ?2, ?3, ?4, ?5)";
  SqlStatement stmt(db, sql.c_str());
  stmt.BindInt(1, recnum);
  stmt.BindInt(2, Now());
  stmt.BindInt(3, type);
  stmt.BindText(4, name);
  stmt.BindInt(5, parent);
  return Run(stmt, why);
}

bool WriteElementRename(std::int32_t list, std::int32_t recnum, const std::string& name, std::string& why) {
  sqlite3* db = CompanyDb();
  if (db == nullptr) return Refuse(why, "no company file is open");
  const char* table = ListTableName(list);
  if (table == nullptr) return Refuse(why, "there is no list " + std::to_string(list));
  if (name.empty()) return Refuse(why, "an element needs a name");
  HostLists::ElementData data;
  // This read finds a missing or deleted element, so the update needs no check of its change
  // count.
  if (!ReadLive(list, recnum, data, why)) return false;
  std::string sql = std::string("UPDATE ") + table + " SET name = ?2 WHERE recnum = ?1";
  SqlStatement stmt(db, sql.c_str());
  stmt.BindInt(1, recnum);
  stmt.BindText(2, name);
  return Run(stmt, why);
}

bool WriteTransactionDeletion(std::int32_t recnum, std::string& why) {
  sqlite3* db = CompanyDb();
  if (db == nullptr) return Refuse(why, "no company file is open");
  SqlStatement stmt(db, "DELETE FROM Transactions WHERE transaction_id = ?1");
  stmt.BindInt(1, recnum);
  if (!Run(stmt, why)) return false;
  // Unlike list elements, the rows are really removed. A transaction of three lines counts three
  // changes, and only zero means that it did not exist.
  if (sqlite3_changes(db) == 0) return Refuse(why, "no such transaction");
  return true;
}

bool WriteTransactionAddition(std::int32_t viewType, std::int32_t date, const std::string& docNumber,
                              std::int32_t nameType, std::int32_t nameRecnum, std::int32_t& recnum, std::string& why) {
  sqlite3* db = CompanyDb();
  if (db == nullptr) return Refuse(why, "no company file is open");
  if (viewType <= 0) return Refuse(why, "a transaction needs a view type");
  if (date == 0) return Refuse(why, "a transaction needs a date");
  const char* nameColumn = NameColumn(nameType);
  if (nameType != KxEnumerations::kNameNoType) {
    HostLists::ElementData name;
    if (nameColumn == nullptr) return Refuse(why, "there is no name type " + std::to_string(nameType));
    if (!ReadLive(KxEnumerations::kEdListName, nameRecnum, name, why)) return Refuse(why, "its name: " + why);
    if (name.type != nameType) return Refuse(why, "its name is not of name type " + std::to_string(nameType));
  }
  if (!NextRecnum(db, "Transactions", "transaction_id", recnum, why)) return false;
  std::string sql =
      "INSERT INTO Transactions (transaction_id, is_source_bool, transaction_view_type, transaction_date, doc_num, "
      "timestamp_tms";
  // Parameter ?6 exists only when there is a name column, so the binding of `nameRecnum` below
  // must keep the same condition. The literal 1 marks the row as the source line.
  sql += nameColumn ? std::string(", ") + nameColumn + ") VALUES (?1, 1, ?2, ?3, ?4, ?5, ?6)"
                    : ") VALUES (?1, 1, ?2, ?3, ?4, ?5)";
  SqlStatement stmt(db, sql.c_str());
  stmt.BindInt(1, recnum);
  stmt.BindInt(2, viewType);
  stmt.BindInt(3, date);
  stmt.BindText(4, docNumber);
  stmt.BindInt(5, Now());
  if (nameColumn) stmt.BindInt(6, nameRecnum);
  return Run(stmt, why);
}

bool WriteTransactionChange(std::int32_t recnum, std::int32_t date, const std::string& docNumber, std::string& why) {
  sqlite3* db = CompanyDb();
  if (db == nullptr) return Refuse(why, "no company file is open");
  if (date == 0) return Refuse(why, "a transaction needs a date");
  SqlStatement stmt(db, "UPDATE Transactions SET transaction_date = ?2, doc_num = ?3 WHERE transaction_id = ?1");
  stmt.BindInt(1, recnum);
  stmt.BindInt(2, date);
  stmt.BindText(3, docNumber);
  if (!Run(stmt, why)) return false;
  // SQLite counts matched rows even if their values stay the same, so writing the existing date
  // and number again still succeeds.
  if (sqlite3_changes(db) == 0) return Refuse(why, "no such transaction");
  return true;
}

}  // namespace korvex::standin
