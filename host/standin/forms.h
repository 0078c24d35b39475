// The forms library's windows, objects and tables, shared by its sources
// (forms*.cpp) and by the stand-ins that need the open forms (the command
// map, the host's window search).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "host/hostformslib.h"
#include "host/sim.h"

namespace korvex::standin::forms {

// A text that may be a secret: one heap block, overwritten with zeros
// whenever it is replaced or released, never grown in place.
class SecretText {
 public:
  SecretText() = default;
  ~SecretText() { Clear(); }
  SecretText(const SecretText&) = delete;
  SecretText& operator=(const SecretText&) = delete;

  void Set(std::string_view text);
  void Clear();
  std::string_view view() const { return {m_data.get() ? m_data.get() : "", m_size}; }
  bool empty() const { return m_size == 0; }

 private:
  std::unique_ptr<char[]> m_data;
  std::size_t m_size = 0;
};

// Overwrites a string's buffer with zeros when this string is its only
// holder (a binder that kept the text shares the buffer and wipes it
// itself).
void WipeIfSoleHolder(Util::TString& text);

enum class ColumnKind { kPicture, kFile, kText, kDate, kNumber };
const char* ColumnKindName(ColumnKind kind);

struct ColumnDef {
  short index = 0;
  ColumnKind kind = ColumnKind::kText;
  std::string title;
  bool readOnly = false;
};

// One object line of a form resource.
struct ObjectDef {
  FormObjKind kind = FormObjKind::kText;
  std::string kindName;  // as the resource writes it (edit, password, ok, ...)
  short id = 0;
  short container = 0;  // the sub-form object that brought it, 0 for none
  std::string title;
  bool password = false;
  int maxLength = 0;  // 0: no limit
  bool hidden = false;
  bool disabled = false;
  int font = 0;
  int group = 0;
  std::int32_t radioValue = 0;
  int bitmap = 0;
  std::vector<ColumnDef> columns;  // tables
  std::string command;             // links
  std::string help;                // help links
};

struct FormDef {
  int id = 0;
  std::string title;
  int icon = 0;
  std::string help;
  std::vector<ObjectDef> objects;
};

// Reads form `formId` of `instance`'s resources.  False with `error` set
// when the form, a sub-form or a column list is missing or a line is bad.
bool LoadFormDef(HINSTANCE instance, int formId, FormDef& form, std::string& error);

// Keeps the tokens made during one event call (or answer) alive until the
// scope ends; scopes nest with the events.
class ArgScope {
 public:
  ArgScope();
  ~ArgScope();
  ArgScope(const ArgScope&) = delete;
  ArgScope& operator=(const ArgScope&) = delete;
};

// The open forms, oldest first.  The forms library runs on the UI thread
// only; none of these take locks.
std::vector<FormWinTag*> OpenWindows();
// The open form of that serial, or null.
FormWinTag* OpenFormOfSerial(std::uint64_t serial);
// The open form `formId` of `instance`, or null.
FormWinTag* FindOpenForm(HINSTANCE instance, std::int32_t formId);
// The newest open form (the active window), or null.
FormWinTag* ActiveForm();
// True while a modal form is open.
bool ModalFormOpen();
// Asks `form` for its commands (kFormEvtCommandContext); answers the form
// procedure's answer, or -1 when the form is not open.
std::int32_t SendCommandContext(FormWinTag* form, KXCommandMap* map);
// Runs the host command of a clicked link.  Without a runner the command is
// only recorded (sim::FormLinkCommands) and logged.
void SetLinkCommandRunner(std::function<void(const std::string&)> runner);

}  // namespace korvex::standin::forms

struct FormMgrTag {
  FormWinTag* form = nullptr;
};

struct KaleoListTag {
  KaleoTableTag* table = nullptr;
  std::int32_t topRow = 0;
};

struct FormObjTag {
  FormWinTag* form = nullptr;
  KaleoTableTag* ownerTable = nullptr;  // column objects: their table
  korvex::standin::forms::ObjectDef def;
  std::string title;
  bool enabled = true;
  bool visible = true;
  bool initialised = false;  // an initialiser has set it up
  IFOBinder* binder = nullptr;
  bool advised = false;
  bool* flag = nullptr;
  bool checked = false;                     // a check box without a binder or flag
  std::int32_t groupValue = 0;              // the first radio of a group without a binder
  korvex::standin::forms::SecretText text;  // an edit without a binder
  std::int32_t meter = 0;
  std::string command;
  bool hasGraphics = false;
  short clearBitmap = 0;
  short setBitmap = 0;
  std::int32_t colour = 0;
  std::unique_ptr<KaleoTableTag> table;
  korvex::sim::BridgeWindow* bridge = nullptr;  // a bridge object's window, while it has one
};

