// The forms library: building a form from its resource, its life from the
// create event to the destroy event, and the form and object operations.
#include "host/standin/forms.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "host/hostuilib.h"
#include "host/standin/hostui.h"
#include "host/standin/log.h"

namespace korvex::standin::forms {
namespace {

// Every form window, table and object that exists, so that a handle the
// module passes can be checked before it is used.  Never destroyed: a form
// still open as the process ends is freed with the other statics, and
// leaves this set as it goes.
std::set<const FormWinTag*>& LiveForms() {
  static auto* s = new std::set<const FormWinTag*>;
  return *s;
}

// The open forms by serial, oldest first.
std::map<std::uint64_t, std::shared_ptr<FormWinTag>>& Open() {
  static std::map<std::uint64_t, std::shared_ptr<FormWinTag>> m;
  return m;
}

// Starts at 1 because WindowHandle shifts the serial into a window handle, and serial 0 would give
// a null one.
std::uint64_t g_nextSerial = 1;
std::function<void(const std::string&)> g_linkRunner;
// Guards g_linkRunner and g_linkCommands.
std::mutex g_linkMutex;
std::vector<std::string> g_linkCommands;

void Log(int level, const std::string& text) {
  WriteLogEntry(level, Util::Ops::kEventGeneral, __FILE__, __LINE__, __func__, __PRETTY_FUNCTION__, text.c_str());
}

// Common entry check of the operations that take a manager and an object id: null, with an error
// logged under the operation's name, when the form is gone or has no such object.
FormObjTag* Obj(FormMgrTag* manager, short id, const char* operation) {
  if (manager == nullptr || !IsLiveForm(manager->form)) {
    Log(Util::Ops::kLevelError, std::string(operation) + ": no such form");
    return nullptr;
  }
  FormObjTag* o = FindObject(manager->form, id);
  if (o == nullptr) LogFormError(manager->form, std::string(operation) + ": no object " + std::to_string(id));
  return o;
}

// Applies one initialiser to the next object of its kind; false when there
// is none or the initialiser does not fit it.
bool ApplyInitialiser(FormWinTag* form, const FormObjInit& init, std::string& error) {
  // Initialisers are handed out in the order of the form's objects, each going to the first object
  // it suits that has none yet. With edit 10, radios 11 and 12 of one group and edit 13, three
  // calls of FOInitBinder(binder) reach 10, 11 and 13.
  for (auto& up : form->objects) {
    FormObjTag* o = up.get();
    if (o->initialised) continue;
    FormObjKind kind = o->def.kind;
    if (kind == FormObjKind::kRadio) {
      // Only a group's first radio takes a binder.
      bool first = true;
      for (auto& other : form->objects) {
        if (other.get() == o) break;
        if (other->def.kind == FormObjKind::kRadio && other->def.group == o->def.group) first = false;
      }
      // Later radios of a group are passed over without being marked, since GroupHead reads the
      // group's value from the first one.
      if (!first) continue;
    }
    bool bindable = kind == FormObjKind::kEdit || kind == FormObjKind::kCheckBox || kind == FormObjKind::kRadio;
    // An initialiser for one kind skips objects of other kinds, which stay free for a later
    // initialiser.
    if (init.anyBindable ? !bindable : kind != init.kind) continue;
    // The object is used up even when a check below fails; that failure makes FormWinCreate drop
    // the whole form, so the mark does no harm.
    o->initialised = true;
    if (init.binder != nullptr) {
      if (!bindable) {
        error = "a binder does not fit object " + std::to_string(o->def.id);
        return false;
      }
      FOValueKind vk = init.binder->Kind();
      if (kind == FormObjKind::kCheckBox && vk != FOValueKind::kBool && vk != FOValueKind::kByte) {
        error = "check box " + std::to_string(o->def.id) + " needs a bool or byte binder";
        return false;
      }
      if (kind == FormObjKind::kRadio && (vk == FOValueKind::kText || vk == FOValueKind::kDate)) {
        error = "radio group of " + std::to_string(o->def.id) + " needs a number binder";
        return false;
      }
      // StoreEditText wipes its copy of the text on the path for text binders, and this check
      // keeps passwords on that path.
      if (o->def.password && vk != FOValueKind::kText) {
        error = "password edit " + std::to_string(o->def.id) + " needs a text binder";
        return false;
      }
      o->binder = init.binder;
      return true;
    }
    if (init.flag != nullptr) {
      if (kind != FormObjKind::kCheckBox) {
        error = "a bool fits only a check box, not object " + std::to_string(o->def.id);
        return false;
      }
      o->flag = init.flag;
      return true;
    }
    if (kind == FormObjKind::kTable) {
      if (init.tableProc == nullptr) {
        error = "table " + std::to_string(o->def.id) + " needs a callback";
        return false;
      }
      o->table->proc = init.tableProc;
      o->table->value = init.tableValue;
      return true;
    }
    if (kind == FormObjKind::kHeader) {
      o->colour = init.colour;
      return true;
    }
    error = "nothing to set up on object " + std::to_string(o->def.id);
    return false;
  }
  error = "no object left for an initialiser of kind " + std::to_string(static_cast<int>(init.kind));
  return false;
}

// Turns the resource definition into objects without sending an event. Ownership runs downwards:
// the form owns its objects, a table object its table, and the table its column objects; the
// pointers back up are plain ones.
std::shared_ptr<FormWinTag> Build(HINSTANCE instance, std::int32_t formId, std::string& error) {
  FormDef def;
  if (!LoadFormDef(instance, formId, def, error)) return nullptr;
  auto form = std::make_shared<FormWinTag>();
  form->instance = instance;
  form->formId = formId;
  form->title = def.title;
  form->icon = static_cast<short>(def.icon);
  form->iconInstance = instance;
  for (const ObjectDef& od : def.objects) {
    auto o = std::make_unique<FormObjTag>();
    o->form = form.get();
    o->def = od;
    o->title = od.title;
    o->enabled = !od.disabled;
    o->visible = !od.hidden;
    o->command = od.command;
    if (od.kind == FormObjKind::kTable) {
      o->table = std::make_unique<KaleoTableTag>();
      o->table->object = o.get();
      o->table->columns = od.columns;
      o->table->list.table = o->table.get();
      for (const ColumnDef& c : od.columns) {
        // Column objects live in the table and not in form->objects, so FindObject does not find
        // them by id, while IsLiveObject accepts them as handles. They are marked as initialised
        // because they take no initialiser.
        auto col = std::make_unique<FormObjTag>();
        col->form = form.get();
        col->ownerTable = o->table.get();
        col->def.kind = FormObjKind::kText;
        col->def.kindName = "column";
        col->def.id = c.index;
        col->title = c.title;
        col->initialised = true;
        o->table->columnObjects.push_back(std::move(col));
      }
    }
    form->objects.push_back(std::move(o));
  }
  form->height = static_cast<int>(form->objects.size());
  return form;
}

// The advised mark pairs each Unadvise with one earlier Advise, so a form that failed before
// AdviseBinders withdraws nothing.
void WithdrawBinders(FormWinTag* form) {
  for (auto& o : form->objects) {
    if (o->binder != nullptr && o->advised) {
      o->binder->Unadvise();
      o->advised = false;
    }
  }
}

void AdviseBinders(FormWinTag* form) {
  for (auto& o : form->objects) {
    if (o->binder == nullptr || o->advised) continue;
    // Values are read again whenever the form is looked at, so a change
    // needs nothing more than the notification itself.
    o->binder->Advise(CBFunctor0([] {}));
    o->advised = true;
  }
}

// Picks the first object that can take the focus. Objects with id 0 are passed over because a
// focus of 0 means that no object has it.
void InitialFocus(FormWinTag* form) {
  form->focus = 0;
  for (auto& o : form->objects) {
    if (o->def.id != 0 && Focusable(o.get())) {
      form->focus = o->def.id;
      return;
    }
  }
}

sim::UiDriver* Driver() {
  return sim::GetUiDriver();
}

// Runs the form through its opening events; false (the form closed again)
// when one of them refuses.
bool OpenEvents(FormWinTag* form, const FormCreateValue& createValue) {
  // Set before the first event, so that CloseForm sends the row deletions and the destroy event
  // even when creation is refused halfway.
  form->eventsSent = true;
  for (auto& o : form->objects) {
    KaleoTableTag* t = o->table.get();
    if (t == nullptr) continue;
    // Each table gets its options, header height and created events before the form's own create
    // event, so the form procedure meets tables that are already set up.
    t->options = SendTableEvent(t, kTableEvtOptions, 0, 0);
    {
      ArgScope scope;
      short height = 0;
      SendTableEvent(t, kTableEvtHeaderHeight, FormArgFromPointer(&height), 0);
      t->headerHeight = height;
    }
    // As with the form's create and get data events, any answer but 0 is a refusal and ends the
    // opening.
    if (SendTableEvent(t, kTableEvtCreated, t->value, 0) != 0) {
      LogFormError(form, "table " + std::to_string(o->def.id) + " refused its creation");
      return false;
    }
  }
  std::int32_t refused;
  {
    ArgScope scope;
    std::int32_t a =
        createValue.object() != nullptr ? FormArgMint(createValue.object(), *createValue.type()) : createValue.value();
    refused = SendFormEvent(form, kFormEvtCreate, nullptr, 0, a, 0);
  }
  if (refused != 0) {
    Log(Util::Ops::kLevelInfo, "Form " + std::to_string(form->formId) + " refused at its creation");
    return false;
  }
  // The procedure may close its own form during an event, so the flag is tested again before going
  // on.
  if (form->closed) return false;
  for (auto& o : form->objects) {
    if (o->table) RefreshTable(o->table.get());
  }
  if (SendFormEvent(form, kFormEvtGetData, nullptr, 0, 0, 0) != 0) {
    Log(Util::Ops::kLevelInfo, "Form " + std::to_string(form->formId) + " did not get its data");
    return false;
  }
  if (form->closed) return false;
  // Binders are advised only once the form has its data. The form counts as shown only after that,
  // so OpenWindows and ActiveForm leave it out during the events above.
  AdviseBinders(form);
  InitialFocus(form);
  form->shown = true;
  WindowOrderChanged();
  if (form->closed) return false;
  SendFormEvent(form, kFormEvtOpened, nullptr, 0, 0, 0);
  return !form->closed;
}

}  // namespace

void SecretText::Set(std::string_view text) {
  // The new copy is made before the old one is cleared, so text may be a view into this object's
  // own buffer. The bytes carry no terminator; m_size alone gives the length.
  std::unique_ptr<char[]> fresh;
  if (!text.empty()) {
    fresh.reset(new char[text.size()]);
    std::memcpy(fresh.get(), text.data(), text.size());
  }
  Clear();
  m_data = std::move(fresh);
  m_size = text.size();
}

void SecretText::Clear() {
  // Wipes the bytes before they are released. A plain memset just before the release could be
  // optimised away; explicit_bzero is not.
  if (m_data) explicit_bzero(m_data.get(), m_size);
  m_data.reset();
  m_size = 0;
}

void WipeIfSoleHolder(Util::TString& text) {
  const Util::TString::Header* h = text.GetHeader();
  // Wiping text that others share, or that is static, would blank it for them as well, so only a
  // buffer with a single reference is touched.
  if (h == nullptr || (h->flags & Util::TString::kFlagStatic) || h->refs != 1 || text.GetLength() == 0) return;
  explicit_bzero(const_cast<char*>(text.c_str()), static_cast<std::size_t>(text.GetLength()));
}

// A number made from the serial, not an address: serial 3 gives 0x30. It must not be dereferenced;
// FormForWindow turns it back into a form by comparing.
HWND WindowHandle(const FormWinTag* form) {
  return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(form->serial) << 4);
}

