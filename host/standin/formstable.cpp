// Tables of the forms library: rows made by the table's callback, bound to
// the form's data by it, and cells read and written through the binders the
// row layout names.
#include <algorithm>

#include "host/standin/forms.h"
#include "host/standin/log.h"

namespace korvex::standin::forms {
namespace {

// A table never shows more rows than this, whatever its callback counts.
constexpr std::int32_t kMaxRows = 100000;

void Log(int level, const std::string& text) {
  WriteLogEntry(level, Util::Ops::kEventGeneral, __FILE__, __LINE__, __func__, __PRETTY_FUNCTION__, text.c_str());
}

// Lets the public functions below refuse a stale or null table before reading it; the operation
// name goes into the log entry.
KaleoTableTag* Live(KaleoTableTag* table, const char* operation) {
  if (IsLiveTable(table)) return table;
  Log(Util::Ops::kLevelError, std::string(operation) + ": no such table");
  return nullptr;
}

// Null for every column until TableSetOffsets has stored a layout.
const TableLayoutColumn* LayoutColumn(const KaleoTableTag* t, short column) {
  for (const TableLayoutColumn& c : t->layout) {
    if (c.column == column) return &c;
  }
  return nullptr;
}

}  // namespace

std::int32_t SendTableEvent(KaleoTableTag* table, TableEventType event, std::int32_t a, std::int32_t b) {
  if (table == nullptr || table->proc == nullptr) return 0;
  FormWinTag* form = table->object->form;
  // The callback may close the form and drop the last other reference to it. The form owns the
  // object that owns this table, so holding the form keeps the table valid until the callback
  // returns.
  std::shared_ptr<FormWinTag> keep = form->shared_from_this();
  return table->proc(table, event, a, b);
}

const ColumnDef* FindColumn(const KaleoTableTag* table, short column) {
  for (const ColumnDef& c : table->columns) {
    if (c.index == column) return &c;
  }
  return nullptr;
}

// Picture and file columns are never editable. For the others, read-only comes from the resource
// and the disabled set changes at run time.
bool ColumnEditable(const KaleoTableTag* table, short column) {
  const ColumnDef* c = FindColumn(table, column);
  if (c == nullptr || c->readOnly || c->kind == ColumnKind::kPicture || c->kind == ColumnKind::kFile) return false;
  return table->disabledColumns.count(column) == 0;
}

void SelectRow(KaleoTableTag* t, std::int32_t row, bool silent) {
  // -1 means no selection, and a row out of range is turned into it rather than refused.
  if (row < -1 || row >= static_cast<std::int32_t>(t->rows.size())) row = -1;
  bool changed = row != t->selectedRow;
  // Stored before the event, so a callback that asks for the selected row already gets the new
  // one. Selecting the same row again sends nothing.
  t->selectedRow = row;
  if (changed && !silent) SendTableEvent(t, kTableEvtSelectionChanged, row, 0);
}

// Asks the callback for the count, then deletes surplus rows, makes missing ones and binds them
// all again. With 3 rows and a count of 5, two are made and five are bound.
void RefreshTable(KaleoTableTag* t) {
  if (t->object->form->closing || t->object->form->closed) return;
  std::int32_t count = std::clamp<std::int32_t>(SendTableEvent(t, kTableEvtRowCount, 0, 0), 0, kMaxRows);
  // Rows are only made once a row type is set, so the row list is empty here and the deleting loop
  // never reads a null type.
  if (t->rowType == nullptr) {
    // Without a row layout the table cannot make rows.
    if (count > 0) LogFormError(t->object->form, "table " + std::to_string(t->object->def.id) + " has no row layout");
    count = 0;
  }
  while (static_cast<std::int32_t>(t->rows.size()) > count) {
    void* row = t->rows.back();
    // The row leaves the list before the callback is told to delete it, so the table no longer
    // holds it while the callback runs.
    t->rows.pop_back();
    ArgScope scope;
    SendTableEvent(t, kTableEvtDeleteRowData, FormArgMint(row, *t->rowType), 0);
  }
  while (static_cast<std::int32_t>(t->rows.size()) < count) {
    // The scope must be open before the event: the callback's answer is a token, and it has to
    // stay valid until it is resolved.
    ArgScope scope;
    void* row = FormArgResolve(SendTableEvent(t, kTableEvtNewRow, 0, 0), *t->rowType);
    if (row == nullptr) {
      LogFormError(t->object->form, "table " + std::to_string(t->object->def.id) +
                                        ": the new-row answer is no data object of the row layout's type");
      // The table stays shorter than the count; the rows it has are still bound below.
      break;
    }
    t->rows.push_back(row);
  }
  // Kept rows are bound again too, not just the new ones. The callback gets the row index first
  // and the row's token second.
  for (std::size_t i = 0; i < t->rows.size(); ++i) {
    ArgScope scope;
    SendTableEvent(t, kTableEvtAllocBinders, static_cast<std::int32_t>(i), FormArgMint(t->rows[i], *t->rowType));
  }
  // Shrinking may have removed the selected row; the callback is then told that nothing is
  // selected.
  if (t->selectedRow >= static_cast<std::int32_t>(t->rows.size())) SelectRow(t, -1, false);
}

IFOBinder* CellBinder(KaleoTableTag* t, std::int32_t row, short column) {
  if (row < 0 || row >= static_cast<std::int32_t>(t->rows.size())) return nullptr;
  const TableLayoutColumn* c = LayoutColumn(t, column);
  // A file column may have a link and no binder, and then gives null.
  return (c != nullptr && c->binder) ? c->binder(t->rows[static_cast<std::size_t>(row)]) : nullptr;
}

sim::FormCellState CellState(KaleoTableTag* t, std::int32_t row, short column) {
  sim::FormCellState cell;
  const ColumnDef* def = FindColumn(t, column);
  const TableLayoutColumn* c = LayoutColumn(t, column);
  // An unknown column, one without a source or a row out of range gives a blank cell, and the
  // callback is not asked for a colour.
  if (def == nullptr || c == nullptr || row < 0 || row >= static_cast<std::int32_t>(t->rows.size())) return cell;
  void* data = t->rows[static_cast<std::size_t>(row)];
  if (def->kind == ColumnKind::kFile) {
    const LinkMsgTag* link = c->link ? c->link(data) : nullptr;
    if (link != nullptr) cell.text = link->fileName.c_str();
  } else if (IFOBinder* b = c->binder ? c->binder(data) : nullptr) {
    std::string value = b->ValueText().c_str();
    if (def->kind == ColumnKind::kPicture) {
      // A picture cell is a two-state value: a binder text of "1" is set, and anything else is
      // clear. It picks between two bitmaps, or between text marks when the column has no
      // graphics.
      bool set = value == "1";
      const FormObjTag* col = TableGetColumnObj(t, column);
      if (col != nullptr && col->hasGraphics) {
        cell.text = "bitmap " + std::to_string(set ? col->setBitmap : col->clearBitmap);
      } else {
        cell.text = set ? "[x]" : "[ ]";
      }
    } else {
      cell.text = value;
    }
  }
  // Keeps the token of `request` valid through the call. The callback writes the colour into
  // `request`, and it counts only when the answer is 1.
  ArgScope scope;
  TableCellColour request;
  request.column = column;
  request.row = row;
  if (SendTableEvent(t, kTableEvtCellColour, 0, FormArgFromPointer(&request)) == 1) {
    cell.coloured = true;
    cell.colour = request.colour;
  }
  return cell;
}

}  // namespace korvex::standin::forms

