// PrefsLib over the company file's HostUsers, CF_SYSINFO and Transactions
// tables.
#include "host/prefslib.h"
#include "host/standin/companyfile.h"

namespace {

using korvex::standin::CompanyDb;
using korvex::standin::SqlStatement;

// The defaults describe a user that was not found, so a failed or skipped lookup needs no separate
// error value.
struct UserRow {
  bool found = false;
  bool owner = false;
  bool admin = false;
  std::string name;
  std::string fullName;
};

UserRow ReadUser(unsigned short id) {
  UserRow row;
  sqlite3* db = CompanyDb();
  // Id 0 counts as no user and never reaches the table.
  if (db == nullptr || id == 0) return row;
  SqlStatement stmt(db, "SELECT name, full_name, is_owner, is_admin FROM HostUsers WHERE user_id = ?1");
  stmt.BindInt(1, id);
  int rc = stmt.Step();
  if (rc == SQLITE_ROW) {
    row.found = true;
    row.name = stmt.ColumnText(0);
    row.fullName = stmt.ColumnText(1);
    row.owner = stmt.ColumnInt(2) != 0;
    // An owner is an admin whatever is_admin holds: is_owner 1 with is_admin 0 still gives admin
    // true.
    row.admin = row.owner || stmt.ColumnInt(3) != 0;
  } else if (rc != SQLITE_DONE) {
    // SQLITE_DONE only means that no row has this id, so it is not logged.
    korvex::standin::LogSqlFailure("Reading a host user", db);
  }
  return row;
}

// The handle is an address that stands for the open company file.
PrefsTag* CompanyHandle() {
  static char handle;
  return reinterpret_cast<PrefsTag*>(&handle);
}

}  // namespace

unsigned short GetCurrentUserID() {
  return korvex::standin::CurrentUserId();
}

// The result points to one static object that each call reads anew and overwrites, so a pointer
// kept from an earlier call shows the latest user.
CUser* GetCurrentUser() {
  static CUser current;
  unsigned short id = GetCurrentUserID();
  UserRow row = ReadUser(id);
  current = row.found ? CUser(id, row.owner, row.admin) : CUser();
  return &current;
}

bool CurrentUserIsAdminUser() {
  return GetCurrentUser()->IsAdmin();
}

Util::TString KXGetUserName(unsigned short userID, int mode) {
  UserRow row = ReadUser(userID);
  // Mode 0 prefers the full name and falls back to the short one when it is empty; an unknown user
  // gives an empty string.
  const std::string& name = (mode == 0 && !row.fullName.empty()) ? row.fullName : row.name;
  return Util::TString(name.data(), static_cast<int>(name.size()));
}

Util::TString PrefsTag::GetCompanyName(PrefsTag* const& handle) {
  sqlite3* db = CompanyDb();
  // The handle is only tested for null; the data comes from whatever CompanyDb returns now.
  if (handle == nullptr || db == nullptr) return Util::TString();
  SqlStatement stmt(db, "SELECT value FROM CF_SYSINFO WHERE item = ?1");
  stmt.BindInt(1, korvex::standin::kSysInfoCompanyName);
  // A missing row is logged here like a failed read, unlike in GetCurrentFileIsSample.
  if (stmt.Step() != SQLITE_ROW) {
    korvex::standin::LogSqlFailure("Reading the company name", db);
    return Util::TString();
  }
  std::string name = stmt.ColumnText(0);
  return Util::TString(name.data(), static_cast<int>(name.size()));
}

PrefsTag* PrefGetPrefHandle() {
  return CompanyDb() ? CompanyHandle() : nullptr;
}

bool GetCurrentFileIsSample(PrefsTag* const& handle) {
  sqlite3* db = CompanyDb();
  if (handle == nullptr || db == nullptr) return false;
  SqlStatement stmt(db, "SELECT value FROM CF_SYSINFO WHERE item = ?1");
  stmt.BindInt(1, korvex::standin::kSysInfoSampleFile);
  int rc = stmt.Step();
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) korvex::standin::LogSqlFailure("Reading the sample flag", db);
  // Only the exact text "1" marks a sample; a missing row or a failed read gives false.
  return rc == SQLITE_ROW && stmt.ColumnText(0) == "1";
}

std::int32_t CDynamicPrefs::GetTotTrans() {
  sqlite3* db = CompanyDb();
  if (db == nullptr) return 0;
  SqlStatement stmt(db, "SELECT COUNT(*) FROM Transactions WHERE is_source_bool = 1");
  // COUNT(*) yields a row even for an empty table, so anything else is a failure.
  if (stmt.Step() != SQLITE_ROW) {
    korvex::standin::LogSqlFailure("Counting the transactions", db);
    return 0;
  }
  return static_cast<std::int32_t>(stmt.ColumnInt(0));
}
