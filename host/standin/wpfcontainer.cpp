// The forms library's container forms of bridge windows: the window made
// for an entry of the bridge library, its life from its creation to its
// destroy event, its activation, and the bridge library's entries, which the
// shell and the tests supply.
#include <map>
#include <memory>
#include <set>

#include "host/hostformslib.h"
#include "host/hostmainmodule.h"
#include "host/sim.h"
#include "host/standin/forms.h"
#include "host/standin/hostui.h"
#include "host/standin/log.h"

namespace korvex::standin {
namespace {

// The number under which a form's bridge object is looked up; BridgeObject also checks the
// object's kind before accepting it.
constexpr short kBridgeObject = 10;

// Makers keyed by library and entry name. Like the container set below, the map is never deleted,
// so containers destroyed late in the process can still use these tables.
std::map<std::pair<std::string, std::string>, sim::BridgeWindowMaker>& Entries() {
  static auto* entries = new std::map<std::pair<std::string, std::string>, sim::BridgeWindowMaker>;
  return *entries;
}

// The containers that exist, so that the host's desktop calls reach them.
std::set<WPFContainerFormShared*>& Containers() {
  static auto* containers = new std::set<WPFContainerFormShared*>;
  return *containers;
}

void Log(int level, const std::string& text) {
  WriteLogEntry(level, Util::Ops::kEventGeneral, __FILE__, __LINE__, __func__, __PRETTY_FUNCTION__, text.c_str());
}

// Accepts a null form and answers null, so callers can pass the result of a failed lookup straight
// in.
FormObjTag* BridgeObject(FormWinTag* form) {
  FormObjTag* o = form != nullptr ? forms::FindObject(form, kBridgeObject) : nullptr;
  return o != nullptr && o->def.kind == FormObjKind::kBridge ? o : nullptr;
}

}  // namespace
}  // namespace korvex::standin

using namespace korvex::standin;

// Allocated by the constructor and deleted by the destructor. The bridge window is owned here; the
// form's object holds only a plain pointer to it.
struct WPFContainerFormShared::State {
  korvex::sim::BridgeLaunch launch;
  // The window, from its making until it has closed; the forms library holds
  // it too while it is open.
  std::shared_ptr<FormWinTag> form;
  std::unique_ptr<korvex::sim::BridgeWindow> bridge;
  bool ownedByWindow = false;  // shown modeless: deleted when the window has closed
  bool destroyed = false;      // the window's destroy event has come
};

WPFContainerFormShared::WPFContainerFormShared() : m_state(new State) {
  Containers().insert(this);
}

WPFContainerFormShared::WPFContainerFormShared(const char* bridgeLibrary, const char* entry, std::int32_t formId,
                                               const char* title, std::int32_t width, std::int32_t height,
                                               std::int32_t flag)
    : WPFContainerFormShared() {
  // The delegated constructor has finished by now, so if this throws, the destructor still runs
  // and takes the container out of the set.
  MakeWindow(bridgeLibrary, entry, formId, title, width, height, flag);
}

WPFContainerFormShared::~WPFContainerFormShared() {
  // Done first, so that SaveDesktop and WindowIconBarCommand no longer find a container that is
  // being destroyed.
  Containers().erase(this);
  std::shared_ptr<FormWinTag> form = m_state->form;
  // When WindowDestroyed deletes the container, `destroyed` is already set and the window is not
  // closed a second time.
  if (form != nullptr && !m_state->destroyed && !form->closing && !form->closed) {
    // The window goes with its container; ownership no longer matters.
    m_state->ownedByWindow = false;
    // Clearing `ownedByWindow` above matters here: a destroy event arriving during this call would
    // otherwise make WindowDestroyed delete the container again.
    forms::CloseForm(form.get(), 0);
  }
  if (form != nullptr) {
    // The form can outlive the container through other references, and its callbacks hold a plain
    // `this`, so they must be cut here.
    form->onActivate = nullptr;
    form->onUserAction = nullptr;
    form->data = nullptr;
  }
  delete m_state;
}

