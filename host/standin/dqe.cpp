// HostToolsLib's query helper and database transactions.
#include "host/hosttoolslib.h"
#include "host/standin/companyfile.h"

// The wrapper owns one query object for its whole life. Selections, conditions, sort, execution
// and row reading go to that same object, so one call sees what the earlier ones set up.
DQEWrapper::DQEWrapper() : m_query(std::make_unique<DQE::DQEObject>()) {}
DQEWrapper::~DQEWrapper() = default;

bool DQEWrapper::SetSelect(std::int32_t fieldCode) {
  return m_query->SetSelect(fieldCode);
}

// There is one overload for each value type, so a value reaches the query object with its type
// intact: a bool is passed on as a bool, not widened to int.
DQE::Statement* DQEWrapper::SetStatement(std::int32_t fieldCode, int op, int value) {
  return m_query->SetStatement(fieldCode, op, value);
}
DQE::Statement* DQEWrapper::SetStatement(std::int32_t fieldCode, int op, unsigned value) {
  return m_query->SetStatement(fieldCode, op, value);
}
DQE::Statement* DQEWrapper::SetStatement(std::int32_t fieldCode, int op, std::int64_t value) {
  return m_query->SetStatement(fieldCode, op, value);
}
DQE::Statement* DQEWrapper::SetStatement(std::int32_t fieldCode, int op, bool value) {
  return m_query->SetStatement(fieldCode, op, value);
}
// Text needs this overload. Without it a string literal would convert to bool, which C++ prefers
// over building a TString, and the condition would compare with true.
DQE::Statement* DQEWrapper::SetStatement(std::int32_t fieldCode, int op, const char* value) {
  return m_query->SetStatement(fieldCode, op, value);
}
DQE::Statement* DQEWrapper::SetStatement(std::int32_t fieldCode, int op, const Util::TString& value) {
  return m_query->SetStatement(fieldCode, op, value);
}
// The operands are statements themselves, so the results of the other overloads can be joined, and
// joined again, into a larger condition.
DQE::Statement* DQEWrapper::SetStatement(DQE::Statement* left, int op, DQE::Statement* right) {
  return m_query->SetStatement(left, op, right);
}

bool DQEWrapper::SetSort(std::int32_t fieldCode, int direction) {
  return m_query->SetSort(fieldCode, direction);
}

Util::Status DQEWrapper::DoQuery() {
  return m_query->Execute();
}
DQE::IDBResultSetRow* DQEWrapper::First() {
  return m_query->First();
}
DQE::IDBResultSetRow* DQEWrapper::Next() {
  return m_query->Next();
}

std::int32_t DQEWrapper::GetInt(const DQE::IDBResultSetRow* row, int column) const {
  return m_query->GetInt(row, column);
}
std::int16_t DQEWrapper::GetShort(const DQE::IDBResultSetRow* row, int column) const {
  return m_query->GetShort(row, column);
}
std::uint32_t DQEWrapper::GetUnsigned(const DQE::IDBResultSetRow* row, int column) const {
  return m_query->GetUnsigned(row, column);
}
bool DQEWrapper::GetBoolean(const DQE::IDBResultSetRow* row, int column) const {
  return m_query->GetBoolean(row, column);
}
Util::TString DQEWrapper::GetString(const DQE::IDBResultSetRow* row, int column) const {
  return m_query->GetString(row, column);
}
DateType32 DQEWrapper::GetDateType(const DQE::IDBResultSetRow* row, int column) const {
  return m_query->GetDateType(row, column);
}
TViewType DQEWrapper::GetTViewType(const DQE::IDBResultSetRow* row, int column) const {
  return m_query->GetTViewType(row, column);
}
TransPtrType DQEWrapper::GetTransPtrType(const DQE::IDBResultSetRow* row, int column) const {
  return m_query->GetTransPtrType(row, column);
}
ListElementIDType DQEWrapper::GetListElementIDType(const DQE::IDBResultSetRow* row, int column) const {
  return m_query->GetListElementIDType(row, column);
}

// ---- TransactionManager ------------------------------------------------------
// Each host transaction is a savepoint of its own name, so that transactions
// nest and the batches of AttachedDocLib nest inside them.

namespace {

// Turns the bool of ExecSql into the host's return code, 0 for success and 1 for failure. The
// operation text names the calling method in the message.
std::int32_t RunTransactionSql(const char* sql, const char* operation) {
  sqlite3* db = korvex::standin::CompanyDb();
  if (db == nullptr) {
    KX_MESSAGE(Util::Ops::kLevelError, Util::Ops::kEventGeneral)("%s: no company file is open.", operation);
    return 1;
  }
  return korvex::standin::ExecSql(db, sql, operation) ? 0 : 1;
}

// Guards the two calls that close a transaction: at depth 0 they return 1 before any SQL is run.
bool TransactionOpen(const char* operation) {
  if (korvex::standin::HostTransactionDepth() > 0) return true;
  KX_MESSAGE(Util::Ops::kLevelError, Util::Ops::kEventGeneral)("%s: no transaction is open.", operation);
  return false;
}

}  // namespace

std::int32_t TransactionManager::BeginTransaction() {
  std::int32_t rc = RunTransactionSql("SAVEPOINT kx_host_transaction", "TransactionManager::BeginTransaction");
  // The depth is a reference into shared state and is raised only after the savepoint exists, so a
  // failed begin needs no matching end or abort.
  if (rc == 0) ++korvex::standin::HostTransactionDepth();
  return rc;
}

// SQLite applies RELEASE to the innermost savepoint of that name. After two begins the depth is 2;
// the first end folds the inner changes into the outer transaction, where an abort can still undo
// them, and leaves depth 1.
std::int32_t TransactionManager::EndTransaction() {
  const char* op = "TransactionManager::EndTransaction";
  if (!TransactionOpen(op)) return 1;
  std::int32_t rc = RunTransactionSql("RELEASE kx_host_transaction", op);
  if (rc == 0) --korvex::standin::HostTransactionDepth();
  return rc;
}

std::int32_t TransactionManager::AbortTransaction() {
  const char* op = "TransactionManager::AbortTransaction";
  if (!TransactionOpen(op)) return 1;
  // ROLLBACK TO undoes the changes but leaves the savepoint open, so the RELEASE after it is
  // needed to close it. Without that, SQLite would hold one more savepoint than the depth counts.
  std::int32_t rc = RunTransactionSql("ROLLBACK TO kx_host_transaction; RELEASE kx_host_transaction", op);
  if (rc == 0) --korvex::standin::HostTransactionDepth();
  return rc;
}
