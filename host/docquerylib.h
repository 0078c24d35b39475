// DocQueryLib: the host's data query engine over the company file.  A query
// names its columns by host field code (the codes of the attached-document
// table, the transactions and the merged list elements), takes a condition
// built of statements, an optional sorting, and returns its rows, which are
// read by column index with typed getters.  Values are always bound, never
// written into the query text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/hostlistslib.h"
#include "host/hosttypes.h"
#include "host/platform.h"
#include "host/utilitieslib.h"

namespace DBMgr {
class DMTransactionHelper;
}

namespace DQE {

// One row of a query's result; owned by its query and valid until the query
// runs again or is destroyed.
class IDBResultSetRow;
// One condition of a query; owned by its query.
struct Statement;

// Operators of SetStatement.
enum Operator : int {
  kOpAnd = 2,    // both statements hold
  kOpIn = 4,     // the column's value is one of a list: the text "(1,2,3)"
  kOpEqual = 6,  // the column's value equals the value
};

// Aggregates of SetSelect, over all matching rows.
enum Aggregate : int {
  kAggregateNone = 0,
  kAggregateCount = 1,
  kAggregateSum = 2,
  kAggregateMin = 3,
  kAggregateMax = 4
};

// Directions of SetSort.
enum SortDirection : int { kSortAscending = 1, kSortDescending = 2 };

// One query.  Every column, statement and sorting must name fields of one
// table.  A call with a field code the engine does not know, an operator it
// does not know or a value that does not fit the column is logged and makes
// the query fail when it runs.
class DQEObject {
 public:
  DQEObject();
  ~DQEObject();
  DQEObject(const DQEObject&) = delete;
  DQEObject& operator=(const DQEObject&) = delete;

  // Adds a column to the result; the first column is index 0.  Either every
  // column is aggregated or none.  False when the code is not known.
  bool SetSelect(std::int32_t fieldCode, int aggregate = kAggregateNone);

  // A statement on one column (kOpEqual or kOpIn).  A text value of a
  // numeric column is read as a decimal number ("true" and "false" for a
  // flag).  The query's condition is the statement made last, so a
  // statement joining two others is made after them.  Null on failure.
  Statement* SetStatement(std::int32_t fieldCode, int op, int value);
  Statement* SetStatement(std::int32_t fieldCode, int op, unsigned value);
  Statement* SetStatement(std::int32_t fieldCode, int op, std::int64_t value);
  Statement* SetStatement(std::int32_t fieldCode, int op, bool value);
  Statement* SetStatement(std::int32_t fieldCode, int op, const char* value);
  Statement* SetStatement(std::int32_t fieldCode, int op, const Util::TString& value);
  // A statement joining two statements of this query (kOpAnd).
  Statement* SetStatement(Statement* left, int op, Statement* right);

  // Sorts the result by a column; several sortings apply in the order made.
  // Rows that sort equal keep the order in which they were written.
  bool SetSort(std::int32_t fieldCode, int direction);

  // Runs the query.  Fails with kNoCompanyFile when no company file is open,
  // kBadArgument after a failed call above or when no column is selected,
  // kIOError when the company file cannot be read.
  Util::Status Execute();
  // The first (next) row of the last run; null when there is none (more).
  IDBResultSetRow* First();
  IDBResultSetRow* Next();
  // Number of rows of the last run.
  std::size_t GetRowCount() const;

  // Values of a row by column index.  A null row or an index outside the
  // columns gives 0 (the empty text, the null date) and is logged.  Numbers
  // are converted as the database converts them; a missing value reads as 0.
  std::int32_t GetInt(const IDBResultSetRow* row, int column) const;
  std::int16_t GetShort(const IDBResultSetRow* row, int column) const;
  std::uint32_t GetUnsigned(const IDBResultSetRow* row, int column) const;
  bool GetBoolean(const IDBResultSetRow* row, int column) const;
  Util::TString GetString(const IDBResultSetRow* row, int column) const;
  DateType32 GetDateType(const IDBResultSetRow* row, int column) const;
  TViewType GetTViewType(const IDBResultSetRow* row, int column) const;
  TransPtrType GetTransPtrType(const IDBResultSetRow* row, int column) const;
  ListElementIDType GetListElementIDType(const IDBResultSetRow* row, int column) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

// A stored procedure of the company file, known by name, that changes the
// company file in one statement.  Made by DQEFactory::GetDQECannedObject.
//
//   "DocManClearHasAttachmentsProc"  clears the has-attachments flag of
//                                    every transaction line, name, item and
//                                    account
class DQECannedObject {
 public:
  explicit DQECannedObject(std::string name);
  ~DQECannedObject();
  DQECannedObject(const DQECannedObject&) = delete;
  DQECannedObject& operator=(const DQECannedObject&) = delete;

  // Runs the procedure inside the open host transaction, if any.  Fails
  // with kNoCompanyFile when no company file is open and kIOError when the
  // company file cannot be written (nothing changed then).
  Util::Status Execute();
  // The outcome of the last run: 1 when the procedure did its work, 0
  // before any run and after a failed one.
  std::int32_t GetResult() const { return m_result; }

 private:
  std::string m_name;
  std::int32_t m_result = 0;
};

class DQEFactory {
 public:
  // The procedure `name` of the open company file (the caller's); null when
  // no company file is open or the name is none the host knows.
  static std::unique_ptr<DQECannedObject> GetDQECannedObject(const char* name,
                                                             DBMgr::DMTransactionHelper* transaction = nullptr);
  // A new query, owned by the caller; null when no company file is open.
  // Given a transaction, the query reads inside it (all queries of the
  // stand-in share the company file's one connection, so they always see
  // what the open transaction wrote).
  static std::unique_ptr<DQEObject> GetDQEObject(DBMgr::DMTransactionHelper* transaction = nullptr);
};

}  // namespace DQE
