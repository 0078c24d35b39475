// DocPrefsLib over the company file's CompanyPrefs and UserPrefs tables.
#include <cinttypes>

#include "host/docprefslib.h"
#include "host/standin/companyfile.h"
#include "host/standin/hoststate.h"

namespace {

using korvex::standin::CompanyDb;
using korvex::standin::SqlStatement;
using Util::Status;
using Util::Ops::kEventGeneral;
using Util::Ops::kLevelError;

// A user id of 0 reads and writes the company preferences.
Status Read(const char* op, std::uint16_t user, const Util::TString& name, Util::TString& value) {
  sqlite3* db = CompanyDb();
  if (db == nullptr) {
    KX_MESSAGE(kLevelError, kEventGeneral)("%s: no company file is open.", op);
    return Status(Status::kNoCompanyFile);
  }
  // The user statement has a second parameter and the company statement does not, so the user id
  // is bound in the first case alone.
  SqlStatement stmt(db, user == 0 ? "SELECT value FROM CompanyPrefs WHERE name = ?1"
                                  : "SELECT value FROM UserPrefs WHERE name = ?1 AND user_id = ?2");
  stmt.BindText(1, name.c_str(), name.GetLength());
  if (user != 0) stmt.BindInt(2, user);
  int rc = stmt.Step();
  if (rc == SQLITE_DONE) return Status(Status::kPrefNotFound);  // an answer, not a fault: not logged
  if (rc != SQLITE_ROW) {
    KX_MESSAGE(kLevelError, kEventGeneral)("%s: reading \"%s\" failed: %s", op, name.c_str(), stmt.Error());
    return Status(Status::kIOError);
  }
  std::string text = stmt.ColumnText(0);
  // `value` is assigned on success alone. After a missing preference or an error it still holds
  // what the caller put there.
  value = Util::TString(text.data(), static_cast<int>(text.size()));
  return Status::OK();
}

Status Write(const char* op, std::uint16_t user, const Util::TString& name, const Util::TString& value) {
  sqlite3* db = CompanyDb();
  if (db == nullptr) {
    KX_MESSAGE(kLevelError, kEventGeneral)("%s: no company file is open.", op);
    return Status(Status::kNoCompanyFile);
  }
  // An empty name is refused before anything is written; Read makes no such check and would simply
  // look the name up.
  if (name.IsEmpty()) {
    KX_MESSAGE(kLevelError, kEventGeneral)("%s: a preference needs a name.", op);
    return Status(Status::kBadArgument);
  }
  // Comes after the checks of file and name, so a refused call leaves a pending fault for the next
  // real write.
  if (korvex::standin::ConsumeFault(korvex::standin::FaultKind::kPreferenceWrite)) {
    KX_MESSAGE(kLevelError, kEventGeneral)("%s: writing \"%s\" failed.", op, name.c_str());
    return Status(Status::kIOError);
  }
  // The parameters are numbered so that name and value are ?1 and ?2 in both statements and can be
  // bound the same way. The conflict key for users includes the user id, so two users may hold
  // different values under one name.
  SqlStatement stmt(db, user == 0 ? "INSERT INTO CompanyPrefs (name, value) VALUES (?1, ?2) "
                                    "ON CONFLICT (name) DO UPDATE SET value = excluded.value"
                                  : "INSERT INTO UserPrefs (user_id, name, value) VALUES (?3, ?1, ?2) "
                                    "ON CONFLICT (user_id, name) DO UPDATE SET value = excluded.value");
  stmt.BindText(1, name.c_str(), name.GetLength());
  stmt.BindText(2, value.c_str(), value.GetLength());
  if (user != 0) stmt.BindInt(3, user);
  if (stmt.Step() != SQLITE_DONE) {
    KX_MESSAGE(kLevelError, kEventGeneral)("%s: writing \"%s\" failed: %s", op, name.c_str(), stmt.Error());
    return Status(Status::kIOError);
  }
  // Reached after a successful write alone; the failing paths return earlier and do not pass the
  // seam.
  korvex::standin::PassSeam(korvex::standin::Seam::kPreferenceWrite);
  return Status::OK();
}

// The current user, or a failed status when there is none.
bool CurrentUser(const char* op, std::uint16_t& user) {
  // A 0 must not get past this point: Read and Write take it for the company, so a user's
  // preference would land in the company's table.
  user = korvex::standin::CurrentUserId();
  if (user != 0) return true;
  KX_MESSAGE(kLevelError, kEventGeneral)("%s: no company file is open.", op);
  return false;
}

}  // namespace

// Passes 0 as the user, which selects the company table; no current user is looked up.
Status DBPreferences::GetCompanyDBPreference(const Util::TString& name, Util::TString& value) {
  return Read("DBPreferences::GetCompanyDBPreference", 0, name, value);
}

Status DBPreferences::SetCompanyDBPreference(const Util::TString& name, const Util::TString& value) {
  return Write("DBPreferences::SetCompanyDBPreference", 0, name, value);
}

// The user is determined on each call, so the answer follows a change of the current user.
Status DBPreferences::GetUserDBPreference(const Util::TString& name, Util::TString& value) {
  const char* op = "DBPreferences::GetUserDBPreference";
  std::uint16_t user = 0;
  if (!CurrentUser(op, user)) return Status(Status::kNoCompanyFile);
  return Read(op, user, name, value);
}

// Fails before Write when there is no current user, so nothing is stored under the company
// instead.
Status DBPreferences::SetUserDBPreference(const Util::TString& name, const Util::TString& value) {
  const char* op = "DBPreferences::SetUserDBPreference";
  std::uint16_t user = 0;
  if (!CurrentUser(op, user)) return Status(Status::kNoCompanyFile);
  return Write(op, user, name, value);
}
