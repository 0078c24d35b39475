// CDllWinApp: the module's application object.  Its start-up keeps the
// module's instance handle and asks the host to report its main frame.
#pragma once

#include "host/mfc.h"

class CDllWinApp : public CWinApp {
 public:
  CDllWinApp();
  BOOL InitInstance() override;
  int ExitInstance() override;
};
