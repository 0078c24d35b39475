// AttachedDocLib over the company file's AttachedDoc table.
#include <cerrno>
#include <charconv>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/attacheddoclib.h"
#include "host/standin/companyfile.h"
#include "host/standin/hoststate.h"

namespace {

using korvex::standin::CompanyDb;
using korvex::standin::SqlSavepoint;
using korvex::standin::SqlStatement;
using Util::Status;
using Util::Ops::kEventGeneral;
using Util::Ops::kLevelError;

// Writes, reads and deletes rows of the AttachedDoc table through SQLite, and converts two kinds
// of text without touching the database. The table methods first fetch the open company file's
// handle and give up with kNoCompanyFile when there is none. Single and batch writes both end in
// WriteRow, which binds the row, asks the fault switch, runs the statement and checks what it
// changed. The batch methods wrap their rows in a savepoint, so one failing row undoes the whole
// batch.
const char kColumns[] =
    "entity_kind, entity_type, entity_ident, attachment_size, is_local, npp_record_ident, doc_entry_date, "
    "doc_creation_date, doc_last_access_date, filename, display_filename, title, description, keywords, comments, "
    "X_attached_to, kxuser_name, npp_user_ident, npp_update_id";
// The order of kColumns, the parameter numbers in kInsert and kUpdate, and the indexes in BindRow
// and GetAttachedDocRecord must agree. Parameters count from 1 and result columns from 0: filename
// is bound as ?10 and read as column 9.
constexpr int kColumnCount = 19;

// The id is left out, so SQLite assigns it and WriteRow reads it back.
const char kInsert[] =
    "INSERT INTO AttachedDoc (entity_kind, entity_type, entity_ident, attachment_size, is_local, npp_record_ident, "
    "doc_entry_date, doc_creation_date, doc_last_access_date, filename, display_filename, title, description, "
    "keywords, comments, X_attached_to, kxuser_name, npp_user_ident, npp_update_id) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19)";
// Parameters 1 to 19 mean the same as in kInsert, so BindRow serves both statements; the id comes
// last, as ?20.
const char kUpdate[] =
    "UPDATE AttachedDoc SET entity_kind = ?1, entity_type = ?2, entity_ident = ?3, attachment_size = ?4, "
    "is_local = ?5, npp_record_ident = ?6, doc_entry_date = ?7, doc_creation_date = ?8, doc_last_access_date = ?9, "
    "filename = ?10, display_filename = ?11, title = ?12, description = ?13, keywords = ?14, comments = ?15, "
    "X_attached_to = ?16, kxuser_name = ?17, npp_user_ident = ?18, npp_update_id = ?19 WHERE attached_doc_id = ?20";
const char kDelete[] = "DELETE FROM AttachedDoc WHERE attached_doc_id = ?1";

void BindText(SqlStatement& stmt, int index, const Util::TString& text) {
  stmt.BindKeptText(index, text.c_str(), text.GetLength());
}

// Binds the row's values to parameters 1 to 19 without copying them, the
// times formatted into `times`: the row and `times` must outlive the step.
// False when a time cannot be stored.
bool BindRow(SqlStatement& stmt, const DBAttachedDocStruct& row, std::string (&times)[3], const char* operation) {
  // The order decides the columns: entryTime goes to doc_entry_date, timeAdded to
  // doc_creation_date and timeModified to doc_last_access_date. All three are formatted before
  // anything is bound.
  const std::int64_t values[3] = {row.entryTime, row.timeAdded, row.timeModified};
  for (int i = 0; i < 3; ++i) {
    if (!korvex::standin::FormatDbDateTime(values[i], times[i])) {
      KX_MESSAGE(kLevelError, kEventGeneral)
      ("%s: the time %" PRId64 " lies outside the years 0 to 9999.", operation, values[i]);
      return false;
    }
  }
  stmt.BindInt(1, row.kind);
  stmt.BindInt(2, row.type);
  stmt.BindInt(3, row.ident);
  stmt.BindInt(4, row.size);
  stmt.BindInt(5, row.locallyAttached ? 1 : 0);
  stmt.BindInt(6, row.recordID);
  for (int i = 0; i < 3; ++i) stmt.BindKeptText(7 + i, times[i].data(), static_cast<int>(times[i].size()));
  BindText(stmt, 10, row.fileName);
  BindText(stmt, 11, row.name);
  BindText(stmt, 12, row.title);
  // The three descriptions go to the columns description, keywords and comments, in that order.
  BindText(stmt, 13, row.description1);
  BindText(stmt, 14, row.description2);
  BindText(stmt, 15, row.description3);
  BindText(stmt, 16, row.attachedTo);
  BindText(stmt, 17, row.kxUserName);
  BindText(stmt, 18, row.userName);
  BindText(stmt, 19, row.updateID);
  return true;
}

Util::TString ColumnTString(const SqlStatement& stmt, int column) {
  std::string text = stmt.ColumnText(column);
  return Util::TString(text.data(), static_cast<int>(text.size()));
}

// A stored time that does not parse does not fail the read, since the parser's result is not
// tested.
std::int64_t ColumnTime(const SqlStatement& stmt, int column) {
  std::int64_t seconds = 0;
  korvex::standin::ParseDbDateTime(stmt.ColumnText(column).c_str(), seconds);
  return seconds;
}

// Counts one write for the fault switch; true when it is to fail.
bool WriteFails(const char* operation) {
  if (!korvex::standin::ConsumeFault(korvex::standin::FaultKind::kAttachedDocWrite)) return false;
  KX_MESSAGE(kLevelError, kEventGeneral)("%s: the write to the attached-document table failed.", operation);
  return true;
}

Status NoCompanyFile(const char* operation) {
  KX_MESSAGE(kLevelError, kEventGeneral)("%s: no company file is open.", operation);
  return Status(Status::kNoCompanyFile);
}

// Adds the row, or replaces the row of its id, with `stmt` (kInsert or
// kUpdate, ready to run); `newId` receives the id of an added row.  The
// statement is left reset, holding nothing of the row.  The caller holds
// the transaction.
Status WriteRow(sqlite3* db, SqlStatement& stmt, const DBAttachedDocStruct& row, bool add, std::int32_t& newId,
                const char* operation) {
  // SetRecord sends id 0 down the add path and refuses negative ids itself, so this catches rows
  // of a batch update that carry no id.
  if (!add && row.attachedDocID <= 0) {
    KX_MESSAGE(kLevelError, kEventGeneral)("%s: %" PRId32 " is no attached-document id.", operation, row.attachedDocID);
    return Status(Status::kBadArgument);
  }
  // Declared before resetAfter on purpose: locals are destroyed in reverse order, so the statement
  // lets go of these strings before they are freed.
  std::string times[3];
  // Resets on every way out below, so a batch can run the same statement for its next row, and
  // error texts are still read before the reset.
  struct ResetAfter {
    SqlStatement& stmt;
    ~ResetAfter() { stmt.Reset(); }
  } resetAfter{stmt};
  if (!BindRow(stmt, row, times, operation)) return Status(Status::kBadArgument);
  if (!add) stmt.BindInt(20, row.attachedDocID);
  // Asked after the row has been checked and bound, so a bad row does not use up a counted write.
  // A batch of three good rows counts three writes.
  if (WriteFails(operation)) return Status(Status::kIOError);
  if (stmt.Step() != SQLITE_DONE) {
    KX_MESSAGE(kLevelError, kEventGeneral)("%s: writing the row failed: %s", operation, stmt.Error());
    return Status(Status::kIOError);
  }
  if (add) {
    // The rowid belongs to the connection's latest insert, so it must be read before another
    // insert runs.
    newId = static_cast<std::int32_t>(sqlite3_last_insert_rowid(db));
  } else if (sqlite3_changes(db) != 1) {
    KX_MESSAGE(kLevelError, kEventGeneral)("%s: there is no row %" PRId32 ".", operation, row.attachedDocID);
    return Status(Status::kNotFound);
  }
  return Status::OK();
}

Status DeleteRow(sqlite3* db, std::int32_t id, const char* operation) {
  SqlStatement stmt(db, kDelete);
  stmt.BindInt(1, id);
  if (WriteFails(operation)) return Status(Status::kIOError);
  if (stmt.Step() != SQLITE_DONE) {
    KX_MESSAGE(kLevelError, kEventGeneral)("%s: deleting row %" PRId32 " failed: %s", operation, id, stmt.Error());
    return Status(Status::kIOError);
  }
  // As with updates, a missing id shows only in the change count. A batch delete of 4 and 4
  // therefore fails at the second 4 and brings the row back.
  if (sqlite3_changes(db) != 1) {
    KX_MESSAGE(kLevelError, kEventGeneral)("%s: there is no row %" PRId32 ".", operation, id);
    return Status(Status::kNotFound);
  }
  return Status::OK();
}

// The id picks the action: 0 adds a row, a positive id replaces that row, a negative one is
// refused before a statement is prepared.
Status SetRecord(const DBAttachedDocStruct& row, std::int32_t& newId) {
  const char* op = "DBAttachedDoc::SetAttachedDocRecord";
  sqlite3* db = CompanyDb();
  if (db == nullptr) return NoCompanyFile(op);
  if (row.attachedDocID < 0) {
    KX_MESSAGE(kLevelError, kEventGeneral)("%s: %" PRId32 " is no attached-document id.", op, row.attachedDocID);
    return Status(Status::kBadArgument);
  }
  const bool add = row.attachedDocID == 0;
  SqlStatement stmt(db, add ? kInsert : kUpdate);
  Status status = WriteRow(db, stmt, row, add, newId, op);
  // Passed only after a successful single write; the batch and delete methods do not pass this
  // seam.
  if (status.Succeeded()) korvex::standin::PassSeam(korvex::standin::Seam::kAttachedDocWrite);
  return status;
}

}  // namespace