using namespace korvex::standin::forms;

// Checks everything before storing anything, so a refused call leaves the earlier layout in place.
// The layout and the column list must match one to one.
std::int32_t TableSetOffsets(KaleoTableTag* table, std::int32_t tableValue, const std::type_info& rowType,
                             std::vector<TableLayoutColumn> columns) {
  KaleoTableTag* t = Live(table, "TableSetOffsets");
  if (t == nullptr) return E_INVALIDARG;
  auto refuse = [t](const std::string& why) {
    LogFormError(t->object->form, "TableSetOffsets on table " + std::to_string(t->object->def.id) + ": " + why);
    return E_INVALIDARG;
  };
  if (tableValue != t->value) return refuse("the table value is not the table's");
  // Existing rows were made under the earlier row type, and their tokens are minted with it.
  if (!t->rows.empty()) return refuse("the table already has rows");
  for (const TableLayoutColumn& c : columns) {
    const ColumnDef* def = FindColumn(t, c.column);
    if (def == nullptr) return refuse("column " + std::to_string(c.column) + " is not in the column list");
    bool isFile = def->kind == ColumnKind::kFile;
    // File columns read through a link, the others through a binder; the wrong source alone is
    // refused.
    if (isFile ? !c.link : !c.binder) {
      return refuse("column " + std::to_string(c.column) + (isFile ? " needs a link" : " needs a binder"));
    }
    if (std::count_if(columns.begin(), columns.end(),
                      [&](const TableLayoutColumn& o) { return o.column == c.column; }) > 1) {
      return refuse("column " + std::to_string(c.column) + " has two sources");
    }
  }
  for (const ColumnDef& def : t->columns) {
    if (std::none_of(columns.begin(), columns.end(),
                     [&](const TableLayoutColumn& c) { return c.column == def.index; })) {
      return refuse("column " + std::to_string(def.index) + " has no source");
    }
  }
  // Keeping the address is sound because a type_info object lives until the program ends.
  t->rowType = &rowType;
  t->layout = std::move(columns);
  return 0;
}

