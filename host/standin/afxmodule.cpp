// The per-library module state.  This file is built into every library that
// has an application object, with hidden visibility, so each library answers
// AfxGetStaticModuleState with its own state.
#include "host/mfc.h"
#include "host/resourceloader.h"

AFX_MODULE_STATE* AfxGetStaticModuleState() {
  static AFX_MODULE_STATE state{korvex::standin::InstanceForAddress(&state)};
  return &state;
}