// Searches the existing forms and not just the shown ones, so a handle works during the opening
// events too.
FormWinTag* FormForWindow(HWND window) {
  if (window == nullptr) return nullptr;
  for (const FormWinTag* f : LiveForms()) {
    if (WindowHandle(f) == window) return const_cast<FormWinTag*>(f);
  }
  return nullptr;
}

// Looks up the address without reading through it, so a pointer to a freed form can be passed in.
bool IsLiveForm(const FormWinTag* form) {
  return form != nullptr && LiveForms().count(form) != 0;
}

bool IsLiveTable(const KaleoTableTag* table) {
  if (table == nullptr || table->object == nullptr) return false;
  for (const FormWinTag* f : LiveForms()) {
    for (const auto& o : f->objects) {
      if (o->table.get() == table) return true;
    }
  }
  return false;
}

// Compares addresses only and covers the columns of tables as well as the form's own objects.
bool IsLiveObject(const FormObjTag* object) {
  if (object == nullptr) return false;
  for (const FormWinTag* f : LiveForms()) {
    for (const auto& o : f->objects) {
      if (o.get() == object) return true;
      if (o->table) {
        for (const auto& c : o->table->columnObjects) {
          if (c.get() == object) return true;
        }
      }
    }
  }
  return false;
}

FormObjTag* FindObject(FormWinTag* form, short id) {
  if (form == nullptr || id == 0) return nullptr;
  for (auto& o : form->objects) {
    if (o->def.id == id) return o.get();
  }
  return nullptr;
}