bool TableValidateRow(KaleoTableTag* table, bool, bool) {
  return Live(table, "TableValidateRow") != nullptr;
}

void TableCloseRow(KaleoTableTag* table, bool) {
  Live(table, "TableCloseRow");
}

void TableSelectRow(KaleoTableTag* table, std::int32_t row, bool, short field, bool silent) {
  KaleoTableTag* t = Live(table, "TableSelectRow");
  if (t == nullptr) return;
  // A field of -1 or an unknown one leaves the current field alone. It is set before the row, so
  // the selection callback sees both new values.
  if (field != -1 && FindColumn(t, field) != nullptr) t->currentField = field;
  SelectRow(t, row, silent);
}

std::int32_t TableGetLastActiveRow(KaleoTableTag* table) {
  KaleoTableTag* t = Live(table, "TableGetLastActiveRow");
  // -1 stands both for no selection and for a table that does not exist.
  return t ? t->selectedRow : -1;
}

short TableGetCurrentFieldId(KaleoTableTag* table) {
  KaleoTableTag* t = Live(table, "TableGetCurrentFieldId");
  return t ? t->currentField : -1;
}

void TableSetFieldFormat(KaleoTableTag* table, short column, std::int32_t format, std::int32_t) {
  KaleoTableTag* t = Live(table, "TableSetFieldFormat");
  if (t != nullptr) t->fieldFormats[column] = format;
}

namespace {
// A 0 ends the list, except in first place, where it names column 0: {2, 5, 0, 7} visits 2 and 5,
// and {0, 3, 0} visits 0 and 3.
template <class F>
void ForListedColumns(std::initializer_list<short> columns, F f) {
  bool first = true;
  for (short c : columns) {
    if (c == 0 && !first) break;
    first = false;
    f(c);
  }
}
}  // namespace

// Affects ColumnEditable only through the set, so disabling a column twice takes one enabling to
// undo.
void TableDisableColumns(KaleoTableTag* table, std::initializer_list<short> columns, bool) {
  KaleoTableTag* t = Live(table, "TableDisableColumns");
  if (t != nullptr) ForListedColumns(columns, [t](short c) { t->disabledColumns.insert(c); });
}

void TableEnableColumns(KaleoTableTag* table, std::initializer_list<short> columns, bool) {
  KaleoTableTag* t = Live(table, "TableEnableColumns");
  if (t != nullptr) ForListedColumns(columns, [t](short c) { t->disabledColumns.erase(c); });
}

// The column number is used as a position in the column objects. The table owns the result, so it
// must not be deleted or kept past the table.
FormObjTag* TableGetColumnObj(KaleoTableTag* table, short column) {
  KaleoTableTag* t = Live(table, "TableGetColumnObj");
  if (t == nullptr || column < 0 || column >= static_cast<short>(t->columnObjects.size())) return nullptr;
  return t->columnObjects[static_cast<std::size_t>(column)].get();
}

KaleoListTag* TableGetList(KaleoTableTag* table) {
  KaleoTableTag* t = Live(table, "TableGetList");
  // Points into the table itself and is valid only as long as the table is.
  return t ? &t->list : nullptr;
}

void ListMakeSelectionVisible(KaleoListTag* list, std::int32_t) {
  if (list == nullptr || !IsLiveTable(list->table)) return;
  // The selected row becomes the top row; without a selection the list does not move.
  if (list->table->selectedRow >= 0) list->topRow = list->table->selectedRow;
}

// The point is counted in cells, not pixels: x is a column and y a row. With 3 columns and 10
// rows, (2, 9) gives 9 and (3, 0) gives -1. The top row plays no part.
std::int32_t ListPointToItem(KaleoListTag* list, std::int32_t x, std::int32_t y) {
  if (list == nullptr || !IsLiveTable(list->table)) return -1;
  KaleoTableTag* t = list->table;
  if (x < 0 || x >= static_cast<std::int32_t>(t->columns.size())) return -1;
  if (y < 0 || y >= static_cast<std::int32_t>(t->rows.size())) return -1;
  return y;
}
