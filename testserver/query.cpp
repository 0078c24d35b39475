/*
 * Turns the texts of a record selection into clauses, options and field lists, and tests records
 * against them. Parse builds a list of alternatives, each a list of clauses that must hold
 * together, and Matches then fetches field texts through a callback, so it knows nothing of how
 * records are stored. Clauses hold pointers to field definitions, so a query fits only the table
 * it was parsed for. CompareFieldValues supplies the order for clauses and for callers that sort.
 * The parsers return false with a reason on bad input, and what they filled in by then is not to
 * be used.
 */
#include "testserver/query.h"

#include <algorithm>
#include <cctype>

#include "testserver/wireutil.h"

namespace vaultrix::internal {

namespace {

bool IsDateField(const FieldDef& field) {
  return field.kind == FieldKind::kDate || field.kind == FieldKind::kBuiltInDate;
}

// The match is exact, so Parse folds the operator to upper case first. ClauseHolds takes whatever
// it does not test for as LTE, so an operator added here needs a branch there too.
bool KnownOperator(const std::string& op) {
  static const char* const kOperators[] = {"EX", "XEX", "GT", "GTE", "LT", "LTE", "CT", "XCT", "SW", "XSW"};
  return std::any_of(std::begin(kOperators), std::end(kOperators), [&](const char* known) { return op == known; });
}

bool IsOrdering(const std::string& op) {
  return op == "GT" || op == "GTE" || op == "LT" || op == "LTE";
}

// Compares a record's value with a clause value; dates compare as dates.
int CompareForClause(const FieldDef& field, const std::string& actual, const std::string& wanted) {
  if (IsDateField(field)) {
    auto a = ParseDateValue(actual);
    auto w = ParseDateValue(wanted);
    // Unless both sides read as dates, the general order below decides.
    if (a && w) return *a < *w ? -1 : (*a > *w ? 1 : 0);
  }
  return CompareFieldValues(actual, wanted);
}

bool ClauseHolds(const Clause& clause, const std::string& actual) {
  const std::string& op = clause.op;
  if (op == "EX" || op == "XEX") {
    // Texts are equal as texts; dates also when written differently.
    const bool equal =
        actual == clause.value || (IsDateField(*clause.field) && !actual.empty() && !clause.value.empty() &&
                                   CompareForClause(*clause.field, actual, clause.value) == 0);
    // Comparing the two booleans turns the result round for the X form: XEX on equal texts gives
    // false == true, so the clause fails. CT and SW below work alike.
    return (op == "EX") == equal;
  }
  // An empty clause value is found in every text, so CT with '' holds for all records and XCT for
  // none.
  if (op == "CT" || op == "XCT") return (op == "CT") == (actual.find(clause.value) != std::string::npos);
  // compare clips the count to the text's length, so "ab" tested against "abc" differs and does
  // not throw.
  if (op == "SW" || op == "XSW") return (op == "SW") == (actual.compare(0, clause.value.size(), clause.value) == 0);
  if (actual.empty()) return false;  // an empty field is neither greater nor smaller than anything
  const int order = CompareForClause(*clause.field, actual, clause.value);
  if (op == "GT") return order > 0;
  if (op == "GTE") return order >= 0;
  if (op == "LT") return order < 0;
  return order <= 0;  // LTE
}

}  // namespace

// Each OR opens a new inner list, so "A AND B OR C" becomes [[A, B], [C]].
bool Query::Parse(std::string_view text, Table table, std::string* error) {
  m_anyOf.clear();
  std::size_t pos = 0;
  auto skip_blanks = [&] {
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
  };
  skip_blanks();
  // The list stays empty here, which Matches takes as "select everything".
  if (pos == text.size()) return true;
  m_anyOf.emplace_back();
  while (true) {
    skip_blanks();
    if (pos >= text.size() || text[pos] != '{') {
      *error = "Expected '{' at position " + std::to_string(pos) + " of the query.";
      return false;
    }
    // A value may hold single quotes or braces, but the first quote directly followed by a closing
    // brace ends the clause.
    const std::size_t close = text.find("'}", pos);
    if (close == std::string_view::npos) {
      *error = "Unterminated clause in the query.";
      return false;
    }
    // {'fid'.OP.'value'}: the field may stand without quotes.
    std::string_view inner = text.substr(pos + 1, close - pos - 1);  // 'fid'.OP.'value
    pos = close + 2;
    // For {'8'.CT.'a.b'} this finds the dot after CT, so the value keeps its own dot.
    const std::size_t value_start = inner.find(".'");
    if (value_start == std::string_view::npos) {
      *error = "A clause lacks its value.";
      return false;
    }
    std::string_view head = inner.substr(0, value_start);  // 'fid'.OP
    // Searching from the right lets a field name contain dots: 'a.b'.EX splits into 'a.b' and EX.
    const std::size_t op_dot = head.rfind('.');
    if (op_dot == std::string_view::npos) {
      *error = "A clause lacks its operator.";
      return false;
    }
    std::string field_text(head.substr(0, op_dot));
    if (field_text.size() >= 2 && field_text.front() == '\'' && field_text.back() == '\'') {
      field_text = field_text.substr(1, field_text.size() - 2);
    }
    Clause clause;
    clause.field = ResolveField(table, field_text);
    if (clause.field == nullptr) {
      *error = "No such field in the query: " + field_text + ".";
      return false;
    }
    for (char c : head.substr(op_dot + 1)) clause.op += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (!KnownOperator(clause.op)) {
      *error = "Unknown query operator: " + clause.op + ".";
      return false;
    }
    clause.value = std::string(inner.substr(value_start + 2));
    // A date field is ordered only against a date: the service refuses a
    // value such as "1.7" rather than compare it as a text.
    if (IsDateField(*clause.field) && IsOrdering(clause.op) && !ParseDateValue(clause.value)) {
      *error = "Not a date in the query: " + clause.value + ".";
      return false;
    }
    m_anyOf.back().push_back(std::move(clause));

    skip_blanks();
    // The text may end only after a clause; after a trailing AND the loop comes round and misses
    // its '{'.
    if (pos == text.size()) return true;
    std::size_t word_end = pos;
    while (word_end < text.size() && std::isalpha(static_cast<unsigned char>(text[word_end]))) ++word_end;
    const std::string_view word = text.substr(pos, word_end - pos);
    if (EqualsNoCase(word, "OR")) {
      m_anyOf.emplace_back();
    } else if (!EqualsNoCase(word, "AND")) {
      *error = "Expected AND or OR at position " + std::to_string(pos) + " of the query.";
      return false;
    }
    pos = word_end;
  }
}

bool Query::Matches(const std::function<std::string(int)>& value) const {
  if (m_anyOf.empty()) return true;
  return std::any_of(m_anyOf.begin(), m_anyOf.end(), [&](const std::vector<Clause>& all) {
    return std::all_of(all.begin(), all.end(),
                       [&](const Clause& clause) { return ClauseHolds(clause, value(clause.field->id)); });
  });
}

bool QueryOptions::Descending(std::size_t sort_field) const {
  if (sort_order.empty()) return false;
  // With "AD" and three sort fields, index 2 is past the end and takes the last letter, D.
  const char letter = sort_field < sort_order.size() ? sort_order[sort_field] : sort_order.back();
  return letter == 'D' || letter == 'd';
}

bool ParseOptions(std::string_view text, QueryOptions* out, std::string* error) {
  for (const std::string& raw : Split(text, '.')) {
    const std::string option = Trim(raw);
    if (StartsWithNoCase(option, "sortorder-")) {
      out->sort_order = option.substr(10);
    } else if (StartsWithNoCase(option, "num-") || StartsWithNoCase(option, "skp-")) {
      auto n = ParseInteger(option.substr(4));
      // A negative number is refused because it would wrap to a huge value when cast to
      // std::size_t.
      if (!n || *n < 0) {
        *error = "Bad number in the option " + option + ".";
        return false;
      }
      (StartsWithNoCase(option, "num-") ? out->num : out->skip) = static_cast<std::size_t>(*n);
    }
  }
  return true;
}

// Fields are appended in the order given and repeats are kept, so "8.8" yields the same field
// twice.
bool ParseFieldList(std::string_view text, Table table, std::vector<const FieldDef*>* out, std::string* error) {
  for (const std::string& raw : Split(text, '.')) {
    const std::string entry = Trim(raw);
    if (entry.empty()) continue;
    if (entry == "a") {
      for (const FieldDef& field : TableFields(table)) out->push_back(&field);
      continue;
    }
    const FieldDef* field = ResolveField(table, entry);
    if (field == nullptr) {
      *error = "No such field: " + entry + ".";
      return false;
    }
    out->push_back(field);
  }
  return true;
}

int CompareFieldValues(const std::string& a, const std::string& b) {
  // Three classes, each ordered in itself: a number compared with a text by
  // their texts would make the order go round ("9" < "10" < "1a" < "9").
  auto rank = [](const std::string& text, const std::optional<std::int64_t>& number) {
    return text.empty() ? 0 : number ? 1 : 2;
  };
  const auto na = ParseInteger(a);
  const auto nb = ParseInteger(b);
  const int ra = rank(a, na);
  const int rb = rank(b, nb);
  // Different classes decide at once: "" comes before "10", and "10" before "1a".
  if (ra != rb) return ra < rb ? -1 : 1;
  if (ra == 1) return *na < *nb ? -1 : (*na > *nb ? 1 : 0);
  const int order = a.compare(b);
  return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

}  // namespace vaultrix::internal