void LogFormError(const FormWinTag* form, const std::string& text) {
  Log(Util::Ops::kLevelError, "Form " + std::to_string(form ? form->formId : 0) + ": " + text);
}

// A form without a procedure answers 0, which the opening events take as consent. The extra
// reference keeps the form alive until its procedure returns, even if the procedure closes it;
// shared_from_this needs a form held by a shared_ptr.
std::int32_t SendFormEvent(FormWinTag* form, FormEventType event, FormObjTag* object, short id, std::int32_t a,
                           std::int32_t b) {
  if (form == nullptr || form->proc == nullptr) return 0;
  std::shared_ptr<FormWinTag> keep = form->shared_from_this();
  return form->proc(form, event, object, id, a, b);
}

void CloseForm(FormWinTag* form, short closingObjectId) {
  // Closing again from within the destroy event or a table callback ends here, so the events are
  // sent once.
  if (form == nullptr || form->closing || form->closed) return;
  // The erase from Open() below may drop the last other reference, and form is still used after
  // it.
  std::shared_ptr<FormWinTag> keep = form->shared_from_this();
  form->closing = true;
  // An id of 0 stands for closing without an object; the caller's variable then keeps the value it
  // had.
  if (closingObjectId != 0 && form->modal && form->closingId != nullptr) *form->closingId = closingObjectId;
  WithdrawBinders(form);
  if (form->eventsSent) {
    for (auto& o : form->objects) {
      KaleoTableTag* t = o->table.get();
      if (t == nullptr) continue;
      // Rows go last to first, and each leaves the list before its event is sent, so the callback
      // does not find the row it is deleting still in the table.
      while (!t->rows.empty()) {
        void* row = t->rows.back();
        t->rows.pop_back();
        ArgScope scope;
        SendTableEvent(t, kTableEvtDeleteRowData, FormArgMint(row, *t->rowType), 0);
      }
    }
    SendFormEvent(form, kFormEvtDestroy, nullptr, 0, 0, 0);
  }
  form->closed = true;
  // Typed text is wiped now and not left until the form is freed, which a remaining reference can
  // delay.
  for (auto& o : form->objects) o->text.Clear();
  bool wasShown = form->shown;
  Open().erase(form->serial);
  // A form that was refused before being shown was not announced to the driver, so its closing is
  // not reported either.
  if (wasShown) {
    if (sim::UiDriver* d = Driver()) d->FormClosed(form->formId, closingObjectId);
    WindowOrderChanged();
  }
}

