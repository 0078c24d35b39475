#include "paperdeck/docmanstatusmgr.h"

#include "host/appcorelib.h"
#include "host/hostuilib.h"
#include "host/utilitieslib.h"
#include "online/docmanidentity.h"
#include "paperdeck/attachmentcontext.h"
#include "ui/doccenterkxcommand.h"
#include "ui/docmanactivatekxcommand.h"
#include "ui/docmanactivateoronlinekxcommand.h"
#include "ui/docmanaddtoinboxkxcommand.h"
#include "ui/docmancenterbatchhandler.h"
#include "ui/docmanclearrecommendaitonflagkxcommand.h"
#include "ui/docmandownloadallkxcommand.h"
#include "ui/docmanlogoutkxcommand.h"
#include "ui/docmanmanageuserskxcommand.h"
#include "ui/docmanonlinekxcommand.h"
#include "ui/docmanremoveallattachmentskxcommand.h"
#include "ui/docmanremoveallattachmentstechsupportkxcommand.h"
#include "ui/docmanrepairattachmentlinkskxcommand.h"
#include "ui/docmanstatusmgrinitmod.h"
#include "ui/docmanupdateallattachmentstechsupportkxcommand.h"
#include "ui/logindocmankxcommand.h"
#include "ui/reconcileafteraccountantscopyimportdocmankxcommand.h"
#include "ui/reconcileaftercondensedocmankxcommand.h"
#include "ui/reconcileaftermergedocmankxcommand.h"
#include "ui/reconciledocmankxcommand.h"

namespace {

// The host's constrictors of the feature, with the texts of their states.
const char* const kDocManActivated = "DocManActivated";
const char* const kDocManActivatedTrueText = "Attached Documents has been activated";
const char* const kDocManActivatedFalseText = "Attached Documents has not been activated.";
const char* const kDocManSignedIn = "DocManSignedIn";
const char* const kDocManSignedInTrueText = "A user is signed in to Attached Documents.";
const char* const kDocManSignedInFalseText = "A user is not signed in to Attached Documents.";

// The host's menu sections that are offered only while the feature is
// activated, and the constrictor domain they are tied in.
const AWellKnownID kActivatedSections[] = {2587, 2593, 2601, 2603};
const AConstrictorDomain kMenuDomain = 1;

// The host's program feature of the online-update default.
const std::int32_t kFeatureCloudUpdate = 1045;

// The icon bar's handler, which the module owns from the host's
// init-module notification to its term-module notification.
DocManCenterBatchHandler* g_iconBarHandler = nullptr;

// The online-update default for an activated state: off when not activated,
// otherwise as the host approves feature 1045 (asked only then).
void SetCloudUpdateDefaultFor(bool activated) {
  bool enabled = activated && ApproveLaunchFeature(kFeatureCloudUpdate, 0, true).ApproveAll();
  AttachmentContext::SetIsCloudUpdateEnabledByDefault(enabled);
}

}  // namespace

// ---- DocManStatusMgr ----------------------------------------------------

std::int32_t DocManStatusMgr::s_docManActivationStatusOwnerID = 0;
std::int32_t DocManStatusMgr::s_docManSignedInOwnerID = 0;
bool DocManStatusMgr::s_isDocManActivationStatusLoaded = false;
bool DocManStatusMgr::s_isDocManActivated = false;

bool DocManStatusMgr::GetDocManActivatedState() {
  if (s_isDocManActivationStatusLoaded) return s_isDocManActivated;
  Util::TString dbid;
  HRESULT result = DocManIdentity::GetDocManAssociatedDBID(dbid, false, true);
  if (result >= 0) {
    if (!dbid.IsEmpty()) {
      // The company file still names the store it was bound to when it was
      // last open.  Activation starts anew with every opening, but that
      // store keeps the file's documents: it becomes the previous store, so
      // that the next association offers it again.  The id is cleared only
      // once it is kept there; failures are logged by the calls, and the
      // answer is false either way.
      if (DocManIdentity::SavePrevDocManAssociatedDBID(dbid).Succeeded()) {
        DocManIdentity::SaveDocManAssociatedDBID(Util::TString());
      }
    }
    s_isDocManActivationStatusLoaded = true;
  }
  s_isDocManActivated = false;
  return false;
}

