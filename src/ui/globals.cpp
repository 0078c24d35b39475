// The module's global objects, built in this order when the host loads the
// module and destroyed in the reverse order when it unloads it.  The
// framework's module state and the named string constants (DocManConstants)
// are made on first use, so any of these may use them.  Each listener is
// subscribed to its host notifications from its construction to its
// destruction, and is handed a notification after the listeners above it.
#include "maintenance/notifydataabouttoclosesystemhandlerforkad.h"
#include "online/docmanutilhandlers.h"
#include "paperdeck/doccenterdataprovider.h"
#include "ui/cdllwinapp.h"
#include "ui/docmanstatusmgrinitmod.h"
#include "ui/npd16bittracking.h"
#include "ui/tracking_functions.h"

// The application object.
CDllWinApp theApp;

// The sign-in state's listener of the company file's closing, and the
// list-merge listener that moves local attachments.
DocManUtilCloseHandler theDocManUtilCloseHandler;
DocManUtilEdListChangedHandler theDocManUtilEdListChangedHandler;

// The feature status: constrictors, host commands, the icon bar.
DocManStatusMgrInitMod theDocManStatusMgrInitMod;

// The migration's listener that pauses a running migration when the company
// file closes, is backed up or all windows close.
NotifyDataAboutToCloseSystemHandlerForKAD theNotifyDataAboutToCloseSystemHandlerForKAD;

// The Doc Center's three document lists, their flags, the sync's state and
// limit, and the file-links map.
std::vector<AttachmentRecord*> DocCenterDataProvider::s_mainDocList;
std::vector<AttachmentRecord*> DocCenterDataProvider::s_attachDialogDocList;
std::vector<AttachmentRecord*> DocCenterDataProvider::s_miniDocCenterDocList;
bool DocCenterDataProvider::s_isMainDocListDirty = true;
bool DocCenterDataProvider::s_isAttachDialogDocListDirty = true;
bool DocCenterDataProvider::s_isMiniDocCenterDocListDirty = true;
bool DocCenterDataProvider::s_syncOnlineDocs = true;
std::int32_t DocCenterDataProvider::s_NumOfOnlineDocs = 0;
std::int32_t DocCenterDataProvider::s_synclimit = 0;
bool DocCenterDataProvider::s_isCompanyFileClosing = false;
std::unordered_map<std::string, std::string> DocCenterDataProvider::s_fileLinksMap(8);

// Usage tracking: the listener that adds its command, and the key of the
// tracking library's factory.
NPD16bitTracking_InitMod theNPD16bitTracking_InitMod;
const Util::TString g_trackingFunctionsFactoryKey(L"Tracking_Functions::CTOR()::80be2cd9-2de3-42ad-ac54-cc6b9970df17");
