/*
 * Keeps one SQLite database open as the company file and gives the rest of the host its
 * connection, current user and transaction depth through g_company. Creating a file returns a
 * separate connection and does not make it the open one; opening checks the new file completely
 * before it closes the old. SQL runs through SqlStatement, which hands prepared statements of the
 * open file back to a small pool, or through ExecSql for whole scripts, with SqlSavepoint around
 * changes that belong together. Closing empties the pool before the connection goes. Date-time
 * texts are converted to and from seconds since 1970 in UTC.
 */
#include "host/standin/companyfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>
#include <vector>

#include "host/appcorelib.h"
#include "host/standin/civildate.h"
#include "host/utilitieslib.h"

namespace korvex::standin {
namespace {

using Util::Ops::kEventGeneral;
using Util::Ops::kLevelError;
using Util::Ops::kLevelWarning;

// A null db means that no company file is open. Closing replaces the whole struct, so user and
// depth cannot carry over to the next file.
struct OpenCompany {
  sqlite3* db = nullptr;
  std::filesystem::path path;
  std::uint16_t currentUser = 0;
  int transactionDepth = 0;
};

OpenCompany g_company;

// Statements of the open company file kept prepared, reset, for their next
// use: rows and preferences are written in loops (a migration writes a row
// and its status record for every file), and preparing a statement costs
// as much as running it.  Only the open company file's statements are
// kept, and they are finalized before it closes.
struct IdleStatement {
  sqlite3* db;
  sqlite3_stmt* stmt;
};
// Once this many are idle, a further statement is finalized instead of kept.
constexpr std::size_t kIdleStatementsKept = 32;
// Guards the list only. A statement in use is not in the list and belongs to its SqlStatement.
std::mutex g_idleMutex;
std::vector<IdleStatement> g_idle;

// The list is emptied under the lock and the statements are finalized outside it, so the lock is
// held only for the swap.
void FinalizeIdleStatements() {
  std::vector<IdleStatement> idle;
  {
    std::lock_guard<std::mutex> lock(g_idleMutex);
    idle.swap(g_idle);
  }
  for (const IdleStatement& kept : idle) sqlite3_finalize(kept.stmt);
}

// Each table holds what one host library keeps in the company file.
const char* const kSchema = R"sql(
CREATE TABLE CF_SYSINFO (
  item INTEGER PRIMARY KEY,
  value TEXT NOT NULL);
CREATE TABLE FileManagerValues (
  name TEXT PRIMARY KEY,
  value TEXT NOT NULL);
CREATE TABLE HostUsers (
  user_id INTEGER PRIMARY KEY CHECK (user_id BETWEEN 1 AND 65535),
  name TEXT NOT NULL UNIQUE COLLATE NOCASE,
  full_name TEXT NOT NULL DEFAULT '',
  is_owner INTEGER NOT NULL DEFAULT 0,
  is_admin INTEGER NOT NULL DEFAULT 0);
CREATE TABLE CompanyPrefs (
  name TEXT PRIMARY KEY COLLATE NOCASE,
  value TEXT NOT NULL);
CREATE TABLE UserPrefs (
  user_id INTEGER NOT NULL,
  name TEXT NOT NULL COLLATE NOCASE,
  value TEXT NOT NULL,
  PRIMARY KEY (user_id, name));
CREATE TABLE Names (
  recnum INTEGER PRIMARY KEY,
  time_stamp INTEGER NOT NULL,
  name_type INTEGER NOT NULL,
  name TEXT NOT NULL,
  parent_recnum INTEGER NOT NULL DEFAULT 0,
  is_deleted INTEGER NOT NULL DEFAULT 0,
  has_attachments_bool INTEGER NOT NULL DEFAULT 0);
CREATE TABLE Items (
  recnum INTEGER PRIMARY KEY,
  time_stamp INTEGER NOT NULL,
  item_type INTEGER NOT NULL,
  name TEXT NOT NULL,
  parent_recnum INTEGER NOT NULL DEFAULT 0,
  is_deleted INTEGER NOT NULL DEFAULT 0,
  has_attachments_bool INTEGER NOT NULL DEFAULT 0);
CREATE TABLE Accounts (
  recnum INTEGER PRIMARY KEY,
  time_stamp INTEGER NOT NULL,
  account_type INTEGER NOT NULL,
  account_number TEXT NOT NULL DEFAULT '',
  name TEXT NOT NULL,
  parent_recnum INTEGER NOT NULL DEFAULT 0,
  is_deleted INTEGER NOT NULL DEFAULT 0,
  has_attachments_bool INTEGER NOT NULL DEFAULT 0);
CREATE TABLE Transactions (
  line_id INTEGER PRIMARY KEY,
  transaction_id INTEGER NOT NULL,
  is_source_bool INTEGER NOT NULL,
  transaction_view_type INTEGER NOT NULL,
  transaction_date INTEGER NOT NULL,
  doc_num TEXT NOT NULL DEFAULT '',
  amount INTEGER NOT NULL DEFAULT 0,
  timestamp_tms INTEGER NOT NULL,
  customer_id INTEGER NOT NULL DEFAULT 0,
  vendor_id INTEGER NOT NULL DEFAULT 0,
  other_id INTEGER NOT NULL DEFAULT 0,
  employee_id INTEGER NOT NULL DEFAULT 0,
  account_id INTEGER NOT NULL DEFAULT 0,
  item_id INTEGER NOT NULL DEFAULT 0,
  memo TEXT NOT NULL DEFAULT '',
  has_attachments_bool INTEGER NOT NULL DEFAULT 0);
CREATE INDEX TransactionsById ON Transactions (transaction_id, is_source_bool);
CREATE INDEX TransactionsBySource ON Transactions (is_source_bool, transaction_id);
CREATE TABLE MergedListElements (
  merge_id INTEGER PRIMARY KEY,
  list_type INTEGER NOT NULL,
  absorbed_element_id INTEGER NOT NULL,
  merged_element_id INTEGER NOT NULL,
  merge_time INTEGER NOT NULL);
CREATE TABLE AttachedDoc (
  attached_doc_id INTEGER PRIMARY KEY AUTOINCREMENT,
  entity_kind INTEGER NOT NULL,
  entity_type INTEGER NOT NULL,
  entity_ident INTEGER NOT NULL,
  attachment_size INTEGER NOT NULL,
  is_local INTEGER NOT NULL,
  npp_record_ident INTEGER NOT NULL,
  doc_entry_date TEXT NOT NULL,
  doc_creation_date TEXT NOT NULL,
  doc_last_access_date TEXT NOT NULL,
  filename TEXT NOT NULL,
  display_filename TEXT NOT NULL,
  title TEXT NOT NULL,
  description TEXT NOT NULL,
  keywords TEXT NOT NULL,
  comments TEXT NOT NULL,
  X_attached_to TEXT NOT NULL,
  kxuser_name TEXT NOT NULL,
  npp_user_ident TEXT NOT NULL,
  npp_update_id TEXT NOT NULL);
CREATE INDEX AttachedDocByEntity ON AttachedDoc (entity_kind, entity_ident);
)sql";

void SetError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

// A GUID in its registry form, "{8-4-4-4-12}" upper-case hexadecimal, of
// random version 4.  Always from the system's random source: two company
// files never share one, whatever their demo seed.
std::string NewGuid() {
  std::random_device rd;
  unsigned char b[16];
  for (int i = 0; i < 16; i += 4) {
    std::uint32_t r = rd();
    std::memcpy(b + i, &r, 4);
  }
  // Version and variant bits: the upper half of byte 6 becomes 4 (0xA7 turns into 0x47), and the
  // top two bits of byte 8 become 10 (0xFF turns into 0xBF).
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
  char text[40];
  std::snprintf(text, sizeof text, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", b[0], b[1],
                b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
  return text;
}

// Opens a database file and checks that it is a company file of this
// schema; null with `error` set otherwise.
sqlite3* OpenAndCheck(const std::filesystem::path& path, std::string* error) {
  // What stands at the path is told in the host's own words; the database
  // library would only say that it cannot open it.
  struct stat st {};
  // stat follows symbolic links, so a link to a company file is accepted and a dangling one is
  // reported as not existing.
  if (::stat(path.c_str(), &st) != 0) {
    SetError(error, errno == ENOENT ? path.string() + " does not exist"
                                    : "cannot open " + path.string() + ": " + std::strerror(errno));
    return nullptr;
  }
  if (S_ISDIR(st.st_mode)) {
    SetError(error, path.string() + " is a folder, not a company file");
    return nullptr;
  }
  if (!S_ISREG(st.st_mode)) {
    SetError(error, path.string() + " is not a company file");
    return nullptr;
  }
  if (::access(path.c_str(), R_OK | W_OK) != 0) {
    SetError(error, "cannot open " + path.string() + ": " + std::strerror(errno));
    return nullptr;
  }
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  if (rc != SQLITE_OK) {
    SetError(error, "cannot open " + path.string() + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
    // SQLite usually hands out a connection even when opening fails; it carries the message read
    // above and still has to be closed. Closing null does nothing.
    sqlite3_close(db);
    return nullptr;
  }
  sqlite3_extended_result_codes(db, 1);
  // Waits up to two seconds for another connection's lock before a statement fails as busy.
  sqlite3_busy_timeout(db, 2000);
  std::int64_t applicationId = 0;
  std::int64_t version = 0;
  bool readable = false;
  {
    // Opening does not read the file yet, so one that is not a database first shows here. The
    // block also ends both statements before the closes below: sqlite3_close refuses a connection
    // with unfinalized statements. This connection is not g_company's, so they are finalized and
    // not pooled.
    SqlStatement app(db, "PRAGMA application_id");
    if (app.ok() && app.Step() == SQLITE_ROW) {
      applicationId = app.ColumnInt(0);
      SqlStatement ver(db, "PRAGMA user_version");
      if (ver.ok() && ver.Step() == SQLITE_ROW) {
        version = ver.ColumnInt(0);
        readable = true;
      }
    }
  }
  if (!readable || applicationId != kCompanyFileApplicationId) {
    SetError(error, path.string() + " is not a company file");
    sqlite3_close(db);
    return nullptr;
  }
  if (version != kCompanyFileSchemaVersion) {
    SetError(error, path.string() + " is a company file of another version (" + std::to_string(version) + ")");
    sqlite3_close(db);
    return nullptr;
  }
  // With the write-ahead log and normal syncing, a commit survives the
  // process being killed at any moment, with one write of the log instead of
  // the rollback journal's several flushes; a power loss can lose the latest
  // commits, never the file's consistency.
  if (!ExecSql(db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL", "OpenCompanyFile")) {
    SetError(error, "cannot open " + path.string() + ": " + sqlite3_errmsg(db));
    sqlite3_close(db);
    return nullptr;
  }
  return db;
}

}  // namespace

// ---- SqlStatement ------------------------------------------------------------

SqlStatement::SqlStatement(sqlite3* db, const char* sql) : m_db(db) {
  if (db == nullptr) return;
  const bool keep = db == g_company.db;
  if (keep) {
    std::lock_guard<std::mutex> lock(g_idleMutex);
    for (auto it = g_idle.begin(); it != g_idle.end(); ++it) {
      if (it->db == db && std::strcmp(sqlite3_sql(it->stmt), sql) == 0) {
        m_stmt = it->stmt;
        g_idle.erase(it);
        return;
      }
    }
  }
  if (sqlite3_prepare_v3(db, sql, -1, keep ? SQLITE_PREPARE_PERSISTENT : 0, &m_stmt, nullptr) != SQLITE_OK) {
    sqlite3_finalize(m_stmt);
    m_stmt = nullptr;
  }
}

// The statement goes back only if its connection is still the open company file's. Resetting ends
// a query that was not read to its end, and clearing the bindings keeps old values from reaching
// the next user. When the list is full the statement is finalized.
SqlStatement::~SqlStatement() {
  if (m_stmt == nullptr) return;
  if (m_db == g_company.db) {
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
    std::lock_guard<std::mutex> lock(g_idleMutex);
    if (g_idle.size() < kIdleStatementsKept) {
      g_idle.push_back(IdleStatement{m_db, m_stmt});
      return;
    }
  }
  sqlite3_finalize(m_stmt);
}

// A failed bind is not returned to the caller. It is remembered in m_bindOk, which Error() reports
// and Reset() sets back.
void SqlStatement::BindInt(int index, std::int64_t value) {
  if (m_stmt == nullptr || sqlite3_bind_int64(m_stmt, index, value) != SQLITE_OK) m_bindOk = false;
}

// Null text is bound as an empty string, not as SQL NULL, which the schema's NOT NULL columns
// would reject. SQLite copies the text, so the caller's buffer may go at once.
void SqlStatement::BindText(int index, const char* text, int length) {
  if (m_stmt == nullptr ||
      sqlite3_bind_text(m_stmt, index, text ? text : "", text ? length : 0, SQLITE_TRANSIENT) != SQLITE_OK)
    m_bindOk = false;
}

// SQLite keeps only the pointer here: the text must stay alive and unchanged until the parameter
// is bound again, Reset() is called or the object ends.
void SqlStatement::BindKeptText(int index, const char* text, int length) {
  if (m_stmt == nullptr ||
      sqlite3_bind_text(m_stmt, index, text ? text : "", text ? length : 0, SQLITE_STATIC) != SQLITE_OK)
    m_bindOk = false;
}

int SqlStatement::Step() {
  if (!ok()) return SQLITE_MISUSE;
  return sqlite3_step(m_stmt);
}

// Clears the bindings too, so a loop must bind every parameter again for each row; one left out
// would be NULL.
void SqlStatement::Reset() {
  if (m_stmt == nullptr) return;
  sqlite3_reset(m_stmt);
  sqlite3_clear_bindings(m_stmt);
  m_bindOk = true;
}

std::int64_t SqlStatement::ColumnInt(int column) const {
  return m_stmt ? sqlite3_column_int64(m_stmt, column) : 0;
}

std::string SqlStatement::ColumnText(int column) const {
  if (m_stmt == nullptr) return {};
  // The text must be fetched before its length, since fetching may convert the value and the byte
  // count is that of the converted form. Using the length keeps embedded zero bytes; SQL NULL
  // becomes an empty string.
  const unsigned char* text = sqlite3_column_text(m_stmt, column);
  int length = sqlite3_column_bytes(m_stmt, column);
  return text ? std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length)) : std::string();
}

int SqlStatement::ColumnType(int column) const {
  return m_stmt ? sqlite3_column_type(m_stmt, column) : SQLITE_NULL;
}

int SqlStatement::ColumnCount() const {
  return m_stmt ? sqlite3_column_count(m_stmt) : 0;
}

const char* SqlStatement::Error() const {
  if (m_db == nullptr) return "no company file is open";
  // Tested before SQLite is asked, because the connection's last message may belong to a different
  // call.
  if (!m_bindOk) return "a value could not be bound";
  return sqlite3_errmsg(m_db);
}

// Runs statements separated by semicolons and stops at the first that fails. Those before it stay
// in effect unless a transaction or savepoint surrounds them. SQLite allocates the message, so it
// is freed with sqlite3_free, which accepts null.
bool ExecSql(sqlite3* db, const char* sql, const char* operation) {
  char* message = nullptr;
  if (db != nullptr && sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
  KX_MESSAGE(kLevelError, kEventGeneral)("%s failed: %s", operation, message ? message : "no company file is open");
  sqlite3_free(message);
  return false;
}

// ---- SqlSavepoint ------------------------------------------------------------

SqlSavepoint::SqlSavepoint(sqlite3* db) : m_db(db) {
  m_open = ExecSql(db, "SAVEPOINT kx_batch", "Starting a batch");
}

SqlSavepoint::~SqlSavepoint() {
  if (!m_open) return;
  // Rolling back undoes the changes but leaves the savepoint in place, so it must also be
  // released.
  ExecSql(m_db, "ROLLBACK TO kx_batch", "Rolling back a batch");
  ExecSql(m_db, "RELEASE kx_batch", "Ending a batch");
}

bool SqlSavepoint::Release() {
  if (!m_open) return false;
  if (!ExecSql(m_db, "RELEASE kx_batch", "Committing a batch")) return false;  // the destructor rolls back
  m_open = false;
  return true;
}

// ---- The open company file -----------------------------------------------------

sqlite3* CompanyDb() {
  return g_company.db;
}

std::filesystem::path CompanyFilePath() {
  return g_company.db ? g_company.path : std::filesystem::path();
}

// Returns the new database as an open connection that the caller must close; g_company is not
// touched. Once the file has been made here, each failure removes it again. If the exclusive open
// fails nothing is removed, as whatever stands at the path is not ours.
sqlite3* CreateCompanyDatabase(const std::filesystem::path& path, const std::string& companyName, std::string* error) {
  if (path.empty()) {
    SetError(error, "a company file needs a path");
    return nullptr;
  }
  std::error_code ec;
  if (companyName.empty()) {
    SetError(error, "a company file needs a company name");
    return nullptr;
  }
  // The file is made here, owner-only whatever the umask or the folder, and
  // only when nothing stands at the path; the database library then fills
  // the empty file (its journals take the file's mode).
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    // Saved at once, because the file system checks below may change errno.
    int why = errno;
    // A bare file name has no parent part; the current folder is meant.
    std::filesystem::path folder = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
    if (why == EEXIST) {
      SetError(error, path.string() + (std::filesystem::is_directory(path, ec) ? " is a folder" : " already exists"));
    } else if (why == ENOENT || (why == ENOTDIR && !std::filesystem::is_directory(folder, ec))) {
      SetError(error, "cannot create " + path.string() + ": the folder " + folder.string() + " does not exist");
    } else {
      SetError(error, "cannot create " + path.string() + ": " + std::strerror(why));
    }
    return nullptr;
  }
  // The umask may have taken bits from the mode given to open, so it is set again. errno is read
  // before close can change it.
  int modeError = ::fchmod(fd, 0600) == 0 ? 0 : errno;
  ::close(fd);
  if (modeError != 0) {
    SetError(error, "cannot create " + path.string() + ": " + std::strerror(modeError));
    std::filesystem::remove(path, ec);
    return nullptr;
  }
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc != SQLITE_OK) {
    SetError(error, "cannot create " + path.string() + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
    sqlite3_close(db);
    std::filesystem::remove(path, ec);
    return nullptr;
  }
  sqlite3_extended_result_codes(db, 1);
  bool made = ExecSql(db, "BEGIN", "Creating a company file") && ExecSql(db, kSchema, "Creating a company file");
  if (made) {
    // The block finalizes the statement before the connection may be closed below.
    SqlStatement sys(db, "INSERT INTO CF_SYSINFO (item, value) VALUES (?, ?)");
    sys.BindInt(1, kSysInfoCompanyName);
    sys.BindText(2, companyName);
    made = sys.Step() == SQLITE_DONE;
    // Resetting also drops the bound values, so both parameters are bound again for the second
    // row.
    sys.Reset();
    sys.BindInt(1, kSysInfoCompanyGUID);
    sys.BindText(2, NewGuid());
    made = made && sys.Step() == SQLITE_DONE;
  }
  if (made) {
    SqlStatement owner(db, "INSERT INTO HostUsers (user_id, name, is_owner, is_admin) VALUES (?, ?, 1, 1)");
    owner.BindInt(1, kOwnerUserId);
    owner.BindText(2, kOwnerUserName);
    made = owner.Step() == SQLITE_DONE;
  }
  char pragmas[128];
  std::snprintf(pragmas, sizeof pragmas, "PRAGMA application_id = %" PRId32 "; PRAGMA user_version = %d; COMMIT",
                kCompanyFileApplicationId, kCompanyFileSchemaVersion);
  made = made && ExecSql(db, pragmas, "Creating a company file");
  if (!made) {
    SetError(error, std::string("cannot create ") + path.string() + ": " + sqlite3_errmsg(db));
    sqlite3_close(db);
    std::filesystem::remove(path, ec);
    return nullptr;
  }
  return db;
}

// The new file is opened and checked first, so on failure the current company file stays open with
// its user and depth. On success the owner becomes the current user.
bool OpenCompanyFile(const std::filesystem::path& path, std::string* error) {
  std::error_code ec;
  // Made absolute so that the stored path keeps its meaning if the working directory changes; if
  // that fails, the path is used as given.
  std::filesystem::path full = std::filesystem::absolute(path, ec);
  if (ec) full = path;
  sqlite3* db = OpenAndCheck(full, error);
  if (db == nullptr) {
    KX_MESSAGE(kLevelError, kEventGeneral)
    ("Opening the company file %s failed: %s", full.c_str(), error ? error->c_str() : "");
    return false;
  }
  CloseCompanyFile();
  g_company.db = db;
  g_company.path = full.lexically_normal();
  g_company.currentUser = kOwnerUserId;
  g_company.transactionDepth = 0;
  return true;
}

// Does nothing when no file is open. Idle statements are finalized first because they belong to
// this connection, and g_company is cleared last because the steps before still use it.
void CloseCompanyFile() {
  if (g_company.db == nullptr) return;
  FinalizeIdleStatements();
  // Either sign is enough: the host's own depth counter, or SQLite having left autocommit mode, as
  // it does inside an explicit transaction or an outermost savepoint.
  if (g_company.transactionDepth > 0 || !sqlite3_get_autocommit(g_company.db)) {
    KX_MESSAGE(kLevelWarning, kEventGeneral)
    ("The company file closes with a database transaction open; it is "
     "rolled back.");
    ExecSql(g_company.db, "ROLLBACK", "Rolling back at close");
  }
  // Unlike sqlite3_close, this form accepts statements still in use; the connection then ends when
  // the last of them is finalized.
  if (sqlite3_close_v2(g_company.db) != SQLITE_OK) LogSqlFailure("Closing the company file", g_company.db);
  g_company = OpenCompany{};
}

std::uint16_t CurrentUserId() {
  return g_company.db ? g_company.currentUser : 0;
}

// The id is stored without checking it against HostUsers. CurrentUserId() still gives 0 while no
// file is open, and opening a file sets the owner again.
void SetCurrentUserId(std::uint16_t id) {
  g_company.currentUser = id;
}

// Returned by reference, so callers change the counter itself; opening and closing a company file
// set it back to 0.
int& HostTransactionDepth() {
  return g_company.transactionDepth;
}

void LogSqlFailure(const char* operation, sqlite3* db) {
  KX_MESSAGE(kLevelError, kEventGeneral)
  ("%s failed: %s", operation, db ? sqlite3_errmsg(db) : "no company file is open");
}

bool FormatDbDateTime(std::int64_t seconds, std::string& out) {
  // 0000-01-01 00:00:00 and 9999-12-31 23:59:59 UTC.
  constexpr std::int64_t kFirst = -62167219200LL;
  // These limits keep the year within four digits. Outside them the function returns false and
  // leaves the output alone.
  constexpr std::int64_t kLast = 253402300799LL;
  if (seconds < kFirst || seconds > kLast) return false;
  // Rounds down for negative times, where plain division would round toward zero. For -1 this
  // gives day -1 and a rest of 86399, that is 1969-12-31 23:59:59; the rest therefore stays within
  // 0 to 86399.
  std::int64_t days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
  std::int64_t rest = seconds - days * 86400;
  std::int64_t year = 0;
  unsigned month = 0, day = 0;
  CivilFromDays(days, year, month, day);
  // "YYYY-MM-DD hh:mm:ss", written digit by digit: rows are written in
  // batches of thousands, three times each.
  char text[19];
  auto put = [&text](int at, unsigned value, int digits) {
    // Fills from the last digit backwards, which pads with zeros: month 3 in two digits becomes
    // "03".
    for (int i = digits - 1; i >= 0; --i, value /= 10) text[at + i] = static_cast<char>('0' + value % 10);
  };
  put(0, static_cast<unsigned>(year), 4);
  text[4] = '-';
  put(5, month, 2);
  text[7] = '-';
  put(8, day, 2);
  text[10] = ' ';
  put(11, static_cast<unsigned>(rest / 3600), 2);
  text[13] = ':';
  put(14, static_cast<unsigned>(rest / 60 % 60), 2);
  text[16] = ':';
  put(17, static_cast<unsigned>(rest % 60), 2);
  // The array has no terminating zero, so the length must be given.
  out.assign(text, sizeof text);
  return true;
}

// The shape is checked before any number is read, so num() meets digits only. The output is set
// only when the whole text is valid.
bool ParseDbDateTime(const char* text, std::int64_t& seconds) {
  if (text == nullptr || std::strlen(text) != 19) return false;
  static const char kShape[] = "dddd-dd-dd dd:dd:dd";
  for (int i = 0; i < 19; ++i) {
    bool digit = text[i] >= '0' && text[i] <= '9';
    if (kShape[i] == 'd' ? !digit : text[i] != kShape[i]) return false;
  }
  auto num = [&](int at, int count) {
    int v = 0;
    for (int i = 0; i < count; ++i) v = v * 10 + (text[at + i] - '0');
    return v;
  };
  int year = num(0, 4), month = num(5, 2), day = num(8, 2), hour = num(11, 2), minute = num(14, 2), second = num(17, 2);
  if (month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59 || second > 59) return false;
  // February is listed with 29 days, and the leap test then rejects the 29th in other years:
  // 2000-02-29 passes, 1900-02-29 does not.
  static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (day > kDays[month - 1] || (month == 2 && day == 29 && !leap)) return false;
  // The day count is 64-bit, so the product cannot overflow an int. "1970-01-02 01:00:00" gives
  // 86400 + 3600 = 90000.
  seconds = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 + hour * 3600 +
            minute * 60 + second;
  return true;
}

}  // namespace korvex::standin

// ---- AppCoreLib: the company file ---------------------------------------------

Util::TString GetDataFilename() {
  // The path is empty when no company file is open, and so is the returned text.
  std::filesystem::path path = korvex::standin::CompanyFilePath();
  return Util::TString(path.c_str());
}

bool SystemIsOpen() {
  return korvex::standin::CompanyDb() != nullptr;
}
