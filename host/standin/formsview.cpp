// What the UI driver sees of a form and does with it: snapshots, and the
// user's actions with the events they cause.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <sstream>

#include "host/hostuilib.h"
#include "host/standin/forms.h"
#include "host/standin/log.h"

// A shell drop: the paths of the files dropped, for DragQueryFileA.
struct HDROP__ {
  // DragQueryFileA hands these out by index, in the order the caller gave them to DropFiles.
  std::vector<std::string> files;
};

// A context menu's handle as kFormEvtMenuUpdate passes it, with the items
// the form enabled.
struct HMENU__ {
  short menuId = 0;
  // GlueEnableMenuItem appends here while the form handles the menu update event; an item enabled
  // twice is listed twice.
  std::vector<short> enabled;
};

namespace korvex::standin::forms {
namespace {

// Holds the drops whose event is being sent right now. DropFiles adds and removes its own drop,
// and DragQueryFileA looks a handle up here before reading through it, so a handle the form kept
// too long gets 0 instead of a read of a dead stack object.
std::set<const HDROP__*>& LiveDrops() {
  static std::set<const HDROP__*> s;
  return s;
}

// The length is fixed so that a snapshot does not give away how long the password is.
constexpr const char* kMask = "********";

std::string KindName(const FormObjTag* o) {
  return o->def.kindName;
}

// Copies one object into a plain value that stays valid after the form is gone. `focus` is the id
// the form holds as focused.
sim::FormObjectState ObjectState(FormObjTag* o, short focus) {
  sim::FormObjectState s;
  s.id = o->def.id;
  s.kind = KindName(o);
  s.title = o->title;
  s.enabled = o->enabled;
  s.visible = o->visible;
  // Objects without an id share id 0, so without the first test a form with focus 0 would show all
  // of them as focused.
  s.focused = o->def.id != 0 && o->def.id == focus;
  s.command = o->command;
  if (o->def.kind == FormObjKind::kEdit) {
    s.maxLength = o->def.maxLength;
    if (o->def.password) {
      // An empty password still reads as empty, so a driver can tell whether something was entered
      // without seeing it.
      s.value = EditIsEmpty(o) ? "" : kMask;
    } else {
      s.value = ObjectValue(o);
    }
    // An edit shows its content as its title too. This must come after the masking above, so that
    // a password's title is masked as well.
    s.title = s.value;
  } else if (o->def.kind == FormObjKind::kCheckBox || o->def.kind == FormObjKind::kRadio ||
             o->def.kind == FormObjKind::kMeter) {
    s.value = ObjectValue(o);
  }
  if (KaleoTableTag* t = o->table.get()) {
    for (const ColumnDef& c : t->columns) {
      sim::FormTableState::Column col;
      col.index = c.index;
      col.kind = ColumnKindName(c.kind);
      // The title of the column's own object, where there is one, wins over the one in the column
      // definition.
      col.title = TableGetColumnObj(t, c.index) ? TableGetColumnObj(t, c.index)->title : c.title;
      // Picture and file columns are not reported as read-only, even though ColumnEditable may
      // refuse them.
      col.readOnly = !ColumnEditable(t, c.index) && c.kind != ColumnKind::kPicture && c.kind != ColumnKind::kFile;
      s.table.columns.push_back(col);
    }
    for (std::size_t r = 0; r < t->rows.size(); ++r) {
      std::vector<sim::FormCellState> cells;
      // Cells follow the order of the columns, so cell i of a row belongs to columns[i]; the
      // column's own index may be a different number.
      for (const ColumnDef& c : t->columns) cells.push_back(CellState(t, static_cast<std::int32_t>(r), c.index));
      s.table.rows.push_back(std::move(cells));
    }
    s.table.selectedRow = t->selectedRow;
    s.table.currentColumn = t->currentField;
  }
  return s;
}

// Puts text in quotes and keeps it on one line: a"b followed by a line feed and c comes out as
// "a\"b\nc".
std::string Quote(const std::string& text) {
  std::string q = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') {
      q += '\\';
      q += c;
    } else if (c == '\n') {
      q += "\\n";
    } else {
      q += c;
    }
  }
  return q + "\"";
}

}  // namespace
}  // namespace korvex::standin::forms

