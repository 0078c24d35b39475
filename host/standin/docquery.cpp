// DocQueryLib: the query engine over the company file.  A query is turned
// into one SELECT written only from the field registry's fixed table and
// column names; every value is a bound parameter.  The result is read in
// full when the query runs, so that the caller may write to the company file
// while it walks the rows; it is kept compact, a whole table may be read.
#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <deque>
#include <string>
#include <variant>

#include "host/docquerylib.h"
#include "host/standin/companyfile.h"
#include "host/standin/dqe_fields.h"
#include "host/standin/hoststate.h"

namespace DQE {

// A value of a statement: nothing, a number or a text.
using DqeValue = std::variant<std::monostate, std::int64_t, std::string>;
// One row of a result: its place in the result, whose values the query
// keeps (DQEObject::Impl::Result).
class IDBResultSetRow {
 public:
  // The position in Impl::rows. Multiplied by the counts per row, it leads to the row's values in
  // the shared arrays.
  std::uint32_t index = 0;
};

// A node of the condition tree: either a comparison, with `field` and `values`, or a join, with
// `left` and `right`. The child pointers do not own; the nodes belong to Impl::statements.
struct Statement {
  int op = 0;
  const korvex::standin::DqeField* field = nullptr;  // kOpEqual, kOpIn
  // One value for kOpEqual; for kOpIn any number, including none.
  std::vector<DqeValue> values;
  Statement* left = nullptr;  // kOpAnd
  Statement* right = nullptr;
};

}  // namespace DQE

namespace {

using korvex::standin::DqeField;
using korvex::standin::DqeType;
using korvex::standin::FindDqeField;
using korvex::standin::IsNumeric;
using Util::Status;
using Util::Ops::kEventGeneral;
using Util::Ops::kLevelError;
using Util::Ops::kLevelWarning;

struct Select {
  const DqeField* field;
  int aggregate;
};

struct Sort {
  const DqeField* field;
  int direction;
};

// Accepts a text just when the whole of it is a decimal integer that fits 64 bits, so "12x" and an
// empty text are refused.
bool ParseInteger(const std::string& text, std::int64_t& out) {
  if (text.empty()) return false;
  // strtoll reports overflow through errno and does not reset it on success, so an old error would
  // otherwise be taken for a new one.
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(text.c_str(), &end, 10);
  if (errno != 0 || end == text.c_str() || *end != '\0') return false;
  out = v;
  return true;
}

std::string Trim(const std::string& text) {
  std::size_t b = text.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  std::size_t e = text.find_last_not_of(" \t");
  return text.substr(b, e - b + 1);
}

// Null for anything that is not a function. That includes kAggregateNone, so callers must rule it
// out before they take null to mean unknown.
const char* AggregateFunction(int aggregate) {
  switch (aggregate) {
    case DQE::kAggregateCount:
      return "COUNT";
    case DQE::kAggregateSum:
      return "SUM";
    case DQE::kAggregateMin:
      return "MIN";
    case DQE::kAggregateMax:
      return "MAX";
    default:
      return nullptr;
  }
}

}  // namespace

namespace DQE {

struct DQEObject::Impl {
  std::vector<Select> selects;
  // Held by pointer so that the Statement addresses given to callers stay valid while the vector
  // grows. They live as long as the query object.
  std::vector<std::unique_ptr<Statement>> statements;
  // The statement made last, which becomes the WHERE clause. Earlier ones count just when they are
  // joined beneath it, so A followed by B without a join filters by B alone.
  Statement* condition = nullptr;
  std::vector<Sort> sorts;
  // Once set it stays set, so Execute refuses the query even if the caller ignored the failed
  // call.
  bool failed = false;
  // The values of the result, kept compact, since a result may hold a whole
  // table: each row's numbers in one array and its texts (kept as the
  // strings the getters hand out, shared, not copied) in another, in the
  // order of their columns, and a bit per value that is none.
  struct Result {
    std::vector<bool> numeric;      // per column
    std::vector<std::size_t> slot;  // per column: its place among the row's numbers or texts
    std::size_t numbersPerRow = 0;
    std::size_t textsPerRow = 0;
    std::size_t noneBytesPerRow = 0;
    // Blocks of their own, so that growing never copies a large array.
    std::deque<std::int64_t> numbers;
    std::deque<Util::TString> texts;
    std::deque<std::uint8_t> none;
  } result;
  // Callers hold pointers to these elements, which a deque keeps in place while rows are appended.
  // The next StartResult ends their life.
  std::deque<IDBResultSetRow> rows;
  std::size_t position = 0;

