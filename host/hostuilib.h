// HostUiLib: the host's user-interface services as the module calls them.
#pragma once

class CMainFrame;

typedef void (*MainFrameCreatedCallback)(CMainFrame*);

// Asks the host to call `callback` with its main frame once the frame exists
// (at once when it already does).
void TellMeWhenTheMainFrameIsCreated(MainFrameCreatedCallback callback);