// The result is oldest first because the map is ordered by serial. Forms still opening or already
// closing are left out.
std::vector<FormWinTag*> OpenWindows() {
  std::vector<FormWinTag*> v;
  for (auto& entry : Open()) {
    if (entry.second->shown && !entry.second->closing) v.push_back(entry.second.get());
  }
  return v;
}

FormWinTag* OpenFormOfSerial(std::uint64_t serial) {
  for (FormWinTag* f : OpenWindows()) {
    if (f->serial == serial) return f;
  }
  return nullptr;
}

FormWinTag* FindOpenForm(HINSTANCE instance, std::int32_t formId) {
  for (FormWinTag* f : OpenWindows()) {
    if (f->instance == instance && f->formId == formId) return f;
  }
  return nullptr;
}

// The form in front is the newest by serial; giving an object the focus does not change that
// order.
FormWinTag* ActiveForm() {
  std::vector<FormWinTag*> v = OpenWindows();
  return v.empty() ? nullptr : v.back();
}

bool ModalFormOpen() {
  for (FormWinTag* f : OpenWindows()) {
    if (f->modal) return true;
  }
  return false;
}

// Returns -1 without sending anything when the form is gone, closed or closing; otherwise the
// procedure's own answer.
std::int32_t SendCommandContext(FormWinTag* form, KXCommandMap* map) {
  if (!IsLiveForm(form) || form->closed || form->closing) return -1;
  ArgScope scope;
  return SendFormEvent(form, kFormEvtCommandContext, nullptr, 0, FormArgFromPointer(map), 0);
}

// An empty function takes the runner away, and link commands go to ExecuteCommand again.
void SetLinkCommandRunner(std::function<void(const std::string&)> runner) {
  std::lock_guard<std::mutex> lock(g_linkMutex);
  g_linkRunner = std::move(runner);
}

void RunLinkCommand(const std::string& command) {
  std::function<void(const std::string&)> runner;
  {
    std::lock_guard<std::mutex> lock(g_linkMutex);
    g_linkCommands.push_back(command);
    // The runner is copied under the lock and called after it is released. A runner that follows
    // another link or replaces itself would otherwise deadlock on this mutex.
    runner = g_linkRunner;
  }
  Log(Util::Ops::kLevelInfo, "Link command: " + command);
  if (runner) {
    runner(command);
  } else {
    ExecuteCommand(CCommandAndArgs(command.c_str()));
  }
}

std::vector<std::string> LinkCommands() {
  std::lock_guard<std::mutex> lock(g_linkMutex);
  return g_linkCommands;
}