  // One value of the result as the getters read it.
  struct Cell {
    bool none = true;
    const std::int64_t* number = nullptr;
    const Util::TString* text = nullptr;
  };

  // Empties the old result and lays out the new one from the selected columns. For number, text,
  // number the slots are 0, 0 and 1, with two numbers and one text per row; nine columns would
  // need two bytes of none bits.
  void StartResult() {
    rows.clear();
    position = 0;
    result = Result();
    for (const Select& s : selects) {
      // Goes by the field's type even under an aggregate, so the COUNT of a text column is kept as
      // text and turned back into a number by Number.
      const bool isNumber = IsNumeric(s.field->type);
      result.numeric.push_back(isNumber);
      result.slot.push_back(isNumber ? result.numbersPerRow++ : result.textsPerRow++);
    }
    result.noneBytesPerRow = (selects.size() + 7) / 8;
  }

  // Appends the statement's current row to the result: its numbers and
  // texts in the order of their columns, which is the order of their slots.
  void AddRow(sqlite3_stmt* handle) {
    const std::size_t index = rows.size();
    std::uint8_t none = 0;
    for (std::size_t c = 0; c < result.numeric.size(); ++c) {
      const int column = static_cast<int>(c);
      bool isNone = false;
      // A number is read as one; its type is asked only to tell a 0 from
      // no value.  A text without a pointer is no value.
      if (result.numeric[c]) {
        const std::int64_t number = sqlite3_column_int64(handle, column);
        isNone = number == 0 && sqlite3_column_type(handle, column) == SQLITE_NULL;
        // Pushed even when there is no value, as is an empty text below. Value finds entries by
        // multiplication, so each row must take up the same space.
        result.numbers.push_back(number);
      } else {
        const unsigned char* text = sqlite3_column_text(handle, column);
        isNone = text == nullptr;
        if (isNone) {
          result.texts.emplace_back();
        } else {
          // The length is asked for after the text was fetched, so it is the byte count of that
          // same UTF-8 form.
          result.texts.emplace_back(reinterpret_cast<const char*>(text), sqlite3_column_bytes(handle, column));
        }
      }
      if (isNone) none |= static_cast<std::uint8_t>(1u << (c % 8));
      // A byte is stored when it is full or the columns end: ten columns store one after column 7
      // and one after column 9.
      if (c % 8 == 7 || c + 1 == result.numeric.size()) {
        result.none.push_back(none);
        none = 0;
      }
    }
    rows.push_back(IDBResultSetRow{static_cast<std::uint32_t>(index)});
  }

  // Logs the problem and marks the query as unusable. `format` must take exactly one 32-bit
  // number.
  void Fail(const char* format, std::int32_t code) {
    KX_MESSAGE(kLevelError, kEventGeneral)(format, code);
    failed = true;
  }

  // Makes `value` fit the column: a number for a numeric column, a text for
  // a text column.  False when it cannot.
  static bool Coerce(const DqeField& field, DqeValue& value) {
    if (IsNumeric(field.type)) {
      if (const std::string* text = std::get_if<std::string>(&value)) {
        std::string t = Trim(*text);
        std::int64_t n = 0;
        // The words are accepted for a boolean column alone and in lower case; otherwise the text
        // must be an integer.
        if (field.type == DqeType::kBool && (t == "true" || t == "false")) {
          n = t == "true" ? 1 : 0;
        } else if (!ParseInteger(t, n)) {
          return false;
        }
        value = n;
      }
      // False for an empty variant, which fits neither kind of column.
      return std::holds_alternative<std::int64_t>(value);
    }
    if (const std::int64_t* n = std::get_if<std::int64_t>(&value)) value = std::to_string(*n);
    return std::holds_alternative<std::string>(value);
  }

