// The application objects and module states of loaded libraries, and the
// starting and stopping of a library as the host does it.
#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "host/mfc.h"
#include "host/resourceloader.h"
#include "host/standin/modules.h"

namespace {

// Keeps the list of application objects and a current module state for each thread, and uses both
// to start and stop a library. CWinApp objects enter the list when constructed and leave it when
// destroyed; StartLibrary and StopLibrary pick those whose address lies in the given library and
// call them with its state current. The mutex and the list are made on first use, so that an
// application object constructed during static initialization finds them ready.
std::mutex& AppsMutex() {
  static std::mutex m;
  return m;
}
std::vector<CWinApp*>& Apps() {
  static std::vector<CWinApp*> apps;
  return apps;
}

AFX_MODULE_STATE& HostState() {
  static AFX_MODULE_STATE state;
  return state;
}
// Null means that the host's own state applies on this thread.
thread_local AFX_MODULE_STATE* t_current = nullptr;

}  // namespace

CWinApp::CWinApp(const char* appName) : m_pszAppName(appName) {
  std::lock_guard<std::mutex> lock(AppsMutex());
  Apps().push_back(this);
}

CWinApp::~CWinApp() {
  std::lock_guard<std::mutex> lock(AppsMutex());
  auto& apps = Apps();
  apps.erase(std::remove(apps.begin(), apps.end(), this), apps.end());
}

AFX_MODULE_STATE* AfxGetModuleState() {
  if (t_current != nullptr) return t_current;
  AFX_MODULE_STATE& host = HostState();
  // The host's handle is found on first use from the address of a static object in this library.
  if (host.m_hCurrentInstanceHandle == nullptr) host.m_hCurrentInstanceHandle = korvex::standin::InstanceForAddress(&host);
  return &host;
}

HINSTANCE AfxGetInstanceHandle() { return AfxGetModuleState()->m_hCurrentInstanceHandle; }

// Scopes nest: each one puts back the state it found, so they must end in reverse order on the
// thread that began them.
AFX_MAINTAIN_STATE2::AFX_MAINTAIN_STATE2(AFX_MODULE_STATE* state) : m_previous(t_current) { t_current = state; }
AFX_MAINTAIN_STATE2::~AFX_MAINTAIN_STATE2() { t_current = m_previous; }

namespace korvex::standin {
namespace {

// Returns a copy, so that the mutex is free while InitInstance or ExitInstance runs and may
// construct or destroy an application object.
std::vector<CWinApp*> AppsOf(HINSTANCE instance) {
  std::lock_guard<std::mutex> lock(AppsMutex());
  std::vector<CWinApp*> result;
  for (CWinApp* app : Apps()) {
    if (InstanceForAddress(app) == instance) result.push_back(app);
  }
  return result;
}

}  // namespace

HINSTANCE InstanceOfLibrary(void* dlHandle) {
  link_map* map = nullptr;
  if (dlHandle == nullptr || dlinfo(dlHandle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) return nullptr;
  // l_ld points to the library's dynamic section, an address inside its mapping.
  return InstanceForAddress(map->l_ld);
}

bool StartLibrary(HINSTANCE instance) {
  bool ok = true;
  for (CWinApp* app : AppsOf(instance)) {
    AFX_MODULE_STATE state;
    state.m_hCurrentInstanceHandle = instance;
    AFX_MANAGE_STATE(&state);
    // InitInstance stands left of the && so that it runs for every object, even after one has
    // refused.
    ok = app->InitInstance() && ok;
  }
  return ok;
}

void StopLibrary(HINSTANCE instance) {
  for (CWinApp* app : AppsOf(instance)) {
    AFX_MODULE_STATE state;
    state.m_hCurrentInstanceHandle = instance;
    AFX_MANAGE_STATE(&state);
    app->ExitInstance();
  }
}

}  // namespace korvex::standin