void DocManStatusMgr::SetDocManActivatedState(bool activated) {
  s_isDocManActivationStatusLoaded = true;
  s_isDocManActivated = activated;
  GetKXConstrictorManager()->SetConstrictorState(kDocManActivated, s_docManActivationStatusOwnerID, activated);
  SetCloudUpdateDefaultFor(activated);
}

void DocManStatusMgr::SetDocManSignedInState(bool signedIn) {
  GetKXConstrictorManager()->SetConstrictorState(kDocManSignedIn, s_docManSignedInOwnerID, signedIn);
}

// ---- DocManStatusMgrInitMod ---------------------------------------------

void DocManStatusMgrInitMod::OnNotify(const CNotifyInitMod* /*notification*/) {
  KXConstrictorManager* constrictors = GetKXConstrictorManager();
  constrictors->RegisterConstrictor(kDocManActivated, kDocManActivatedTrueText, kDocManActivatedFalseText,
                                    &DocManStatusMgr::s_docManActivationStatusOwnerID);
  constrictors->RegisterConstrictor(kDocManSignedIn, kDocManSignedInTrueText, kDocManSignedInFalseText,
                                    &DocManStatusMgr::s_docManSignedInOwnerID);

  // The host commands, in the host's order.  The command map owns each
  // command handed to it; one it refuses is logged with the call, and the
  // next is added all the same.
  KX_VERIFY(KXCommands.Add(new DocManActivateKXCommand));
  KX_VERIFY(KXCommands.Add(new LoginDocManKXCommand));
  KX_VERIFY(KXCommands.Add(new DocManOnlineKXCommand));
  KX_VERIFY(KXCommands.Add(new DocManAddToInboxKXCommand));
  KX_VERIFY(KXCommands.Add(new DocManManageUsersKXCommand));
  KX_VERIFY(KXCommands.Add(new DocManLogoutKXCommand));
  KX_VERIFY(KXCommands.Add(new DocManRemoveAllAttachmentsKXCommand));
  KX_VERIFY(KXCommands.Add(new DocManRemoveAllAttachmentsTechSupportKXCommand));
  KX_VERIFY(KXCommands.Add(new ReconcileDocManKXCommand));
  KX_VERIFY(KXCommands.Add(new ReconcileAfterMergeDocManKXCommand));
  KX_VERIFY(KXCommands.Add(new ReconcileAfterCondenseDocManKXCommand));
  KX_VERIFY(KXCommands.Add(new ReconcileAfterAccountantsCopyImportDocManKXCommand));
  KX_VERIFY(KXCommands.Add(new DocManActivateOrOnlineKXCommand));
  KX_VERIFY(KXCommands.Add(new DocCenterKXCommand));
  KX_VERIFY(KXCommands.Add(new DocManClearRecommendaitonFlagKXCommand));
  KX_VERIFY(KXCommands.Add(new DocManDownloadAllKXCommand));
  KX_VERIFY(KXCommands.Add(new DocManUpdateAllAttachmentsTechSupportKXCommand));
  KX_VERIFY(KXCommands.Add(new DocManRepairAttachmentLinksKXCommand));

  delete g_iconBarHandler;
  g_iconBarHandler = new DocManCenterBatchHandler;
}

void DocManStatusMgrInitMod::OnNotify(const CNotifyDataSystemInit* /*notification*/) {
  DocManStatusMgr::s_isDocManActivationStatusLoaded = false;
  for (AWellKnownID id : kActivatedSections) {
    SetConstrictor(FindSectionByWellKnownID(id), kDocManActivated, kMenuDomain);
  }
  KXConstrictorManager* constrictors = GetKXConstrictorManager();
  bool activated = DocManStatusMgr::GetDocManActivatedState();
  constrictors->SetConstrictorState(kDocManActivated, DocManStatusMgr::s_docManActivationStatusOwnerID, activated);
  constrictors->SetConstrictorState(kDocManSignedIn, DocManStatusMgr::s_docManSignedInOwnerID, false);
  SetCloudUpdateDefaultFor(activated);
}

void DocManStatusMgrInitMod::OnNotify(const CNotifyTermMod* /*notification*/) {
  delete g_iconBarHandler;
  g_iconBarHandler = nullptr;
}
