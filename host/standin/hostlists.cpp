// HostListsLib over the company file's Names, Items, Accounts and
// Transactions tables.
#include <cinttypes>
#include <cstdlib>
#include <cstring>

#include "host/attacheddoclib.h"
#include "host/hostlistslib.h"
#include "host/standin/companyfile.h"

namespace {

using korvex::standin::CompanyDb;
using korvex::standin::SqlStatement;
using Util::Status;
using Util::Ops::kEventGeneral;
using Util::Ops::kLevelError;

// The table and type column of a list; null for a list that does not exist.
struct ListTable {
  // Both names are pasted into SQL text, since SQLite cannot bind a table or column name as a
  // parameter; they come only from the constants in TableOf.
  const char* table;
  const char* typeColumn;
};

const ListTable* TableOf(KxEnumerations::EdListTypeType list) {
  static const ListTable kAccounts{"Accounts", "account_type"};
  static const ListTable kNames{"Names", "name_type"};
  static const ListTable kItems{"Items", "item_type"};
  switch (list) {
    case KxEnumerations::kEdListAccount:
      return &kAccounts;
    case KxEnumerations::kEdListName:
      return &kNames;
    case KxEnumerations::kEdListItem:
      return &kItems;
    default:
      return nullptr;
  }
}

// Logs the failure and returns the matching status, so callers can leave in one statement.
Status NoList(const char* op, KxEnumerations::EdListTypeType list) {
  KX_MESSAGE(kLevelError, kEventGeneral)("%s: there is no list %" PRId32 ".", op, list);
  return Status(Status::kBadArgument);
}

Status NoCompanyFile(const char* op) {
  KX_MESSAGE(kLevelError, kEventGeneral)("%s: no company file is open.", op);
  return Status(Status::kNoCompanyFile);
}

struct RawElement {
  std::int32_t timeStamp = 0, type = 0, parent = 0;
  bool deleted = false, hasAttachments = false;
  std::string name;
};

// Reads one element's own columns; SQLITE_ROW, SQLITE_DONE or an error.
int ReadRaw(sqlite3* db, const ListTable& t, std::int32_t recnum, RawElement& out) {
  // The order of the columns here must match the numbers passed to ColumnInt and ColumnText below.
  std::string sql = std::string("SELECT time_stamp, ") + t.typeColumn +
                    ", parent_recnum, is_deleted, has_attachments_bool, name FROM " + t.table + " WHERE recnum = ?1";
  SqlStatement stmt(db, sql.c_str());
  stmt.BindInt(1, recnum);
  int rc = stmt.Step();
  if (rc == SQLITE_ROW) {
    out.timeStamp = static_cast<std::int32_t>(stmt.ColumnInt(0));
    out.type = static_cast<std::int32_t>(stmt.ColumnInt(1));
    out.parent = static_cast<std::int32_t>(stmt.ColumnInt(2));
    out.deleted = stmt.ColumnInt(3) != 0;
    out.hasAttachments = stmt.ColumnInt(4) != 0;
    out.name = stmt.ColumnText(5);
  } else if (rc != SQLITE_DONE) {
    // Only a real error is logged; a missing record ends in SQLITE_DONE and is left for the caller
    // to judge.
    korvex::standin::LogSqlFailure("Reading a list element", db);
  }
  return rc;
}

Util::TString ToTString(const std::string& text) {
  return Util::TString(text.data(), static_cast<int>(text.size()));
}

// `expression` goes into the SQL as it stands, so callers pass fixed aggregate text. An aggregate
// without GROUP BY yields one row even for an empty table, so anything but SQLITE_ROW is a
// failure.
std::int32_t Count(KxEnumerations::EdListTypeType list, const char* expression) {
  sqlite3* db = CompanyDb();
  const ListTable* t = TableOf(list);
  // Without a company file the count is 0, which callers cannot tell from an empty list.
  if (db == nullptr || t == nullptr) return 0;
  std::string sql = std::string("SELECT ") + expression + " FROM " + t->table;
  SqlStatement stmt(db, sql.c_str());
  if (stmt.Step() != SQLITE_ROW) {
    korvex::standin::LogSqlFailure("Counting a list", db);
    return 0;
  }
  return static_cast<std::int32_t>(stmt.ColumnInt(0));
}

}  // namespace