namespace korvex::sim {

using namespace korvex::standin::forms;

// Returns the first match, or null. The pointer leads into `objects`, so it is good only while the
// snapshot lives and that vector is unchanged.
const FormObjectState* FormSnapshot::Find(int id) const {
  for (const FormObjectState& o : objects) {
    if (o.id == id) return &o;
  }
  return nullptr;
}

// Writes one line for each object, and for a table also its columns and rows. A ticked check box
// with id 7 and title Tax gives: 7 checkbox "Tax" [x]. An object without an id shows "-" in place
// of the number.
std::string FormSnapshot::Text() const {
  std::ostringstream out;
  out << "form " << formId << " " << Quote(title) << (modal ? " modal" : " modeless") << ", " << height << " lines\n";
  for (const FormObjectState& o : objects) {
    out << "  " << (o.id != 0 ? std::to_string(o.id) : std::string("-")) << " " << o.kind;
    if (o.kind == "edit" || o.kind == "password") {
      out << " = " << Quote(o.value);
    } else {
      // A text object prints its title even when empty, so that a blank text shows up as "".
      if (!o.title.empty() || o.kind == "text") out << " " << Quote(o.title);
      if (o.kind == "checkbox" || o.kind == "radio") out << (o.value == "1" ? " [x]" : " [ ]");
      if (o.kind == "meter") out << " " << o.value << "%";
    }
    if (!o.visible) out << " (hidden)";
    if (!o.enabled) out << " (disabled)";
    if (o.focused) out << " (focus)";
    out << "\n";
    if (o.kind != "table") continue;
    out << "     columns:";
    for (const FormTableState::Column& c : o.table.columns) {
      out << " " << c.index << ":" << Quote(c.title) << (c.readOnly ? "(read-only)" : "");
    }
    out << "\n";
    for (std::size_t r = 0; r < o.table.rows.size(); ++r) {
      // A selectedRow of -1 equals no row number, so no row gets the mark.
      out << "     " << (static_cast<int>(r) == o.table.selectedRow ? "> " : "  ") << r << ":";
      for (const FormCellState& cell : o.table.rows[r]) {
        out << " | " << cell.text;
        if (cell.coloured) {
          char colour[16];
          // At least six hex digits: the value 255 prints as #0000FF. Even eight digits with the
          // "#" and the final zero fit in the buffer.
          std::snprintf(colour, sizeof colour, "#%06X", static_cast<unsigned>(cell.colour));
          out << " {" << colour << "}";
        }
      }
      out << "\n";
    }
  }
  return out.str();
}

// Returns false so that a caller can record the reason and leave in one statement. A later success
// does not clear the text, so it means something only after a failed call.
bool FormView::Fail(const std::string& why) const {
  m_lastError = why;
  return false;
}

// A view keeps only the form's serial and looks the form up on each call, so a view of a closed
// form finds null rather than a dangling pointer.
bool FormView::IsOpen() const {
  return OpenFormOfSerial(m_serial) != nullptr;
}

int FormView::FormId() const {
  FormWinTag* f = OpenFormOfSerial(m_serial);
  return f ? f->formId : 0;
}

bool FormView::IsModal() const {
  FormWinTag* f = OpenFormOfSerial(m_serial);
  return f != nullptr && f->modal;
}

// A form that is no longer open gives a default snapshot, without an error text.
FormSnapshot FormView::Snapshot() const {
  FormSnapshot snap;
  FormWinTag* f = OpenFormOfSerial(m_serial);
  if (f == nullptr) return snap;
  // A share in the form keeps it and its objects alive until the loop has read them all.
  std::shared_ptr<FormWinTag> keep = f->shared_from_this();
  snap.formId = f->formId;
  snap.title = f->title;
  snap.modal = f->modal;
  snap.height = f->height;
  for (auto& o : f->objects) snap.objects.push_back(ObjectState(o.get(), f->focus));
  return snap;
}

// Declares form_, keep_ and the target in the calling method, and makes that method return false
// with a reason if the object cannot be used. It therefore fits only methods returning bool, once
// in a scope. keep_ matters most: an event handler may close the form, and the code after the
// event still reads form_ and the target. `id` is evaluated more than once, so it must have no
// side effects.
#define KX_FORM_TARGET(target, id)                                                    \
  FormWinTag* form_ = OpenFormOfSerial(m_serial);                                     \
  if (form_ == nullptr) return Fail("the form is not open");                          \
  std::shared_ptr<FormWinTag> keep_ = form_->shared_from_this();                      \
  FormObjTag* target = FindObject(form_, static_cast<short>(id));                     \
  if (target == nullptr) return Fail("the form has no object " + std::to_string(id)); \
  if (!target->visible) return Fail("object " + std::to_string(id) + " is hidden");   \
  if (!target->enabled) return Fail("object " + std::to_string(id) + " is disabled")

namespace {

// Sends the click of `o` and carries out the answer; the object's own state
// (a check box's tick) has already changed.
void SendClick(FormWinTag* form, FormObjTag* o, std::int32_t a) {
  // The focus moves before the event, so the handler already finds the clicked object focused.
  if (Focusable(o)) form->focus = o->def.id;
  std::int32_t answer = SendFormEvent(form, kFormEvtObjClick, o, o->def.id, a, 0);
  // The handler may have closed the form itself; its answer then no longer matters.
  if (form->closing || form->closed) return;
  short result = static_cast<short>(answer & 0xFFFF);
  short closingId = o->def.id;
  // An answer outside the range of a short holds two words: the low one is the result, the high
  // one the id to close with. 0x00340001 gives result 1 and closing id 52. A small negative answer
  // such as -1 lies inside the range, so its high word 0xFFFF is not taken for an id.
  if (answer < -32768 || answer > 32767) {
    short named = static_cast<short>((static_cast<std::uint32_t>(answer) >> 16) & 0xFFFF);
    // A zero high word names no object, so the clicked one stays: 0x0000FFFF gives result -1 and
    // the clicked id.
    if (named != 0) closingId = named;
  } else {
    result = static_cast<short>(answer);
  }
  if (result == kFormClickClose) {
    CloseForm(form, closingId);
    return;
  }
  // Only the default answer goes on to the built-in action of the object; other answers end the
  // click here.
  if (result != kFormClickDefault) return;
  short id = o->def.id;
  // These ids close the form only on a plain button; an image button with the same id does not.
  if (o->def.kind == FormObjKind::kButton && (id == 51 || id == 52 || id == 60)) {
    CloseForm(form, closingId);
  } else if (o->def.kind == FormObjKind::kLink && !o->command.empty()) {
    RunLinkCommand(o->command);
  }
}

}  // namespace

bool FormView::Click(int objectId) {
  KX_FORM_TARGET(o, objectId);
  switch (o->def.kind) {
    case FormObjKind::kCheckBox:
    case FormObjKind::kRadio: {
      // A click flips a check box but only ever turns a radio button on.
      bool on = o->def.kind == FormObjKind::kRadio ? true : !ObjectChecked(o);
      // The state changes before the event is sent, so the handler sees the new value; a refused
      // change sends no click.
      if (!SetChecked(o, on)) return Fail("object " + std::to_string(objectId) + " refused the change");
      SendClick(form_, o, on ? 1 : 0);
      return true;
    }
    case FormObjKind::kButton:
    case FormObjKind::kImageButton:
    case FormObjKind::kLink:
    case FormObjKind::kHelpLink:
      SendClick(form_, o, 0);
      return true;
    default:
      return Fail("object " + std::to_string(objectId) + " is a " + o->def.kindName + ", not clickable");
  }
}

bool FormView::Type(int objectId, std::string_view text) {
  KX_FORM_TARGET(o, objectId);
  if (o->def.kind != FormObjKind::kEdit) return Fail("object " + std::to_string(objectId) + " is not an edit");
  // The focus stays on the edit even if the text is then refused.
  form_->focus = o->def.id;
  if (!StoreEditText(o, text)) return Fail("object " + std::to_string(objectId) + " refused the text");
  return true;
}

bool FormView::Tick(int objectId, bool on) {
  KX_FORM_TARGET(o, objectId);
  if (o->def.kind != FormObjKind::kCheckBox) return Fail("object " + std::to_string(objectId) + " is no check box");
  // Nothing to change, so no click is sent and no handler runs.
  if (ObjectChecked(o) == on) return true;
  // The state differs from `on`, so the single flip that Click makes reaches it.
  return Click(objectId);
}

bool FormView::ChooseRow(int tableId, int row) {
  KX_FORM_TARGET(o, tableId);
  KaleoTableTag* t = o->table.get();
  if (t == nullptr) return Fail("object " + std::to_string(tableId) + " is not a table");
  // -1 is accepted and stands for no row: a table of three rows takes -1 to 2. The size is cast
  // because comparing -1 with an unsigned size would turn it into a huge number.
  if (row < -1 || row >= static_cast<int>(t->rows.size())) return Fail("the table has no row " + std::to_string(row));
  form_->focus = o->def.id;
  SelectRow(t, row, false);
  return true;
}

// Follows a user's steps: select the row, move to the column, then enter the text. A refusal late
// in the sequence leaves the new selection in place.
bool FormView::EditCell(int tableId, int row, int column, std::string_view text) {
  KX_FORM_TARGET(o, tableId);
  KaleoTableTag* t = o->table.get();
  if (t == nullptr) return Fail("object " + std::to_string(tableId) + " is not a table");
  if (row < 0 || row >= static_cast<int>(t->rows.size())) return Fail("the table has no row " + std::to_string(row));
  if (FindColumn(t, static_cast<short>(column)) == nullptr) {
    return Fail("the table has no column " + std::to_string(column));
  }
  form_->focus = o->def.id;
  SelectRow(t, row, false);
  // Selecting a row may run form code that closes the form. keep_ keeps the memory valid, but a
  // closed form must not be edited.
  if (form_->closed) return Fail("the form closed");
  // Set before the test for editing, so a read-only column still becomes the current one.
  t->currentField = static_cast<short>(column);
  if (!ColumnEditable(t, static_cast<short>(column))) return Fail("column " + std::to_string(column) + " is read-only");
  IFOBinder* binder = CellBinder(t, row, static_cast<short>(column));
  // The column may allow editing while this one cell has no binder or a binder that cannot be set.
  if (binder == nullptr || !binder->CanSet()) return Fail("column " + std::to_string(column) + " is read-only");
  // The text is copied into a string first because a string_view need not end in a zero.
  std::int32_t result = binder->SetFromText(std::string(text).c_str(), CBFunctor0());
  if (result != 0) {
    char code[16];
    std::snprintf(code, sizeof code, "%08X", static_cast<unsigned>(result));
    return Fail(std::string("the cell refused the text (") + code + ")");
  }
  // Sent only after the cell took the text, so the form never hears of a refused edit through this
  // event.
  SendTableEvent(t, kTableEvtRowChanged, row, 0);
  return true;
}

bool FormView::ClickColumnHeader(int tableId, int column) {
  KX_FORM_TARGET(o, tableId);
  if (o->table == nullptr) return Fail("object " + std::to_string(tableId) + " is not a table");
  if (FindColumn(o->table.get(), static_cast<short>(column)) == nullptr) {
    return Fail("the table has no column " + std::to_string(column));
  }
  // The view does no sorting and moves no focus; what a header click does is up to the form's
  // handler, whose answer is ignored.
  SendFormEvent(form_, kFormEvtColumnClick, o, o->def.id, column, 0);
  return true;
}

// Returns the menu's id, 0 if no menu came up or the form closed, and -1 on failure. It does its
// own checks instead of using KX_FORM_TARGET, whose `return Fail(...)` would turn into 0 and look
// like "no menu".
int FormView::RightClick(int objectId, int column, int row) {
  FormWinTag* form = OpenFormOfSerial(m_serial);
  if (form == nullptr) {
    Fail("the form is not open");
    return -1;
  }
  std::shared_ptr<FormWinTag> keep = form->shared_from_this();
  FormObjTag* o = FindObject(form, static_cast<short>(objectId));
  if (o == nullptr || !o->visible || !o->enabled) {
    Fail("object " + std::to_string(objectId) + " is missing, hidden or disabled");
    return -1;
  }
  if (KaleoTableTag* t = o->table.get()) {
    // An unknown column or row is skipped rather than refused, so a right click outside the cells
    // still reaches the form.
    if (FindColumn(t, static_cast<short>(column)) != nullptr) t->currentField = static_cast<short>(column);
    if (row >= 0 && row < static_cast<int>(t->rows.size())) SelectRow(t, row, false);
  }
  if (form->closed) return 0;
  ArgScope scope;
  MenuInfo* menu = FormArgToPointer<MenuInfo>(SendFormEvent(form, kFormEvtRightClick, o, o->def.id, column, row));
  if (menu == nullptr) return 0;
  // Read now because the form gets the menu back in the release event below and it must not be
  // touched after that.
  short menuId = menu->GetMenuId();
  // A local handle for the update event only; a form must not keep its address.
  HMENU__ handle;
  handle.menuId = menuId;
  SendFormEvent(form, kFormEvtMenuUpdate, o, o->def.id, FormArgFromPointer(&handle), 0);
  SendFormEvent(form, kFormEvtReleaseMenu, o, o->def.id, FormArgFromPointer(menu), 0);
  return menuId;
}

bool FormView::DropFiles(int objectId, const std::vector<std::string>& paths) {
  FormWinTag* form = OpenFormOfSerial(m_serial);
  if (form == nullptr) return Fail("the form is not open");
  std::shared_ptr<FormWinTag> keep = form->shared_from_this();
  // The flag is set through DragAcceptFiles.
  if (!form->acceptsDrops) return Fail("the form does not take dropped files");
  FormObjTag* o = nullptr;
  // Id 0 means a drop on the form itself, and the event then carries a null object. For other ids
  // a disabled object still takes the drop; only a missing or hidden one is refused.
  if (objectId != 0) {
    o = FindObject(form, static_cast<short>(objectId));
    if (o == nullptr || !o->visible) return Fail("the form shows no object " + std::to_string(objectId));
  }
  HDROP__ drop;
  drop.files = paths;
  // The drop is registered just for the length of the event, so the handler must fetch the paths
  // before it returns.
  LiveDrops().insert(&drop);
  {
    ArgScope scope;
    SendFormEvent(form, kFormEvtFilesDropped, o, static_cast<short>(objectId), FormArgFromPointer(&drop), 0);
  }
  LiveDrops().erase(&drop);
  return true;
}

bool FormView::PressEnter() {
  FormWinTag* form = OpenFormOfSerial(m_serial);
  if (form == nullptr) return Fail("the form is not open");
  FormObjTag* ok = FindObject(form, 51);
  // Click would refuse these cases too, but with a message about object 51 rather than about the
  // missing default button.
  if (ok == nullptr || !ok->visible || !ok->enabled) return Fail("the form has no default button");
  return Click(51);
}

bool FormView::PressEscape() {
  FormWinTag* form = OpenFormOfSerial(m_serial);
  if (form == nullptr) return Fail("the form is not open");
  // Button 52 is tried before 60. One that is missing, hidden or disabled is passed over, and with
  // neither usable the window itself is closed.
  for (short id : {short(52), short(60)}) {
    FormObjTag* b = FindObject(form, id);
    if (b != nullptr && b->def.kind == FormObjKind::kButton && b->visible && b->enabled) return Click(id);
  }
  return CloseWindow();
}

bool FormView::CloseWindow() {
  FormWinTag* form = OpenFormOfSerial(m_serial);
  if (form == nullptr) return Fail("the form is not open");
  // Closes with id 0, as no object caused it.
  CloseForm(form, 0);
  return true;
}

bool FormView::Activate() {
  FormWinTag* form = OpenFormOfSerial(m_serial);
  if (form == nullptr) return Fail("the form is not open");
  std::shared_ptr<FormWinTag> keep = form->shared_from_this();
  ChooseWindow(WindowHandle(form));
  if (form->onUserAction && !form->closing && !form->closed) {
    // Runs a copy, because the action may replace or clear onUserAction while it is still running.
    std::function<void()> act = form->onUserAction;
    act();
  }
  // An open form gives true; otherwise Fail records the reason and its false is the result.
  return !form->closed || Fail("the form closed");
}

std::vector<FormView> OpenForms() {
  std::vector<FormView> views;
  for (FormWinTag* f : OpenWindows()) views.emplace_back(f->serial);
  return views;
}

int DriveModelessForms() {
  UiDriver* driver = GetUiDriver();
  int driven = 0;
  // The loop walks a list made beforehand. A form closed by an earlier turn fails IsOpen and is
  // skipped, and one opened meanwhile waits for the next call.
  for (FormView view : OpenForms()) {
    if (!view.IsOpen() || view.IsModal()) continue;
    // Counted even when no driver is set, so the result is the number of open modeless forms met.
    ++driven;
    if (driver != nullptr) driver->DriveForm(view);
  }
  return driven;
}

}  // namespace korvex::sim

