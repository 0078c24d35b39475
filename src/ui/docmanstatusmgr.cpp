#include "paperdeck/docmanstatusmgr.h"

#include "host/appcorelib.h"
#include "host/hostuilib.h"
#include "host/utilitieslib.h"
#include "online/docmanidentity.h"
#include "paperdeck/attachmentcontext.h"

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

// The module's listener of the host's module and company-file notifications:
// it registers the feature's constrictors when the host initialises its
// modules, and ties the host's menus and the online-update default to the
// activated state when a company file has been opened.
class DocManStatusMgrInitMod : public CNotify<CNotifyDataSystemInit>,
                               public CNotify<CNotifyInitMod>,
                               public CNotify<CNotifyTermMod> {
 public:
  void OnNotify(const CNotifyInitMod* notification) override;
  void OnNotify(const CNotifyDataSystemInit* notification) override;
  void OnNotify(const CNotifyTermMod* notification) override;
};

void DocManStatusMgrInitMod::OnNotify(const CNotifyInitMod* /*notification*/) {
  KXConstrictorManager* constrictors = GetKXConstrictorManager();
  constrictors->RegisterConstrictor(kDocManActivated, kDocManActivatedTrueText, kDocManActivatedFalseText,
                                    &DocManStatusMgr::s_docManActivationStatusOwnerID);
  constrictors->RegisterConstrictor(kDocManSignedIn, kDocManSignedInTrueText, kDocManSignedInFalseText,
                                    &DocManStatusMgr::s_docManSignedInOwnerID);
  // The host commands and the icon-bar handler are added here by the
  // commands' own code.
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
  // The icon-bar handler, made with the host commands, is deleted here by
  // the commands' own code.
}

DocManStatusMgrInitMod theDocManStatusMgrInitMod;