// Chosen for const rows and temporaries. The id of an added row is dropped, as it cannot be
// written back.
Status DBAttachedDoc::SetAttachedDocRecord(const DBAttachedDocStruct& row) {
  std::int32_t newId = 0;
  return SetRecord(row, newId);
}

Status DBAttachedDoc::SetAttachedDocRecord(DBAttachedDocStruct& row) {
  std::int32_t newId = 0;
  Status status = SetRecord(row, newId);
  // Set only on success, so after a failed add the row still has id 0 and can be tried again as an
  // add.
  if (status.Succeeded() && row.attachedDocID == 0) row.attachedDocID = newId;
  return status;
}

Status DBAttachedDoc::GetAttachedDocRecord(DBAttachedDocStruct& row) {
  const char* op = "DBAttachedDoc::GetAttachedDocRecord";
  sqlite3* db = CompanyDb();
  if (db == nullptr) return NoCompanyFile(op);
  std::string sql = std::string("SELECT ") + kColumns + " FROM AttachedDoc WHERE attached_doc_id = ?1";
  SqlStatement stmt(db, sql.c_str());
  stmt.BindInt(1, row.attachedDocID);
  int rc = stmt.Step();
  if (rc == SQLITE_DONE) {
    KX_MESSAGE(kLevelError, kEventGeneral)("%s: there is no row %" PRId32 ".", op, row.attachedDocID);
    return Status(Status::kNotFound);
  }
  // The column count is checked because the reads below use fixed indexes.
  if (rc != SQLITE_ROW || stmt.ColumnCount() != kColumnCount) {
    KX_MESSAGE(kLevelError, kEventGeneral)
    ("%s: reading row %" PRId32 " failed: %s", op, row.attachedDocID, stmt.Error());
    return Status(Status::kIOError);
  }
  // Filled apart from the caller's row, which is replaced in one assignment at the end, so a
  // failed read leaves it as it was.
  DBAttachedDocStruct read;
  read.attachedDocID = row.attachedDocID;
  read.kind = static_cast<std::int16_t>(stmt.ColumnInt(0));
  read.type = static_cast<std::int16_t>(stmt.ColumnInt(1));
  read.ident = static_cast<std::int32_t>(stmt.ColumnInt(2));
  read.size = static_cast<std::int32_t>(stmt.ColumnInt(3));
  read.locallyAttached = stmt.ColumnInt(4) != 0;
  read.recordID = static_cast<std::int32_t>(stmt.ColumnInt(5));
  read.entryTime = ColumnTime(stmt, 6);
  read.timeAdded = ColumnTime(stmt, 7);
  read.timeModified = ColumnTime(stmt, 8);
  read.fileName = ColumnTString(stmt, 9);
  read.name = ColumnTString(stmt, 10);
  read.title = ColumnTString(stmt, 11);
  read.description1 = ColumnTString(stmt, 12);
  read.description2 = ColumnTString(stmt, 13);
  read.description3 = ColumnTString(stmt, 14);
  read.attachedTo = ColumnTString(stmt, 15);
  read.kxUserName = ColumnTString(stmt, 16);
  read.userName = ColumnTString(stmt, 17);
  read.updateID = ColumnTString(stmt, 18);
  row = read;
  return Status::OK();
}