void DragAcceptFiles(HWND window, BOOL accept) {
  // A window that belongs to no form is ignored.
  if (FormWinTag* form = korvex::standin::forms::FormForWindow(window)) form->acceptsDrops = accept != FALSE;
}

void GlueEnableMenuItem(HMENU menu, short itemId) {
  if (menu != nullptr) menu->enabled.push_back(itemId);
}

UINT DragQueryFileA(HDROP drop, UINT index, char* buffer, UINT size) {
  // The handle is compared as a bare address first; only a live one is read through.
  if (drop == nullptr || korvex::standin::forms::LiveDrops().count(drop) == 0) return 0;
  // This index asks for the number of files instead of a path.
  if (index == 0xFFFFFFFFu) return static_cast<UINT>(drop->files.size());
  if (index >= drop->files.size()) return 0;
  const std::string& path = drop->files[index];
  // Without a buffer the answer is the length needed, not counting the final zero.
  if (buffer == nullptr || size == 0) return static_cast<UINT>(path.size());
  // One byte is kept for the final zero: a 9-character path in a buffer of 5 copies 4 characters
  // and returns 4. Size 0 has already returned, so size - 1 cannot wrap.
  std::size_t n = std::min<std::size_t>(path.size(), size - 1);
  std::memcpy(buffer, path.data(), n);
  buffer[n] = 0;
  return static_cast<UINT>(n);
}