// A binder is asked for its value on each call, so a change made outside the form shows without a
// refresh. Kinds without a value give an empty string.
std::string ObjectValue(const FormObjTag* o) {
  switch (o->def.kind) {
    case FormObjKind::kEdit:
      if (o->binder != nullptr) return o->binder->ValueText().c_str();
      return std::string(o->text.view());
    case FormObjKind::kCheckBox:
      return ObjectChecked(o) ? "1" : "0";
    case FormObjKind::kRadio:
      return ObjectChecked(o) ? "1" : "0";
    case FormObjKind::kMeter:
      return std::to_string(o->meter);
    default:
      return std::string();
  }
}

bool EditIsEmpty(const FormObjTag* o) {
  if (o->binder != nullptr) return o->binder->ValueText().IsEmpty();
  return o->text.empty();
}

bool StoreEditText(FormObjTag* o, std::string_view text) {
  // Text that is too long is cut, not refused: with a maxLength of 8, ten bytes store the first
  // eight. The length counts bytes.
  if (o->def.maxLength > 0 && text.size() > static_cast<std::size_t>(o->def.maxLength)) {
    text = text.substr(0, static_cast<std::size_t>(o->def.maxLength));
  }
  if (o->binder == nullptr) {
    o->text.Set(text);
    return true;
  }
  if (o->binder->Kind() == FOValueKind::kText) {
    // The one copy of the text is this string; unless the binder kept it
    // (and so wipes it itself), it is wiped before it is released.
    Util::TString value(text.data(), static_cast<int>(text.size()));
    std::int32_t result = o->binder->Validate(&value);
    // Set runs only when Validate answered 0, so a value that fails validation does not reach the
    // binder's Set.
    if (result == 0) result = o->binder->Set(&value, CBFunctor0());
    WipeIfSoleHolder(value);
    return result == 0;
  }
  return o->binder->SetFromText(std::string(text).c_str(), CBFunctor0()) == 0;
}

namespace {
// The first radio of `o`'s group, which holds the group's value.
const FormObjTag* GroupHead(const FormObjTag* o) {
  for (const auto& other : o->form->objects) {
    if (other->def.kind == FormObjKind::kRadio && other->def.group == o->def.group) return other.get();
  }
  return o;
}
}  // namespace

bool ObjectChecked(const FormObjTag* o) {
  if (o->def.kind == FormObjKind::kCheckBox) {
    // A byte binder counts as checked at exactly 1; other values read as unchecked.
    if (o->binder != nullptr) return o->binder->ValueText() == "1";
    if (o->flag != nullptr) return *o->flag;
    return o->checked;
  }
  if (o->def.kind == FormObjKind::kRadio) {
    // The radios of a group share one value, kept by its first radio. If that value is 1, the
    // radio whose radioValue is 1 is checked and those with 0 or 2 are not.
    const FormObjTag* head = GroupHead(o);
    std::int32_t value = head->groupValue;
    if (head->binder != nullptr) value = std::atoi(head->binder->ValueText().c_str());
    return value == o->def.radioValue;
  }
  return false;
}

bool SetChecked(FormObjTag* o, bool on) {
  if (o->def.kind == FormObjKind::kCheckBox) {
    if (o->binder != nullptr) return o->binder->SetFromText(on ? "1" : "0", CBFunctor0()) == 0;
    if (o->flag != nullptr) {
      *o->flag = on;
      return true;
    }
    o->checked = on;
    return true;
  }
  if (o->def.kind == FormObjKind::kRadio) {
    // Storing this radio's value at the head also unchecks the others, since ObjectChecked
    // compares each with that one value.
    FormObjTag* head = const_cast<FormObjTag*>(GroupHead(o));
    if (head->binder != nullptr) {
      return head->binder->SetFromText(std::to_string(o->def.radioValue).c_str(), CBFunctor0()) == 0;
    }
    head->groupValue = o->def.radioValue;
    return true;
  }
  return false;
}

// Visibility and enabling come first, so hiding or disabling an object is enough for LoseFocus to
// take the focus from it.
bool Focusable(const FormObjTag* o) {
  if (!o->visible || !o->enabled) return false;
  switch (o->def.kind) {
    case FormObjKind::kEdit:
    case FormObjKind::kButton:
    case FormObjKind::kRadio:
    case FormObjKind::kImageButton:
    case FormObjKind::kCheckBox:
    case FormObjKind::kLink:
    case FormObjKind::kTable:
    case FormObjKind::kHelpLink:
      return true;
    default:
      return false;
  }
}

}  // namespace korvex::standin::forms

namespace korvex::sim {
std::vector<std::string> FormLinkCommands() {
  return standin::forms::LinkCommands();
}
}  // namespace korvex::sim

using namespace korvex::standin::forms;