Status DBAttachedDoc::DeleteAttachedDocRecord(std::int32_t attachedDocID) {
  const char* op = "DBAttachedDoc::DeleteAttachedDocRecord";
  sqlite3* db = CompanyDb();
  if (db == nullptr) return NoCompanyFile(op);
  return DeleteRow(db, attachedDocID, op);
}

// Adds every row as new, whatever id it carries, and overwrites that id on success. An empty
// vector succeeds without writing.
Status DBAttachedDoc::SetAttachedDocAsBatch(std::vector<DBAttachedDocStruct>& rows) {
  const char* op = "DBAttachedDoc::SetAttachedDocAsBatch";
  sqlite3* db = CompanyDb();
  if (db == nullptr) return NoCompanyFile(op);
  SqlSavepoint batch(db);
  if (!batch.ok()) return Status(Status::kIOError);
  // The new ids wait here until the savepoint is released. If the third of five rows fails, the
  // first two are undone and no caller's row has received an id that does not exist.
  std::vector<std::int32_t> ids(rows.size(), 0);
  // One statement serves all rows. Being declared after the savepoint, it is destroyed before an
  // early return rolls the batch back.
  SqlStatement insert(db, kInsert);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    Status status = WriteRow(db, insert, rows[i], true, ids[i], op);
    if (status.Failed()) return status;  // the batch rolls back
  }
  if (!batch.Release()) return Status(Status::kIOError);
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i].attachedDocID = ids[i];
  return Status::OK();
}