void WPFContainerFormShared::MakeWindow(const char* bridgeLibrary, const char* entry, std::int32_t formId,
                                        const char* title, std::int32_t width, std::int32_t height, std::int32_t flag) {
  korvex::sim::BridgeLaunch& launch = m_state->launch;
  launch.library = bridgeLibrary ? bridgeLibrary : "";
  launch.entry = entry ? entry : "";
  launch.formId = formId;
  launch.title = title ? title : "";
  launch.width = width;
  launch.height = height;
  launch.flag = flag;
  // Needs the id and title stored above; in turn, the window handle and form view in `launch` can
  // be filled only once the form exists. The form is made here but opened later, by Create or
  // LoadAndDisplay.
  m_state->form = forms::MakeContainerForm(GetKXWinInstance(), launch.formId, launch.title, &FormProc, this);
  m_state->form->onActivate = [this](bool activated) { OnWinActivate(activated); };
  // Only the call itself matters here; the returned flag is dropped.
  m_state->form->onUserAction = [this] { OnGetIsActiveCursor(); };
  m_state->launch.window = FormWinGetWindow(m_state->form.get());
  m_state->launch.container = korvex::sim::FormView(m_state->form->serial);
}

void WPFContainerFormShared::Create(const char* bridgeLibrary, const char* entry, std::int32_t formId,
                                    const char* title, std::int32_t width, std::int32_t height, std::int32_t flag) {
  // For a container whose constructor already made the window, the arguments of this call are
  // ignored.
  if (m_state->form == nullptr) MakeWindow(bridgeLibrary, entry, formId, title, width, height, flag);
  if (m_state->form->eventsSent) {
    Log(Util::Ops::kLevelError, "A container window is shown only once");
    return;
  }
  // Set before opening, because OnCreate hands `launch` to the bridge's maker. `ownedByWindow`
  // stays false, so the caller still owns the container afterwards.
  m_state->launch.modal = true;
  short closingId = 0;
  forms::OpenMadeForm(m_state->form, 0, true, &closingId);
}

void WPFContainerFormShared::LoadAndDisplay() {
  if (m_state->form == nullptr || m_state->form->eventsSent) {
    Log(Util::Ops::kLevelError, "A container window is shown only once, and only one made with its values");
    return;
  }
  m_state->launch.modal = false;
  // From here the window owns the container: it must have been allocated with `new`, and the
  // caller must not delete it. Set before opening so that a destroy event arriving during the
  // opening already deletes it.
  m_state->ownedByWindow = true;
  // The local reference keeps the form alive through the call even if the container is deleted
  // meanwhile; no member may be touched after OpenMadeForm.
  std::shared_ptr<FormWinTag> form = m_state->form;
  forms::OpenMadeForm(form, 0, false, nullptr);
}

// Null before the window is made, and again from its destroy event on, even if the form is not yet
// marked closed.
FormWinTag* WPFContainerFormShared::GetFormWinHandle() const {
  FormWinTag* form = m_state->form.get();
  return form != nullptr && !form->closed && !m_state->destroyed ? form : nullptr;
}

std::int32_t WPFContainerFormShared::OnCreate(FormWinTag* form, std::int32_t) {
  const korvex::sim::BridgeLaunch& launch = m_state->launch;
  FormObjTag* object = BridgeObject(form);
  auto entry = Entries().find({launch.library, launch.entry});
  // An entry with an empty maker counts as missing. Neither that nor a maker returning null stops
  // the window from opening; it just has no bridge.
  if (entry == Entries().end() || !entry->second) {
    Log(Util::Ops::kLevelWarning,
        "The bridge library " + launch.library + " has no window for the entry " + launch.entry + "; shown empty");
    return 0;
  }
  m_state->bridge = entry->second(launch);
  if (m_state->bridge == nullptr) return 0;
  // Set before Loaded() so that a refresh or BridgeWindowOf called from there already finds the
  // bridge.
  if (object != nullptr) object->bridge = m_state->bridge.get();
  m_state->bridge->Loaded();
  return 0;
}

void WPFContainerFormShared::OnSaveDesktop(HWND) {}

// The caller takes ownership of the result. Null, the default, makes WindowIconBarCommand answer
// false.
BatchCommand* WPFContainerFormShared::OnCreateBatchCommand() {
  return nullptr;
}

