// DatabaseManagerLib over the company file's CF_SYSINFO and
// FileManagerValues tables.
#include <cstring>

#include "host/databasemanagerlib.h"
#include "host/sim.h"
#include "host/standin/companyfile.h"
#include "host/standin/hoststate.h"

namespace {

using korvex::standin::CompanyDb;
using korvex::standin::SqlStatement;
using Util::Status;
using Util::Ops::kEventGeneral;
using Util::Ops::kLevelError;

// Logs the failing operation and builds the status, so that callers can return both in one
// statement.
Status NoCompanyFile(const char* op) {
  KX_MESSAGE(kLevelError, kEventGeneral)("%s: no company file is open.", op);
  return Status(Status::kNoCompanyFile);
}

// A value never stored reads as the empty text.
Status ReadValue(const char* op, const char* name, Util::TString& out) {
  sqlite3* db = CompanyDb();
  if (db == nullptr) return NoCompanyFile(op);
  SqlStatement stmt(db, "SELECT value FROM FileManagerValues WHERE name = ?1");
  stmt.BindText(1, name);
  int rc = stmt.Step();
  // Finishing without a row means that the name is not stored, which counts as success here;
  // GetSysInfo treats the same result as an error.
  if (rc == SQLITE_DONE) {
    out = Util::TString();
    return Status::OK();
  }
  if (rc != SQLITE_ROW) {
    KX_MESSAGE(kLevelError, kEventGeneral)("%s: reading the company file failed: %s", op, stmt.Error());
    return Status(Status::kIOError);
  }
  std::string text = stmt.ColumnText(0);
  out = Util::TString(text.data(), static_cast<int>(text.size()));
  return Status::OK();
}

Status WriteValue(const char* op, const char* name, const Util::TString& value) {
  sqlite3* db = CompanyDb();
  if (db == nullptr) return NoCompanyFile(op);
  // Asked after the check for an open file, so a call that fails for want of a file does not use
  // up a pending fault.
  if (korvex::standin::ConsumeFault(korvex::standin::FaultKind::kFileValueWrite)) {
    KX_MESSAGE(kLevelError, kEventGeneral)("%s: writing the company file failed.", op);
    return Status(Status::kIOError);
  }
  // Insert and update in one statement, so no separate lookup is needed. It relies on a unique key
  // on `name`, without which SQLite rejects the conflict clause; `excluded.value` is the value
  // that the insert tried to store.
  SqlStatement stmt(db,
                    "INSERT INTO FileManagerValues (name, value) VALUES (?1, ?2) "
                    "ON CONFLICT (name) DO UPDATE SET value = excluded.value");
  stmt.BindText(1, name);
  stmt.BindText(2, value.c_str(), value.GetLength());
  // An insert yields no rows, so SQLITE_DONE is the one result that means success.
  if (stmt.Step() != SQLITE_DONE) {
    KX_MESSAGE(kLevelError, kEventGeneral)("%s: writing the company file failed: %s", op, stmt.Error());
    return Status(Status::kIOError);
  }
  return Status::OK();
}

// A single object serves whichever company file is open, because its methods ask for the database
// anew on each call.
DBMgr::FileMgr g_fileMgr;
bool g_multiUser = false;

}  // namespace

namespace DBMgr {

Status FileMgr::GetDocManDBID(Util::TString& dbid) const {
  return ReadValue("FileMgr::GetDocManDBID", korvex::standin::kFileValueDocManDBID, dbid);
}

Status FileMgr::SetDocManDBID(const Util::TString& dbid) {
  return WriteValue("FileMgr::SetDocManDBID", korvex::standin::kFileValueDocManDBID, dbid);
}

Status FileMgr::GetPrevDocManDBID(Util::TString& dbid) const {
  return ReadValue("FileMgr::GetPrevDocManDBID", korvex::standin::kFileValuePrevDocManDBID, dbid);
}

// Writes its own row: storing the previous id neither reads nor changes the current one, so a
// caller that replaces the id must do both steps.
Status FileMgr::SetPrevDocManDBID(const Util::TString& dbid) {
  return WriteValue("FileMgr::SetPrevDocManDBID", korvex::standin::kFileValuePrevDocManDBID, dbid);
}

// Copies the item's text with its terminator into `buffer`. The buffer is written just on success,
// so after a failed status it still holds what the caller had there.
Status FileMgr::GetSysInfo(int item, char* buffer, DWORD size) const {
  const char* op = "FileMgr::GetSysInfo";
  sqlite3* db = CompanyDb();
  if (db == nullptr) return NoCompanyFile(op);
  SqlStatement stmt(db, "SELECT value FROM CF_SYSINFO WHERE item = ?1");
  stmt.BindInt(1, item);
  int rc = stmt.Step();
  if (rc == SQLITE_DONE) {
    KX_MESSAGE(kLevelError, kEventGeneral)("%s: the company file holds no item %d.", op, item);
    return Status(Status::kNotFound);
  }
  if (rc != SQLITE_ROW) {
    KX_MESSAGE(kLevelError, kEventGeneral)("%s: reading item %d failed: %s", op, item, stmt.Error());
    return Status(Status::kIOError);
  }
  std::string text = stmt.ColumnText(0);
  // The terminator counts: a text of 10 characters needs a size of 11. A text that is too long is
  // refused, not cut.
  if (buffer == nullptr || text.size() + 1 > size) {
    KX_MESSAGE(kLevelError, kEventGeneral)
    ("%s: item %d does not fit a buffer of %u bytes.", op, item, static_cast<unsigned>(size));
    return Status(Status::kBadArgument);
  }
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return Status::OK();
}

int FileMgr::GetMultiUserMode() const {
  return g_multiUser ? 1 : 0;
}

FileMgr* DBManager::GetActiveFileMgr() {
  // Null tells the caller that no company file is open.
  return CompanyDb() ? &g_fileMgr : nullptr;
}

}  // namespace DBMgr

namespace korvex::sim {

void SetMultiUserMode(bool multiUser) {
  // The flag belongs to the process, not to a company file, and keeps its value until the next
  // call.
  g_multiUser = multiUser;
}

}  // namespace korvex::sim