Status DBAttachedDoc::UpdateAttachedDocAsBatch(std::vector<DBAttachedDocStruct>& rows) {
  const char* op = "DBAttachedDoc::UpdateAttachedDocAsBatch";
  sqlite3* db = CompanyDb();
  if (db == nullptr) return NoCompanyFile(op);
  SqlSavepoint batch(db);
  if (!batch.ok()) return Status(Status::kIOError);
  SqlStatement update(db, kUpdate);
  for (const DBAttachedDocStruct& row : rows) {
    // WriteRow fills this only when adding.
    std::int32_t unused = 0;
    Status status = WriteRow(db, update, row, false, unused, op);
    if (status.Failed()) return status;
  }
  return batch.Release() ? Status::OK() : Status(Status::kIOError);
}

// Ids are deleted in order, and one that matches no row fails the whole batch.
Status DBAttachedDoc::DeleteAttachedDocAsBatch(std::vector<std::int32_t>& attachedDocIDs) {
  const char* op = "DBAttachedDoc::DeleteAttachedDocAsBatch";
  sqlite3* db = CompanyDb();
  if (db == nullptr) return NoCompanyFile(op);
  SqlSavepoint batch(db);
  if (!batch.ok()) return Status(Status::kIOError);
  for (std::int32_t id : attachedDocIDs) {
    Status status = DeleteRow(db, id, op);
    if (status.Failed()) return status;
  }
  return batch.Release() ? Status::OK() : Status(Status::kIOError);
}