// Registers the form as live as soon as it exists, before it has objects or a procedure; the
// destructor takes it out again. Serials only go up, so a higher one means a newer form.
FormWinTag::FormWinTag() {
  serial = g_nextSerial++;
  manager.form = this;
  LiveForms().insert(this);
}

FormWinTag::~FormWinTag() {
  LiveForms().erase(this);
}

// Fits the next free edit, check box or radio group, whichever comes first; the overload with a
// kind passes over the others.
FormObjInit FOInitBinder(IFOBinder* binder) {
  FormObjInit init;
  init.anyBindable = true;
  init.binder = binder;
  return init;
}

FormObjInit FOInitBinder(FormObjKind kind, IFOBinder* binder) {
  FormObjInit init;
  init.kind = kind;
  init.binder = binder;
  return init;
}

// The pointer is kept and the bool is read and written through it while the form is in use, so the
// bool has to outlive the form.
FormObjInit FOInitCheckBox(bool* value) {
  FormObjInit init;
  init.kind = FormObjKind::kCheckBox;
  init.flag = value;
  return init;
}

FormObjInit FOInitTable(std::int32_t tableValue, TableProcPtr callback) {
  FormObjInit init;
  init.kind = FormObjKind::kTable;
  init.tableProc = callback;
  init.tableValue = tableValue;
  return init;
}

FormObjInit FOInitHeader(std::int32_t colour) {
  FormObjInit init;
  init.kind = FormObjKind::kHeader;
  init.colour = colour;
  return init;
}

// Builds the form, hands out the initialisers, then opens it. A failure before OpenMadeForm sends
// no event, as the procedure is not yet set. The returned pointer does not own the form; Open()
// does until CloseForm. Null is also the normal result for a modal form, which has closed by then,
// so its caller looks at closingId.
FormWinTag* FormWinCreate(HINSTANCE instance, short formId, FormProcPtr procedure, void* data, std::int32_t,
                          FormWinTag*, std::int32_t, std::int32_t, FormCreateValue createValue, bool modal,
                          short* closingId, std::initializer_list<FormObjInit> initialisers, std::int32_t) {
  std::string error;
  std::shared_ptr<FormWinTag> form = Build(instance, formId, error);
  if (!form) {
    Log(Util::Ops::kLevelError, "FormWinCreate: " + error);
    return nullptr;
  }
  for (const FormObjInit& init : initialisers) {
    if (!ApplyInitialiser(form.get(), init, error)) {
      LogFormError(form.get(), "FormWinCreate: " + error);
      return nullptr;
    }
  }
  // A table that got no initialiser is caught here, before OpenEvents sends its first table event.
  for (auto& o : form->objects) {
    if (o->table && o->table->proc == nullptr) {
      LogFormError(form.get(), "FormWinCreate: table " + std::to_string(o->def.id) + " has no callback");
      return nullptr;
    }
  }
  form->proc = procedure;
  form->data = data;
  if (!OpenMadeForm(form, createValue, modal, closingId)) return nullptr;
  return modal || form->closed ? nullptr : form.get();
}

namespace korvex::standin::forms {

// Makes a form without a resource, holding one bridge object with id 10. It is not open yet:
// OpenMadeForm has to be called with it.
std::shared_ptr<FormWinTag> MakeContainerForm(HINSTANCE instance, std::int32_t formId, const std::string& title,
                                              FormProcPtr procedure, void* data) {
  auto form = std::make_shared<FormWinTag>();
  form->instance = instance;
  form->formId = formId;
  form->title = title;
  form->iconInstance = instance;
  form->proc = procedure;
  form->data = data;
  auto o = std::make_unique<FormObjTag>();
  o->form = form.get();
  o->def.kind = FormObjKind::kBridge;
  o->def.kindName = "bridge";
  o->def.id = 10;
  o->initialised = true;
  form->objects.push_back(std::move(o));
  form->height = 1;
  return form;
}

bool OpenMadeForm(const std::shared_ptr<FormWinTag>& form, const FormCreateValue& createValue, bool modal,
                  short* closingId) {
  // A form can be opened once; a second call, or one after closing, is refused.
  if (form == nullptr || form->eventsSent || form->closed) return false;
  form->modal = modal;
  form->closingId = closingId;
  // Entered before the events, so the form has an owner while they run; CloseForm removes it
  // again.
  Open()[form->serial] = form;

  if (!OpenEvents(form.get(), createValue)) {
    // Does nothing more if an event handler has already closed the form.
    CloseForm(form.get(), 0);
    return false;
  }
  korvex::sim::FormView view(form->serial);
  if (korvex::sim::UiDriver* d = Driver()) d->FormOpened(view);
  if (!modal) return !form->closed;

  // The driver's FormOpened may already have closed the form, in which case the modal run is
  // skipped.
  if (!form->closed) {
    korvex::sim::UiDriver* d = Driver();
    korvex::standin::EnterModalState();
    if (d != nullptr) d->RunModalForm(view);
    korvex::standin::LeaveModalState();
    // A modal form must not outlive this call. If the driver leaves it open, or there is no driver
    // to run it, it is closed with id 0 and closingId stays unwritten. The call still returns
    // true, because the opening itself succeeded.
    if (!form->closed) {
      Log(d ? Util::Ops::kLevelWarning : Util::Ops::kLevelInfo,
          "Modal form " + std::to_string(form->formId) + " was left open; closed by its close box");
      CloseForm(form.get(), 0);
    }
  }
  return true;
}

}  // namespace korvex::standin::forms

