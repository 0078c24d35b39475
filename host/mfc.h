// The application-framework pieces that a host module is built on: the
// application object of a loaded library and the per-library module state
// through which a library finds its own instance handle.
#pragma once

#include "host/platform.h"

class CWnd;

// The per-library state.  Each library has its own (AfxGetStaticModuleState);
// one state is current on a thread at a time (AfxGetModuleState).
struct AFX_MODULE_STATE {
  HINSTANCE m_hCurrentInstanceHandle = nullptr;
};

// The state current on this thread: the host's own unless a library made its
// own current.
AFX_MODULE_STATE* AfxGetModuleState();
// The calling library's own state (built into each library that links the
// framework's per-library part).
AFX_MODULE_STATE* AfxGetStaticModuleState();
HINSTANCE AfxGetInstanceHandle();

// Makes a module state current for its scope.
class AFX_MAINTAIN_STATE2 {
 public:
  explicit AFX_MAINTAIN_STATE2(AFX_MODULE_STATE* state);
  ~AFX_MAINTAIN_STATE2();
  AFX_MAINTAIN_STATE2(const AFX_MAINTAIN_STATE2&) = delete;
  AFX_MAINTAIN_STATE2& operator=(const AFX_MAINTAIN_STATE2&) = delete;

 private:
  AFX_MODULE_STATE* m_previous;
};
#define AFX_MANAGE_STATE(state) AFX_MAINTAIN_STATE2 _ctlState(state)

// A library's application object.  Built as a global object of the library;
// the host calls InitInstance once the library is loaded, with the library's
// module state current, and ExitInstance before it is unloaded.
class CWinApp {
 public:
  explicit CWinApp(const char* appName = nullptr);
  virtual ~CWinApp();
  CWinApp(const CWinApp&) = delete;
  CWinApp& operator=(const CWinApp&) = delete;

  virtual BOOL InitInstance() { return TRUE; }
  virtual int ExitInstance() { return 0; }

  CWnd* m_pMainWnd = nullptr;
  const char* m_pszAppName = nullptr;
};
