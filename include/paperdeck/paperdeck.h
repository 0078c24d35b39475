// The module's entry points for the host: its instance handle, through which
// its forms and string tables are loaded, and the callback through which the
// host reports its main frame.
#pragma once

#include "host/platform.h"

class CMainFrame;

// The module's instance handle; null until the host has started the module.
// Read under the module's own framework state, so the answer does not depend
// on which library's state is current.
HINSTANCE GetPaperdeckInstance();

// Called by the host once its main frame exists; keeps the frame.
void MainFrameCreatedProc(CMainFrame* frame);