namespace HostLists {

Util::TString FormatListIdent(std::uint32_t recnum, std::int32_t timeStamp) {
  Util::TString ident;
  // The record number with its top bit set, in hex, then the time stamp in decimal: record 5 with
  // stamp 1234 gives 80000005-1234.
  ident.Format("%" PRIX32 "-%" PRId32, recnum | 0x80000000u, timeStamp);
  return ident;
}

// Fills `out` only on success. A deleted element is found like any other, with its `deleted` flag
// set.
Status GetElement(KxEnumerations::EdListTypeType list, std::int32_t recnum, ElementData& out) {
  const char* op = "HostLists::GetElement";
  sqlite3* db = CompanyDb();
  if (db == nullptr) return NoCompanyFile(op);
  const ListTable* t = TableOf(list);
  if (t == nullptr) return NoList(op, list);
  RawElement raw;
  int rc = ReadRaw(db, *t, recnum, raw);
  if (rc == SQLITE_DONE) return Status(Status::kNotFound);
  if (rc != SQLITE_ROW) return Status(Status::kIOError);
  ElementData data;
  data.list = list;
  data.recnum = recnum;
  data.timeStamp = raw.timeStamp;
  data.type = raw.type;
  data.parentRecnum = raw.parent;
  data.deleted = raw.deleted;
  data.hasAttachments = raw.hasAttachments;
  data.name = ToTString(raw.name);
  data.listIdent = FormatListIdent(static_cast<std::uint32_t>(recnum), raw.timeStamp);
  // The qualified name: the parents' names from the top down.  The walk
  // stops after 64 levels, so that a broken parent chain cannot loop.
  std::string qualified = raw.name;
  std::int32_t parent = raw.parent;
  for (int depth = 0; parent != 0 && depth < 64; ++depth) {
    RawElement up;
    // A parent that cannot be read ends the walk, and the name is built from the levels found so
    // far.
    if (ReadRaw(db, *t, parent, up) != SQLITE_ROW) break;
    // Element Paint under Supplies, which has no parent, becomes "Supplies:Paint".
    qualified = up.name + ":" + qualified;
    parent = up.parent;
  }
  data.qualifiedName = ToTString(qualified);
  out = data;
  return Status::OK();
}

Status FindElementByListIdent(KxEnumerations::EdListTypeType list, const Util::TString& ident, ElementData& out) {
  std::uint32_t recnum = 0;
  // An ident that cannot be converted is reported as not found, not as a bad argument.
  if (!DBAttachedDoc::ConvertListIdToRecnum(ident, recnum)) return Status(Status::kNotFound);
  ElementData data;
  Status status = GetElement(list, static_cast<std::int32_t>(recnum), data);
  if (status.Failed()) return status;
  // An ident names one element: its time stamp must match as well.
  const char* dash = std::strchr(ident.c_str(), '-');
  // With the ident 80000005-1234 the text after the dash must equal the stored stamp 1234. Record
  // 5 with another stamp counts as not found, and `out` stays untouched.
  if (std::strtoll(dash + 1, nullptr, 10) != data.timeStamp) return Status(Status::kNotFound);
  out = data;
  return Status::OK();
}

std::int32_t GetFileCount(KxEnumerations::EdListTypeType list) {
  // The highest record number, not the number of records: records 1, 2 and 9 give 9. Without
  // COALESCE an empty table would give NULL.
  return Count(list, "COALESCE(MAX(recnum), 0)");
}

std::int32_t GetTotUsed(KxEnumerations::EdListTypeType list) {
  // The comparison is 1 for an element in use and 0 for a deleted one, so the sum counts those in
  // use.
  return Count(list, "SUM(is_deleted = 0)");
}

Status SetElementHasAttachments(KxEnumerations::EdListTypeType list, std::int32_t recnum, bool hasAttachments) {
  const char* op = "HostLists::SetElementHasAttachments";
  sqlite3* db = CompanyDb();
  if (db == nullptr) return NoCompanyFile(op);
  const ListTable* t = TableOf(list);
  if (t == nullptr) return NoList(op, list);
  std::string sql = std::string("UPDATE ") + t->table + " SET has_attachments_bool = ?1 WHERE recnum = ?2";
  SqlStatement stmt(db, sql.c_str());
  stmt.BindInt(1, hasAttachments ? 1 : 0);
  stmt.BindInt(2, recnum);
  if (stmt.Step() != SQLITE_DONE) {
    KX_MESSAGE(kLevelError, kEventGeneral)("%s: writing the flag failed: %s", op, stmt.Error());
    return Status(Status::kIOError);
  }
  // An UPDATE that matches no row also ends in SQLITE_DONE, so only the change count shows a
  // missing element. SQLite counts matched rows even if the value stays the same, so setting the
  // same flag twice succeeds.
  if (sqlite3_changes(db) == 0) {
    KX_MESSAGE(kLevelError, kEventGeneral)("%s: list %" PRId32 " has no element %" PRId32 ".", op, list, recnum);
    return Status(Status::kNotFound);
  }
  return Status::OK();
}

Status SetTransactionHasAttachments(TransPtrType recnum, bool hasAttachments) {
  const char* op = "HostLists::SetTransactionHasAttachments";
  sqlite3* db = CompanyDb();
  if (db == nullptr) return NoCompanyFile(op);
  // Transactions are no list in TableOf and have a key column of their own, hence the fixed
  // statement.
  SqlStatement stmt(db, "UPDATE Transactions SET has_attachments_bool = ?1 WHERE transaction_id = ?2");
  stmt.BindInt(1, hasAttachments ? 1 : 0);
  stmt.BindInt(2, recnum);
  if (stmt.Step() != SQLITE_DONE) {
    KX_MESSAGE(kLevelError, kEventGeneral)("%s: writing the flag failed: %s", op, stmt.Error());
    return Status(Status::kIOError);
  }
  // As with list elements, zero changes means that no row has this id.
  if (sqlite3_changes(db) == 0) {
    KX_MESSAGE(kLevelError, kEventGeneral)("%s: there is no transaction %" PRId32 ".", op, recnum);
    return Status(Status::kNotFound);
  }
  return Status::OK();
}

}  // namespace HostLists