struct KaleoTableTag {
  FormObjTag* object = nullptr;
  TableProcPtr proc = nullptr;
  std::int32_t value = 0;
  std::vector<korvex::standin::forms::ColumnDef> columns;
  std::set<short> disabledColumns;
  std::map<short, std::int32_t> fieldFormats;
  const std::type_info* rowType = nullptr;  // null until TableSetOffsets
  std::vector<TableLayoutColumn> layout;
  std::vector<void*> rows;  // the rows' data objects, one per shown row
  std::int32_t selectedRow = -1;
  short currentField = -1;
  std::int32_t options = 0;
  short headerHeight = 0;
  std::vector<std::unique_ptr<FormObjTag>> columnObjects;
  KaleoListTag list;
};

struct FormWinTag : std::enable_shared_from_this<FormWinTag> {
  FormWinTag();
  ~FormWinTag();
  FormWinTag(const FormWinTag&) = delete;
  FormWinTag& operator=(const FormWinTag&) = delete;

  std::uint64_t serial = 0;
  HINSTANCE instance = nullptr;
  std::int32_t formId = 0;
  FormProcPtr proc = nullptr;
  void* data = nullptr;
  bool modal = false;
  short* closingId = nullptr;
  std::string title;
  HINSTANCE iconInstance = nullptr;
  short icon = 0;
  std::vector<std::unique_ptr<FormObjTag>> objects;
  FormMgrTag manager;
  bool eventsSent = false;
  bool shown = false;
  bool closing = false;
  bool closed = false;
  bool acceptsDrops = false;
  short focus = 0;
  int height = 0;
  // A container form's: told when the window becomes the active window
  // (true) or stops being it (false), and when the user acts in it.
  std::function<void(bool)> onActivate;
  std::function<void()> onUserAction;
};

namespace korvex::standin::forms {

// True for a form window that exists (open, or closed but still referenced).
bool IsLiveForm(const FormWinTag* form);
// The form's window handle: made from its serial, so that the handle of a
// closed window never names a later one.
HWND WindowHandle(const FormWinTag* form);
// The form whose window `window` is, or null.
FormWinTag* FormForWindow(HWND window);
bool IsLiveTable(const KaleoTableTag* table);
bool IsLiveObject(const FormObjTag* object);

FormObjTag* FindObject(FormWinTag* form, short id);
// Sends an event to the form procedure (0 without one), keeping the form
// alive through the call.  Tokens made during the call belong to the
// caller's ArgScope, so that the caller can read a token answered.
std::int32_t SendFormEvent(FormWinTag* form, FormEventType event, FormObjTag* object, short id, std::int32_t a,
                           std::int32_t b);
std::int32_t SendTableEvent(KaleoTableTag* table, TableEventType event, std::int32_t a, std::int32_t b);

// Makes a container form: a form window of `instance` whose one object is
// the bridge object 10 (kind kBridge), titled `title`, that answers its
// events through `procedure` with `data`.  It is not open yet (OpenMadeForm
// opens it); it exists while the caller holds it.
std::shared_ptr<FormWinTag> MakeContainerForm(HINSTANCE instance, std::int32_t formId, const std::string& title,
                                              FormProcPtr procedure, void* data);
// Opens a form made by MakeContainerForm as FormWinCreate opens one: its
// opening events, then shown; modal, it runs until it has closed.  False
// when it did not open (it is closed then).
bool OpenMadeForm(const std::shared_ptr<FormWinTag>& form, const FormCreateValue& createValue, bool modal,
                  short* closingId);

// Closes the form: stores `closingObjectId` (when not 0) for a modal form,
// withdraws its binders, deletes its rows, sends kFormEvtDestroy and tells
// the driver.  Nothing when it is closing or closed already.
void CloseForm(FormWinTag* form, short closingObjectId);

// Rebuilds a table's rows from its callback's row count.
void RefreshTable(KaleoTableTag* table);
// Selects a row, telling the callback unless `silent`.
void SelectRow(KaleoTableTag* table, std::int32_t row, bool silent);
// A cell's text and colour as the table shows it.
sim::FormCellState CellState(KaleoTableTag* table, std::int32_t row, short column);
// The binder behind a cell, or null.
IFOBinder* CellBinder(KaleoTableTag* table, std::int32_t row, short column);
const ColumnDef* FindColumn(const KaleoTableTag* table, short column);
bool ColumnEditable(const KaleoTableTag* table, short column);

// The value text of an object (edits, check boxes, radios, meters).  Never
// for a password edit's value where it could be kept: the caller wipes it.
std::string ObjectValue(const FormObjTag* object);
bool EditIsEmpty(const FormObjTag* object);
// Stores an edit's text (cut to its length) in its binder or its own
// buffer; false when the binder refuses it.
bool StoreEditText(FormObjTag* object, std::string_view text);
bool ObjectChecked(const FormObjTag* object);
// Stores a check box's or radio's new state; false when its binder refuses.
bool SetChecked(FormObjTag* object, bool on);
void RunLinkCommand(const std::string& command);
// The window in front may have changed (a window shown, closed, hidden or
// brought to top): when it has, the window that was active and the new one
// are told (FormWinTag::onActivate), in that order.
void WindowOrderChanged();
std::vector<std::string> LinkCommands();
bool Focusable(const FormObjTag* object);
void LogFormError(const FormWinTag* form, const std::string& text);

}  // namespace korvex::standin::forms