  // Builds a comparison and makes it the condition. The statement is stored after its values have
  // been checked, so a refused one is freed on return and the earlier condition stays.
  Statement* AddStatement(std::int32_t code, int op, DqeValue value) {
    const DqeField* field = FindDqeField(code);
    if (field == nullptr) {
      Fail("DQEObject::SetStatement: the field code %" PRId32 " is not known.", code);
      return nullptr;
    }
    auto stmt = std::make_unique<Statement>();
    stmt->op = op;
    stmt->field = field;
    if (op == kOpEqual) {
      stmt->values.push_back(std::move(value));
    } else if (op == kOpIn) {
      if (const std::string* text = std::get_if<std::string>(&value)) {
        std::string list = Trim(*text);
        // The parentheses are optional: "(1, 2,3)" and "1, 2,3" both give the values 1, 2 and 3.
        if (list.size() >= 2 && list.front() == '(' && list.back() == ')') list = list.substr(1, list.size() - 2);
        // A blank list is legal and leaves `values` empty, which WriteCondition turns into a
        // condition that no row meets.
        if (!Trim(list).empty()) {
          std::size_t start = 0;
          while (true) {
            std::size_t comma = list.find(',', start);
            // For the last piece `comma` is npos, and substr cuts the oversized length at the end
            // of the list. An empty piece, as in "1,,2", is kept and then refused by a numeric
            // column.
            stmt->values.emplace_back(Trim(list.substr(start, comma - start)));
            if (comma == std::string::npos) break;
            start = comma + 1;
          }
        }
      } else {
        stmt->values.push_back(std::move(value));
      }
    } else {
      Fail("DQEObject::SetStatement: the operator %" PRId32 " does not compare a column with a value.", op);
      return nullptr;
    }
    for (DqeValue& v : stmt->values) {
      if (!Coerce(*field, v)) {
        Fail("DQEObject::SetStatement: a value does not fit the column of field code %" PRId32 ".", code);
        return nullptr;
      }
    }
    // Taken before the move, which leaves `stmt` empty.
    condition = stmt.get();
    statements.push_back(std::move(stmt));
    return condition;
  }

  // Appends the condition's SQL to `sql` and its values to `binds`; false
  // when a field is not of `table`.
  static bool WriteCondition(const Statement* s, const char* table, std::string& sql,
                             std::vector<const DqeValue*>& binds) {
    // Walks left before right, so the values join `binds` in the order of their question marks.
    // For a = 1 joined with b in 2, 3 it writes "((a = ?) AND (b IN (?, ?)))" and binds 1, 2, 3.
    if (s->op == kOpAnd) {
      sql += "(";
      if (!WriteCondition(s->left, table, sql, binds)) return false;
      sql += " AND ";
      if (!WriteCondition(s->right, table, sql, binds)) return false;
      sql += ")";
      return true;
    }
    // Compared as strings, since equal table names need not share a pointer. On false the partly
    // written `sql` is of no use, and Execute drops it.
    if (std::string(s->field->table) != table) return false;
    if (s->op == kOpEqual) {
      sql += std::string("(") + s->field->column + " = ?)";
      // A pointer into the statement, not a copy: the statement's values must stay unchanged until
      // Execute has bound them.
      binds.push_back(&s->values.front());
      return true;
    }
    if (s->values.empty()) {
      // A constant false, so an empty list selects nothing instead of dropping the filter.
      sql += "(0)";
      return true;
    }
    sql += std::string("(") + s->field->column + " IN (";
    for (std::size_t i = 0; i < s->values.size(); ++i) {
      sql += i ? ", ?" : "?";
      binds.push_back(&s->values[i]);
    }
    sql += "))";
    return true;
  }