void WPFContainerFormShared::OnWinActivate(bool) {}

bool WPFContainerFormShared::OnGetIsActiveCursor() {
  return true;
}

void WPFContainerFormShared::WindowDestroyed() {
  // Set before anything else, so that GetFormWinHandle answers null while the bridge is told, and
  // the destructor does not close the window again.
  m_state->destroyed = true;
  // The form's pointer is cleared before the bridge is deleted, so FORefreshWPF and BridgeWindowOf
  // never reach a deleted bridge.
  if (FormObjTag* object = BridgeObject(m_state->form.get())) object->bridge = nullptr;
  if (m_state->bridge != nullptr) {
    m_state->bridge->Closing();
    m_state->bridge.reset();
  }
  m_state->form->onActivate = nullptr;
  m_state->form->onUserAction = nullptr;
  // Must stay the last statement, as the members are gone afterwards. FormProc likewise returns a
  // constant without touching the container again.
  if (m_state->ownedByWindow) delete this;
}

std::int32_t WPFContainerFormShared::FormProc(FormWinTag* form, FormEventType event, FormObjTag*, short, std::int32_t a,
                                              std::int32_t) {
  // Null once the container has let go of its form; later events are then ignored.
  auto* container = static_cast<WPFContainerFormShared*>(FormWinGetRefCon(form));
  if (container == nullptr) return 0;
  switch (event) {
    case kFormEvtCreate:
      return container->OnCreate(form, a);
    case kFormEvtDestroy:
      container->WindowDestroyed();
      return 0;
    default:
      return 0;
  }
}

std::int32_t FORefreshWPF(FormObjTag* object, const char*, const char* entry) {
  // The order of the tests matters: the object may already be gone, so it is read only after
  // IsLiveObject has accepted it.
  if (!forms::IsLiveObject(object) || object->def.kind != FormObjKind::kBridge || object->bridge == nullptr) {
    korvex::standin::Log(Util::Ops::kLevelError, "FORefreshWPF: the object holds no bridge window");
    return E_FAIL;
  }
  object->bridge->Refresh(entry ? entry : "");
  return 0;
}

namespace korvex::sim {

// An empty maker removes the entry. The map is read only when a window is created, so windows
// already open keep their bridge.
void SetBridgeEntry(const std::string& library, const std::string& entry, BridgeWindowMaker maker) {
  if (maker) {
    Entries()[{library, entry}] = std::move(maker);
  } else {
    Entries().erase({library, entry});
  }
}

// The pointer is borrowed: the container deletes the bridge at the window's destroy event. A
// closed form gives null.
BridgeWindow* BridgeWindowOf(const FormView& form) {
  FormObjTag* object = BridgeObject(forms::OpenFormOfSerial(form.serial()));
  return object != nullptr ? object->bridge : nullptr;
}

void SaveDesktop() {
  // Collected first, in the order of the open windows, because OnSaveDesktop may create or destroy
  // containers and so upset a walk over the set.
  std::vector<std::pair<WPFContainerFormShared*, HWND>> open;
  for (FormWinTag* f : forms::OpenWindows()) {
    for (WPFContainerFormShared* container : Containers()) {
      if (container->GetFormWinHandle() == f) open.emplace_back(container, FormWinGetWindow(f));
    }
  }
  for (auto& [container, window] : open) {
    // An earlier call may have destroyed this container, so it is looked up by address before it
    // is used.
    if (Containers().count(container) != 0) container->OnSaveDesktop(window);
  }
}

bool WindowIconBarCommand(HWND window, IconBarButton& command) {
  FormWinTag* form = forms::FormForWindow(window);
  if (form == nullptr || forms::OpenFormOfSerial(form->serial) == nullptr) return false;
  for (WPFContainerFormShared* container : Containers()) {
    if (container->GetFormWinHandle() != form) continue;
    // Owns the batch command until the description has been copied into `command`, which is left
    // untouched whenever the result is false.
    std::unique_ptr<BatchCommand> batch(container->OnCreateBatchCommand());
    if (batch == nullptr) return false;
    command = DescribeBatchCommand(batch->GetCommandID(), *batch);
    return true;
  }
  return false;
}

}  // namespace korvex::sim