void* FormWinGetRefCon(FormWinTag* form) {
  return IsLiveForm(form) ? form->data : nullptr;
}

void* FormProcGetDataHandle(FormWinTag* form, FormEventType, std::int32_t, std::int32_t) {
  return FormWinGetRefCon(form);
}

FormMgrTag* FormWinGetMgrHandle(FormWinTag* form) {
  return IsLiveForm(form) ? &form->manager : nullptr;
}

HWND FormWinGetWindow(FormWinTag* form) {
  return IsLiveForm(form) ? WindowHandle(form) : nullptr;
}

HWND FormMgrGetWindow(FormMgrTag* manager) {
  return manager ? FormWinGetWindow(manager->form) : nullptr;
}

FormWinTag* FormWinGetHandleFromTable(KaleoTableTag* table) {
  return IsLiveTable(table) ? table->object->form : nullptr;
}

FormObjTag* FormWinGetObjHandle(FormWinTag* form, short objectId) {
  return IsLiveForm(form) ? FindObject(form, objectId) : nullptr;
}

FormObjTag* FormMgrGetObjHandle(FormMgrTag* manager, short objectId) {
  return manager ? FormWinGetObjHandle(manager->form, objectId) : nullptr;
}

void FormWinSetTitle(FormWinTag* form, const char* title) {
  if (IsLiveForm(form)) form->title = title ? title : "";
}

void FormWinSetIcon(FormWinTag* form, HINSTANCE instance, short iconId) {
  if (!IsLiveForm(form)) return;
  form->iconInstance = instance;
  form->icon = iconId;
}

void FormWinClose(FormWinTag* form, std::int32_t, std::int32_t) {
  if (IsLiveForm(form)) CloseForm(form, 0);
}

// Moves the focus without sending an event; an object that is hidden, disabled or of a kind that
// takes no focus is refused and logged.
std::int32_t FormWinSelectObj(FormWinTag* form, short objectId, std::int32_t) {
  if (!IsLiveForm(form)) return E_FAIL;
  FormObjTag* o = FindObject(form, objectId);
  if (o == nullptr || !Focusable(o)) {
    LogFormError(form, "FormWinSelectObj: object " + std::to_string(objectId) + " cannot take the focus");
    return E_FAIL;
  }
  form->focus = objectId;
  return 0;
}

namespace {
// Call it after changing enabled or visible, since Focusable reads the new state. The focus goes
// to no object rather than to the next one.
void LoseFocus(FormObjTag* o) {
  if (o->form->focus == o->def.id && !Focusable(o)) o->form->focus = 0;
}
}  // namespace

// Does not bring back a focus that was lost when the object was disabled.
std::int32_t FormMgrEnableObj(FormMgrTag* manager, short objectId) {
  FormObjTag* o = Obj(manager, objectId, "FormMgrEnableObj");
  if (o == nullptr) return E_FAIL;
  o->enabled = true;
  return 0;
}

std::int32_t FormMgrDisableObj(FormMgrTag* manager, short objectId) {
  FormObjTag* o = Obj(manager, objectId, "FormMgrDisableObj");
  if (o == nullptr) return E_FAIL;
  o->enabled = false;
  LoseFocus(o);
  return 0;
}

namespace {
// A sub-form object shows and hides the objects it brought.
void SetVisible(FormObjTag* o, bool visible) {
  o->visible = visible;
  LoseFocus(o);
  if (o->def.kind != FormObjKind::kSubForm) return;
  // Works down through nested sub-forms. Showing sub-form 20 shows each object whose container is
  // 20, including one that had been hidden by itself before.
  for (auto& other : o->form->objects) {
    if (other->def.container == o->def.id) SetVisible(other.get(), visible);
  }
}
}  // namespace

std::int32_t FormMgrShowObj(FormMgrTag* manager, short objectId) {
  FormObjTag* o = Obj(manager, objectId, "FormMgrShowObj");
  if (o == nullptr) return E_FAIL;
  SetVisible(o, true);
  return 0;
}