// Unlike DeleteRow, it succeeds when no row matches. One statement does all the deleting, so no
// savepoint is needed for it to be all or nothing.
Status DBAttachedDoc::DeleteOnlineorLocalAttachedDocs(bool locallyAttached) {
  const char* op = "DBAttachedDoc::DeleteOnlineorLocalAttachedDocs";
  sqlite3* db = CompanyDb();
  if (db == nullptr) return NoCompanyFile(op);
  SqlStatement stmt(db, "DELETE FROM AttachedDoc WHERE is_local = ?1");
  stmt.BindInt(1, locallyAttached ? 1 : 0);
  if (WriteFails(op)) return Status(Status::kIOError);
  if (stmt.Step() != SQLITE_DONE) {
    KX_MESSAGE(kLevelError, kEventGeneral)("%s: deleting the rows failed: %s", op, stmt.Error());
    return Status(Status::kIOError);
  }
  return Status::OK();
}

// Takes one to eight hex digits with the top bit set, a hyphen and a signed decimal, and returns
// the low 31 bits of the first part. "80000005-1234567890" gives 5; "00000005-1" fails for lack of
// the top bit, and "80000000-1" because nothing is left below it. On failure recnum is 0.
bool DBAttachedDoc::ConvertListIdToRecnum(Util::TString listId, std::uint32_t& recnum) {
  recnum = 0;
  const char* text = listId.c_str();
  const char* hyphen = std::strchr(text, '-');
  // More than eight hex digits would overflow the 32-bit value; a hyphen at the start means there
  // are no digits.
  if (hyphen == nullptr || hyphen == text || hyphen - text > 8) return false;
  std::uint32_t value = 0;
  for (const char* p = text; p < hyphen; ++p) {
    char c = *p;
    int digit = (c >= '0' && c <= '9')   ? c - '0'
                : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                                         : -1;
    if (digit < 0) return false;
    value = value * 16 + static_cast<std::uint32_t>(digit);
  }
  // The second part: a signed 32-bit decimal, the time stamp.
  const char* stamp = hyphen + 1;
  // The digits are checked by hand because strtoll would also accept leading blanks, a plus sign
  // and trailing text.
  if (*stamp == '-') ++stamp;
  if (*stamp == '\0') return false;
  for (const char* p = stamp; *p; ++p)
    if (*p < '0' || *p > '9') return false;
  // strtoll sets errno on overflow but does not clear it on success, so an old error would look
  // like a new one.
  errno = 0;
  // Starts at the sign, not at stamp, so the range test sees negative values as such.
  long long timeStamp = std::strtoll(hyphen + 1, nullptr, 10);
  if (errno != 0 || timeStamp < INT32_MIN || timeStamp > INT32_MAX) return false;
  if ((value & 0x80000000u) == 0 || (value & 0x7FFFFFFFu) == 0) return false;
  recnum = value & 0x7FFFFFFFu;
  return true;
}

Util::TString DBAttachedDoc::ConvertDBDateTimeStringToSeconds(const Util::TString& dateTime) {
  std::int64_t seconds = 0;
  // Text that does not parse gives an empty string, which differs from the "0" of a time at zero
  // seconds.
  if (!korvex::standin::ParseDbDateTime(dateTime.c_str(), seconds)) return Util::TString();
  // Wide enough for any 64-bit value, which takes at most 20 characters. to_chars writes no
  // terminator, so the length comes from its end pointer.
  char text[24];
  std::to_chars_result written = std::to_chars(text, text + sizeof text, seconds);
  return Util::TString(text, static_cast<int>(written.ptr - text));
}