// ---- The host's list objects -------------------------------------------------

EdListTag* EdListTag::ForList(KxEnumerations::EdListTypeType list) {
  // One shared object for each list, living until the program ends; callers get its address and
  // must not delete it.
  static EdListTag accounts(KxEnumerations::kEdListAccount);
  static EdListTag names(KxEnumerations::kEdListName);
  static EdListTag items(KxEnumerations::kEdListItem);
  switch (list) {
    case KxEnumerations::kEdListAccount:
      return &accounts;
    case KxEnumerations::kEdListName:
      return &names;
    case KxEnumerations::kEdListItem:
      return &items;
    default:
      return nullptr;
  }
}

std::int32_t EdListTag::GetFileCount() const {
  return HostLists::GetFileCount(m_list);
}

std::int32_t EdListTag::GetTotUsed() const {
  return HostLists::GetTotUsed(m_list);
}

// Whatever cannot be read counts as deleted: no company file, a number of 0 or less, a gap in the
// numbering or a failed read. A loop from 1 to GetFileCount can thus skip gaps and deleted
// elements with the same test.
EdListItemHdrTag EdListTag::GetItemHdr(std::int32_t recnum) const {
  sqlite3* db = CompanyDb();
  const ListTable* t = TableOf(m_list);
  if (db == nullptr || t == nullptr || recnum <= 0) return EdListItemHdrTag(true);
  std::string sql = std::string("SELECT is_deleted FROM ") + t->table + " WHERE recnum = ?1";
  SqlStatement stmt(db, sql.c_str());
  stmt.BindInt(1, recnum);
  int rc = stmt.Step();
  if (rc == SQLITE_ROW) return EdListItemHdrTag(stmt.ColumnInt(0) != 0);
  if (rc != SQLITE_DONE) korvex::standin::LogSqlFailure("Reading a list header", db);
  return EdListItemHdrTag(true);
}

Status EdListRefreshList(EdListTag* list, int /*how*/) {
  if (list == nullptr) {
    KX_MESSAGE(kLevelError, kEventGeneral)("EdListRefreshList: no list was given.");
    return Status(Status::kBadArgument);
  }
  if (CompanyDb() == nullptr) return NoCompanyFile("EdListRefreshList");
  // The reads in this code query the company file each time and keep no copy, so there is nothing
  // to reload and `how` is ignored.
  return Status::OK();
}