std::int32_t FormMgrHideObj(FormMgrTag* manager, short objectId) {
  FormObjTag* o = Obj(manager, objectId, "FormMgrHideObj");
  if (o == nullptr) return E_FAIL;
  SetVisible(o, false);
  return 0;
}

std::int32_t FormMgrSetObjTitle(FormMgrTag* manager, short objectId, const char* title) {
  FormObjTag* o = Obj(manager, objectId, "FormMgrSetObjTitle");
  if (o == nullptr) return E_FAIL;
  o->title = title ? title : "";
  return 0;
}

// A missing object is logged by Obj; an object that is not a link fails without a log entry.
std::int32_t FormMgrSetObjCommand(FormMgrTag* manager, short objectId, const char* command) {
  FormObjTag* o = Obj(manager, objectId, "FormMgrSetObjCommand");
  if (o == nullptr || o->def.kind != FormObjKind::kLink) return E_FAIL;
  o->command = command ? command : "";
  return 0;
}

std::int32_t FormMgrSetWindowSize(FormMgrTag* manager, std::int32_t height) {
  if (manager == nullptr || !IsLiveForm(manager->form)) return E_FAIL;
  FormWinTag* form = manager->form;
  if (height > 0) {
    form->height = height;
    return 0;
  }
  // A height of 0 or less asks for a fit, counted in visible objects: five objects with two hidden
  // give 3. Later hiding or showing does not change it until this is called again.
  form->height =
      static_cast<int>(std::count_if(form->objects.begin(), form->objects.end(), [](auto& o) { return o->visible; }));
  return 0;
}

std::int32_t FormMgrRefresh(FormMgrTag* manager, bool) {
  if (manager == nullptr || !IsLiveForm(manager->form)) return E_FAIL;
  // Only tables hold rows that need fetching again; bound values are read afresh when asked for.
  for (auto& o : manager->form->objects) {
    if (o->table) RefreshTable(o->table.get());
  }
  return 0;
}

std::int32_t FormMgrRefreshObj(FormMgrTag* manager, short objectId) {
  FormObjTag* o = Obj(manager, objectId, "FormMgrRefreshObj");
  if (o == nullptr) return E_FAIL;
  if (o->table) RefreshTable(o->table.get());
  return 0;
}

std::int32_t FOCallObjProc(FormObjTag* object, short message, std::int32_t value, char* text) {
  if (!IsLiveObject(object)) return -1;
  switch (message) {
    case kFOMsgGetText: {
      if (text == nullptr || value <= 0) return -1;
      std::string s = object->def.kind == FormObjKind::kEdit ? ObjectValue(object) : object->title;
      // Here value is the size of the buffer including the terminator, so 5 with "Hello" writes
      // "Hell" and returns 4, the bytes copied.
      std::size_t n = std::min<std::size_t>(s.size(), static_cast<std::size_t>(value - 1));
      std::memcpy(text, s.data(), n);
      text[n] = 0;
      // Clears the local copy of a password; the caller's buffer keeps its own.
      if (object->def.password) explicit_bzero(s.data(), s.size());
      return static_cast<std::int32_t>(n);
    }
    case kFOMsgSetText: {
      std::string_view s = text ? text : "";
      if (object->def.kind != FormObjKind::kEdit) {
        object->title = std::string(s);
        return 0;
      }
      // Fails when the binder turns the text down; text longer than maxLength is cut and still
      // counts as stored.
      return StoreEditText(object, s) ? 0 : -1;
    }
    case kFOMsgSetMeterPos:
      if (object->def.kind != FormObjKind::kMeter) return -1;
      // Shown as given, so that what a caller sends is what a driver sees;
      // a position outside 0 to 100 is a caller's fault, and logged.
      if (value < 0 || value > 100) {
        Log(Util::Ops::kLevelWarning, "Meter " + std::to_string(object->def.id) + " of form " +
                                          std::to_string(object->form ? object->form->formId : 0) + " set to " +
                                          std::to_string(value) + ", outside 0 to 100");
      }
      object->meter = value;
      return 0;
    default:
      return -1;
  }
}

// Only records the two bitmap ids on the object; nothing is loaded or checked here.
std::int32_t FOClrSetGraphics(FormObjTag* object, HINSTANCE, short clearBitmap, std::int32_t, short setBitmap,
                              std::int32_t, std::int32_t) {
  if (!IsLiveObject(object)) return E_FAIL;
  object->hasGraphics = true;
  object->clearBitmap = clearBitmap;
  object->setBitmap = setBitmap;
  return 0;
}