  // Looks up one value. A wrong row or column is logged and gives an empty cell; a stored none
  // gives the same cell without a log entry.
  Cell Value(const IDBResultSetRow* row, int column, const char* getter) const {
    Cell cell;
    if (row == nullptr || row->index >= rows.size() || column < 0 ||
        static_cast<std::size_t>(column) >= result.numeric.size()) {
      KX_MESSAGE(kLevelWarning, kEventGeneral)("DQEObject::%s: there is no column %d in this row.", getter, column);
      return cell;
    }
    const std::size_t c = static_cast<std::size_t>(column);
    // With ten columns a row has two none bytes, so column 9 of row 2 is bit 1 of byte 2 * 2 + 1 =
    // 5.
    if (result.none[row->index * result.noneBytesPerRow + c / 8] & (1u << (c % 8))) return cell;
    cell.none = false;
    if (result.numeric[c]) {
      cell.number = &result.numbers[row->index * result.numbersPerRow + result.slot[c]];
    } else {
      cell.text = &result.texts[row->index * result.textsPerRow + result.slot[c]];
    }
    return cell;
  }

  std::int64_t Number(const IDBResultSetRow* row, int column, const char* getter) const {
    const Cell v = Value(row, column, getter);
    if (v.number != nullptr) return *v.number;
    // Reads the leading digits and ignores the rest, so a text without any gives 0, the same as no
    // value.
    if (v.text != nullptr) return std::strtoll(v.text->c_str(), nullptr, 10);
    return 0;
  }
};

DQEObject::DQEObject() : m_impl(std::make_unique<Impl>()) {}
DQEObject::~DQEObject() = default;

// The order of these calls numbers the columns: the first one selected is column 0 for the
// getters.
bool DQEObject::SetSelect(std::int32_t fieldCode, int aggregate) {
  const DqeField* field = FindDqeField(fieldCode);
  if (field == nullptr) {
    m_impl->Fail("DQEObject::SetSelect: the field code %" PRId32 " is not known.", fieldCode);
    return false;
  }
  // kAggregateNone is tested first because AggregateFunction returns null for it as well.
  if (aggregate != kAggregateNone && AggregateFunction(aggregate) == nullptr) {
    m_impl->Fail("DQEObject::SetSelect: the aggregate %" PRId32 " is not known.", aggregate);
    return false;
  }
  m_impl->selects.push_back({field, aggregate});
  return true;
}

Statement* DQEObject::SetStatement(std::int32_t fieldCode, int op, int value) {
  return m_impl->AddStatement(fieldCode, op, static_cast<std::int64_t>(value));
}
Statement* DQEObject::SetStatement(std::int32_t fieldCode, int op, unsigned value) {
  // Widened to 64 bits, so a value above 2147483647 stays positive.
  return m_impl->AddStatement(fieldCode, op, static_cast<std::int64_t>(value));
}
Statement* DQEObject::SetStatement(std::int32_t fieldCode, int op, std::int64_t value) {
  return m_impl->AddStatement(fieldCode, op, value);
}
Statement* DQEObject::SetStatement(std::int32_t fieldCode, int op, bool value) {
  return m_impl->AddStatement(fieldCode, op, static_cast<std::int64_t>(value ? 1 : 0));
}
Statement* DQEObject::SetStatement(std::int32_t fieldCode, int op, const char* value) {
  // A null pointer counts as the empty text. A numeric column then refuses it under kOpEqual,
  // while kOpIn reads it as an empty list.
  return m_impl->AddStatement(fieldCode, op, std::string(value ? value : ""));
}
Statement* DQEObject::SetStatement(std::int32_t fieldCode, int op, const Util::TString& value) {
  return m_impl->AddStatement(fieldCode, op, std::string(value.c_str(), static_cast<std::size_t>(value.GetLength())));
}

// Joins two statements and makes the join the condition. Both must come from this same object,
// which owns them; the new node merely points to them.
Statement* DQEObject::SetStatement(Statement* left, int op, Statement* right) {
  // A null here is usually the result of a SetStatement that failed, so calls can be nested
  // without checking each one; Execute reports the failure in the end.
  if (left == nullptr || right == nullptr) {
    m_impl->Fail("DQEObject::SetStatement: a statement to join is missing (operator %" PRId32 ").", op);
    return nullptr;
  }
  if (op != kOpAnd) {
    m_impl->Fail("DQEObject::SetStatement: the operator %" PRId32 " does not join two statements.", op);
    return nullptr;
  }
  auto stmt = std::make_unique<Statement>();
  stmt->op = op;
  stmt->left = left;
  stmt->right = right;
  m_impl->condition = stmt.get();
  m_impl->statements.push_back(std::move(stmt));
  return m_impl->condition;
}

// The order of the calls is the order of precedence: a later sorting decides among rows that are
// equal under the earlier ones.
bool DQEObject::SetSort(std::int32_t fieldCode, int direction) {
  const DqeField* field = FindDqeField(fieldCode);
  if (field == nullptr) {
    m_impl->Fail("DQEObject::SetSort: the field code %" PRId32 " is not known.", fieldCode);
    return false;
  }
  if (direction != kSortAscending && direction != kSortDescending) {
    m_impl->Fail("DQEObject::SetSort: the sort direction %" PRId32 " is not known.", direction);
    return false;
  }
  m_impl->sorts.push_back({field, direction});
  return true;
}

Status DQEObject::Execute() {
  Impl& q = *m_impl;
  // Done before any check, so a run that fails leaves no rows of the previous one. It also ends
  // the validity of row pointers handed out before.
  q.StartResult();
  sqlite3* db = korvex::standin::CompanyDb();
  if (db == nullptr) {
    KX_MESSAGE(kLevelError, kEventGeneral)("DQEObject::Execute: no company file is open.");
    return Status(Status::kNoCompanyFile);
  }
  if (korvex::standin::ConsumeFault(korvex::standin::FaultKind::kQuery)) {
    KX_MESSAGE(kLevelError, kEventGeneral)("DQEObject::Execute: reading the company file failed (a fault of the sim).");
    return Status(Status::kIOError);
  }
  if (q.failed || q.selects.empty()) {
    KX_MESSAGE(kLevelError, kEventGeneral)
    ("DQEObject::Execute: the query is not complete (%s).",
     q.failed ? "an earlier call failed" : "no column is selected");
    return Status(Status::kBadArgument);
  }
  // The first selected column sets the table and the aggregate mode; columns, conditions and
  // sortings that do not match are refused, as no join is ever written.
  const char* table = q.selects.front().field->table;
  bool aggregated = q.selects.front().aggregate != kAggregateNone;
  std::string sql = "SELECT ";
  for (std::size_t i = 0; i < q.selects.size(); ++i) {
    const Select& s = q.selects[i];
    // Plain and aggregated columns cannot be mixed, because the statement has no GROUP BY.
    if (std::string(s.field->table) != table || (s.aggregate != kAggregateNone) != aggregated) {
      KX_MESSAGE(kLevelError, kEventGeneral)("DQEObject::Execute: the columns mix tables or aggregates.");
      return Status(Status::kBadArgument);
    }
    if (i) sql += ", ";
    sql += aggregated ? std::string(AggregateFunction(s.aggregate)) + "(" + s.field->column + ")" : s.field->column;
  }
  sql += std::string(" FROM ") + table;
  std::vector<const DqeValue*> binds;
  if (q.condition != nullptr) {
    sql += " WHERE ";
    if (!Impl::WriteCondition(q.condition, table, sql, binds)) {
      KX_MESSAGE(kLevelError, kEventGeneral)("DQEObject::Execute: a statement names a field of another table.");
      return Status(Status::kBadArgument);
    }
  }
  // Aggregates without grouping give exactly one row, even over an empty table, so sortings are
  // ignored for them.
  if (!aggregated) {
    sql += " ORDER BY ";
    for (const Sort& s : q.sorts) {
      if (std::string(s.field->table) != table) {
        KX_MESSAGE(kLevelError, kEventGeneral)("DQEObject::Execute: a sorting names a field of another table.");
        return Status(Status::kBadArgument);
      }
      sql += std::string(s.field->column) + (s.direction == kSortAscending ? " ASC, " : " DESC, ");
    }
    // Closes the list after the trailing comma of the sortings and settles ties, so that equal
    // rows come back in a fixed order: "ORDER BY a ASC, b DESC, rowid".
    sql += "rowid";
  }
  korvex::standin::SqlStatement stmt(db, sql.c_str());
  for (std::size_t i = 0; i < binds.size(); ++i) {
    // SQLite numbers its parameters from 1.
    int index = static_cast<int>(i) + 1;
    if (const std::int64_t* n = std::get_if<std::int64_t>(binds[i])) {
      stmt.BindInt(index, *n);
    } else {
      // Coerce has left each value as a number or a text, so std::get cannot throw here.
      stmt.BindText(index, std::get<std::string>(*binds[i]));
    }
  }
  int rc = 0;
  while ((rc = stmt.Step()) == SQLITE_ROW) q.AddRow(stmt.Handle());
  if (rc != SQLITE_DONE) {
    KX_MESSAGE(kLevelError, kEventGeneral)("DQEObject::Execute: reading the company file failed: %s", stmt.Error());
    // Drops the rows read before the error, so the caller never sees part of a result.
    q.StartResult();
    return Status(Status::kIOError);
  }
  return Status::OK();
}

// Rewinds and returns the first row, or null for an empty result. It can be called again to repeat
// the walk.
IDBResultSetRow* DQEObject::First() {
  m_impl->position = 0;
  return Next();
}

IDBResultSetRow* DQEObject::Next() {
  if (m_impl->position >= m_impl->rows.size()) return nullptr;
  // The row still belongs to the query; the pointer is good until the next Execute or the end of
  // the object.
  return &m_impl->rows[m_impl->position++];
}

std::size_t DQEObject::GetRowCount() const {
  return m_impl->rows.size();
}

std::int32_t DQEObject::GetInt(const IDBResultSetRow* row, int column) const {
  return static_cast<std::int32_t>(m_impl->Number(row, column, "GetInt"));
}

std::int16_t DQEObject::GetShort(const IDBResultSetRow* row, int column) const {
  // Keeps the low 16 bits, so a stored 65537 reads as 1.
  return static_cast<std::int16_t>(m_impl->Number(row, column, "GetShort"));
}

std::uint32_t DQEObject::GetUnsigned(const IDBResultSetRow* row, int column) const {
  return static_cast<std::uint32_t>(m_impl->Number(row, column, "GetUnsigned"));
}

bool DQEObject::GetBoolean(const IDBResultSetRow* row, int column) const {
  return m_impl->Number(row, column, "GetBoolean") != 0;
}

Util::TString DQEObject::GetString(const IDBResultSetRow* row, int column) const {
  const Impl::Cell v = m_impl->Value(row, column, "GetString");
  if (v.text != nullptr) return *v.text;
  if (v.number != nullptr) return Util::TString(std::to_string(*v.number).c_str());
  // No value reads as the empty text, so the caller cannot tell it from a stored empty text.
  return Util::TString();
}

DateType32 DQEObject::GetDateType(const IDBResultSetRow* row, int column) const {
  return DateType32(static_cast<std::int32_t>(m_impl->Number(row, column, "GetDateType")));
}

TViewType DQEObject::GetTViewType(const IDBResultSetRow* row, int column) const {
  return static_cast<TViewType>(m_impl->Number(row, column, "GetTViewType"));
}

TransPtrType DQEObject::GetTransPtrType(const IDBResultSetRow* row, int column) const {
  return static_cast<TransPtrType>(m_impl->Number(row, column, "GetTransPtrType"));
}

ListElementIDType DQEObject::GetListElementIDType(const IDBResultSetRow* row, int column) const {
  return static_cast<ListElementIDType>(m_impl->Number(row, column, "GetListElementIDType"));
}

std::unique_ptr<DQEObject> DQEFactory::GetDQEObject(DBMgr::DMTransactionHelper* /*transaction*/) {
  // Null is a result the caller must expect. Execute checks for the file again, since it may have
  // been closed in between.
  if (korvex::standin::CompanyDb() == nullptr) {
    KX_MESSAGE(kLevelError, kEventGeneral)("DQEFactory::GetDQEObject: no company file is open.");
    return nullptr;
  }
  return std::make_unique<DQEObject>();
}

}  // namespace DQE
