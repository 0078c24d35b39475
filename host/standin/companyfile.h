// The company file of the stand-in host: one SQLite database file holding
// the host's lists, transactions, merge history, users, preferences, the
// file manager's values and the attached-document table.  One company file
// is open at a time, as in the host; every library of the stand-in reaches it
// through CompanyDb().  Only the stand-in's own sources include this.
//
// All calls come on the host's UI thread.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace korvex::standin {

// Marks a database file as a company file ("KXCF"), and the version of its
// schema.
inline constexpr std::int32_t kCompanyFileApplicationId = 0x4B584346;
inline constexpr int kCompanyFileSchemaVersion = 1;

// Names of the file manager's values and the system-information items kept
// in the company file.
inline constexpr int kSysInfoCompanyName = 18;
inline constexpr int kSysInfoCompanyGUID = 22;
// Present (value "1") in the host's sample company files.
inline constexpr int kSysInfoSampleFile = 40;
inline constexpr const char* kFileValueDocManDBID = "DocManAssociatedDBID";
inline constexpr const char* kFileValuePrevDocManDBID = "PrevDocManAssociatedDBID";

// The owner every company file is made with.
inline constexpr std::uint16_t kOwnerUserId = 1;
inline constexpr const char* kOwnerUserName = "Admin";

// One prepared SQL statement.  Values are always bound, never spliced into
// the text.  A statement that failed to prepare reports !ok(); binding into
// it and stepping it fail quietly, and the caller logs Error().
class SqlStatement {
 public:
  SqlStatement(sqlite3* db, const char* sql);
  ~SqlStatement();
  SqlStatement(const SqlStatement&) = delete;
  SqlStatement& operator=(const SqlStatement&) = delete;

  bool ok() const { return m_stmt != nullptr && m_bindOk; }
  // Parameters count from 1.
  void BindInt(int index, std::int64_t value);
  void BindText(int index, const char* text, int length = -1);
  void BindText(int index, const std::string& text) { BindText(index, text.data(), static_cast<int>(text.size())); }
  // Binds `text` without a copy: it must stay as it is until the statement
  // has been stepped and reset (or destroyed).  For rows written in a loop,
  // where copying every value costs as much as storing it.
  void BindKeptText(int index, const char* text, int length);
  // SQLITE_ROW, SQLITE_DONE or an error code.
  int Step();
  // Makes the statement ready to run again with new bindings.
  void Reset();

  std::int64_t ColumnInt(int column) const;
  std::string ColumnText(int column) const;
  int ColumnType(int column) const;
  int ColumnCount() const;
  sqlite3_stmt* Handle() const { return m_stmt; }
  // The database's message for the last failure.
  const char* Error() const;

 private:
  sqlite3* m_db;
  sqlite3_stmt* m_stmt = nullptr;
  bool m_bindOk = true;
};

// Runs `sql` (no values); on failure logs it under `operation` and returns false.
bool ExecSql(sqlite3* db, const char* sql, const char* operation);

// A nested database transaction (a savepoint): everything written between
// its making and Release() lands together; destroying it unreleased rolls
// all of it back.  Works inside an open host transaction as well.
class SqlSavepoint {
 public:
  explicit SqlSavepoint(sqlite3* db);
  ~SqlSavepoint();
  SqlSavepoint(const SqlSavepoint&) = delete;
  SqlSavepoint& operator=(const SqlSavepoint&) = delete;

  bool ok() const { return m_open; }
  // Keeps the writes; false (and everything rolled back) when that fails.
  bool Release();

 private:
  sqlite3* m_db;
  bool m_open = false;
};

// The open company file's database, or null when none is open.
sqlite3* CompanyDb();
// The open company file's full path; empty when none is open.
std::filesystem::path CompanyFilePath();

// Makes a new company file at `path`, which must not exist yet: the schema,
// the system information (the company name, a new GUID) and the owner.
// Returns the new file's database handle for the caller to fill and close
// (sqlite3_close), or null with `error` set; a failed creation leaves no
// file behind.
sqlite3* CreateCompanyDatabase(const std::filesystem::path& path, const std::string& companyName, std::string* error);

// Fills a new company file's database with the demo company: names of every
// name type, items, accounts, transactions and two more host users.  The
// data follow from `seed` alone.  Runs in one database transaction; false
// (and nothing written) with `error` set on failure.
bool FillDemoCompany(sqlite3* db, std::uint32_t seed, std::string* error);

// Opens the company file at `path` as the host's company file.  The file
// that is open now is closed only once the new one has opened; on failure it
// stays open and `error` says why (no such file, not a company file, a
// schema of another version).
bool OpenCompanyFile(const std::filesystem::path& path, std::string* error);
// Closes the open company file (nothing when none is open).  A host
// transaction still open is rolled back.
void CloseCompanyFile();

// The current host user of the open company file; the owner after every
// opening, 0 when no company file is open.
std::uint16_t CurrentUserId();
void SetCurrentUserId(std::uint16_t id);

// Depth of the host's database transactions (TransactionManager); reset when
// the company file closes.
int& HostTransactionDepth();

// Logs a failed database call with the database's message.
void LogSqlFailure(const char* operation, sqlite3* db);

// The attached-document table's date-time text: "YYYY-MM-DD HH:MM:SS" in
// UTC, so that texts sort as their times do.  Years 0 to 9999 only: false
// for a time outside them.
bool FormatDbDateTime(std::int64_t seconds, std::string& out);
// Reads such a text back; false when it is not one.
bool ParseDbDateTime(const char* text, std::int64_t& seconds);

}  // namespace korvex::standin
