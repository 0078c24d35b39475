/*
 * Start-up stores the module's instance handle and registers the callback that later stores the
 * main frame; GetPaperdeckInstance hands the handle to code that creates forms, and gives null
 * before InitInstance has run.
 */
#include "ui/cdllwinapp.h"

#include "host/hostuilib.h"
#include "paperdeck/paperdeck.h"

namespace {
HINSTANCE g_moduleInstance = nullptr;
CMainFrame* g_mainFrame = nullptr;
}  // namespace

CDllWinApp::CDllWinApp() : CWinApp(nullptr) {}

BOOL CDllWinApp::InitInstance() {
  g_moduleInstance = AfxGetInstanceHandle();
  m_pMainWnd = nullptr;
  TellMeWhenTheMainFrameIsCreated(&MainFrameCreatedProc);
  return TRUE;
}

int CDllWinApp::ExitInstance() { return 0; }

HINSTANCE GetPaperdeckInstance() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  return g_moduleInstance;
}

void MainFrameCreatedProc(CMainFrame* frame) { g_mainFrame = frame; }
