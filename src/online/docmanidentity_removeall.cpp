// Giving up the online store: removing every attachment link of the company
// file, and sending the record of a cancelled online subscription.
#include "host/appcorelib.h"
#include "host/attacheddoclib.h"
#include "host/databasemanagerlib.h"
#include "host/docprefslib.h"
#include "host/docquerylib.h"
#include "host/featureslib.h"
#include "host/hostformslib.h"
#include "host/hostmainmodule.h"
#include "host/hosttoolslib.h"
#include "host/prefslib.h"
#include "online/docmanconstants.h"
#include "online/docmanidentity.h"
#include "online/docmanparser.h"
#include "online/docmanuploader.h"
#include "online/docmanutil.h"
#include "online/docmanxmlbuilder.h"
#include "paperdeck/cnotifydocmanstatechange.h"
#include "paperdeck/companyattachmentcontext.h"
#include "paperdeck/docmanstatusmgr.h"

namespace {

using Util::Ops::kEventDocMan;
using Util::Ops::kLevelError;

constexpr std::int32_t kFeatureRemoveAll = 1042;
constexpr short kMsgSingleUserOnly = 71;
constexpr short kMsgNotSignedIn = 2213;
constexpr short kMsgRemoved = 2232;
constexpr short kMsgRemoveFailed = 2247;
constexpr short kMsgOwnerOnly = 2269;

// The host's confirmation form and its objects.
constexpr short kConfirmForm = 10050;
constexpr short kConfirmCheckBox = 10051;
constexpr short kOK = 51;

// The state-change codes of all attachments removed (new 9, old 5).
constexpr int kStateRemoved = 9;
constexpr int kStateActivated = 5;

constexpr int kAnimationOnlineRequest = 3;

const char kClearHasAttachmentsProc[] = "DocManClearHasAttachmentsProc";

// The fixed arguments of the host's warning call are kept here, so that the callers in this file
// name only the message number.
void Warn(short message) {
  KXWarnMsgO3(0, KX_SOURCE_CONTEXT(), message, false);
}

// The confirmation form's procedure: OK is offered only while the box is
// ticked.
std::int32_t ConfirmFormProc(FormWinTag* form, FormEventType event, FormObjTag* /*object*/, short objectId,
                             std::int32_t a, std::int32_t /*b*/) {
  // Without a manager there is nothing to enable or disable, so the event passes untouched.
  FormMgrTag* manager = FormWinGetMgrHandle(form);
  if (manager == nullptr) return 0;
  // The box starts unticked, because ConfirmRemoveAllAttachments initialises its value to false,
  // so OK has to start disabled to match. No click event would otherwise set it before the user
  // acts.
  if (event == kFormEvtCreate) {
    // The host centres its forms itself.
    FormMgrDisableObj(manager, kOK);
  } else if (event == kFormEvtObjClick && objectId == kConfirmCheckBox) {
    // For a click on the check box, `a` carries its new state: non-zero is ticked and enables OK,
    // zero is unticked and takes OK away again. Ticking and then unticking therefore leaves OK
    // disabled.
    if (a != 0) {
      FormMgrEnableObj(manager, kOK);
    } else {
      FormMgrDisableObj(manager, kOK);
    }
  }
  return 0;
}

// Clears the has-attachments flags of the company file's objects, inside
// the open transaction.
bool ClearHasAttachmentsFlags() {
  // The helper is built on the active file manager and handed to the canned procedure, which ties
  // its updates to the caller's transaction. An abort in RemoveAllAttachments then takes the
  // cleared flags back as well.
  DBMgr::DMTransactionHelper transaction(DBMgr::DBManager::GetActiveFileMgr());
  std::unique_ptr<DQE::DQECannedObject> procedure =
      DQE::DQEFactory::GetDQECannedObject(kClearHasAttachmentsProc, &transaction);
  if (!procedure || procedure->Execute().Failed()) return false;
  // Success has two levels. Execute() can succeed while the procedure itself reports 0 for
  // failure, so both are tested. Only this second case is logged here; a missing procedure or a
  // failed execution returns false silently, and the caller shows the warning.
  if (procedure->GetResult() == 0) {
    KX_MESSAGE(kLevelError, kEventDocMan)
    ("Clearing 'has_attachments_bool' flags in Transaction Header and EdLists tables failed.");
    return false;
  }
  return true;
}

// The company preference `name`, or empty when it cannot be read.
Util::TString Preference(const char* name) {
  // The read's status is dropped on purpose: these values only fill fields of the cancellation
  // record, and a missing one should not stop it from being sent.
  Util::TString value;
  DBPreferences::GetCompanyDBPreference(name, value);
  return value;
}

}  // namespace

// Runs the refusals first, then the confirmation, then the changes. Nothing is written before the
// user has confirmed, so each early return leaves the company file as it was. Keep new checks
// above BeginTransaction; a return after it must go through the abort branch.
HRESULT DocManIdentity::RemoveAllAttachments(bool force) {
  if (!ApproveLaunchFeature(kFeatureRemoveAll, 0, true).ApproveAll()) return E_FAIL;
  DBMgr::FileMgr* fileMgr = DBMgr::DBManager::GetActiveFileMgr();
  // A null manager passes this test. Without an open company file the function stops at the DBID
  // read at the latest, since that read returns a failure then.
  if (fileMgr != nullptr && fileMgr->GetMultiUserMode() == 1) {
    MU_SUOnlyMessage(kMsgSingleUserOnly);
    return E_FAIL;
  }
  if (!DocManStatusMgr::GetDocManActivatedState()) {
    DocManUtil::ShowLandingPage();
    return E_FAIL;
  }
  // Either `force` or the debug switch skips the whole sign-in check, so the removal can go ahead
  // when no ticket can be had.
  if (!force && !DocManUtil::IsForceRemoveAttachmentsOn()) {
    bool error = false;
    Util::TString ticket = DocManUtil::GetAuthenticationTicket(true, error, false);
    // An error and an empty ticket are told apart: the error returns without a message from here,
    // while a sign-in that merely gave no ticket gets warning 2213. The caller sees E_FAIL for
    // both.
    if (error) return E_FAIL;
    if (ticket.IsEmpty()) {
      Warn(kMsgNotSignedIn);
      return E_FAIL;
    }
  }

  Util::TString dbid;
  // `establish` is false because an association must not be made just to be given up. A company
  // file with no stored id returns 0 with an empty text, so only a real read failure ends the
  // removal here.
  HRESULT result = GetDocManAssociatedDBID(dbid, false, true);
  if (FAILED(result)) {
    Warn(kMsgRemoveFailed);
    KX_MESSAGE(kLevelError, kEventDocMan)
    ("DocManIdentity::RemoveAllAttachments: Reading the DBID failed in GetDocManAssociatedDBID().");
    return result;
  }
  if (!GetCurrentUser()->IsOwner()) {
    DocManUtil::DisplayAdminPermissionWarning(kMsgOwnerOnly);
    return E_FAIL;
  }
  if (!ConfirmRemoveAllAttachments()) return E_FAIL;

  // Zero means the transaction is open. On failure there is nothing to abort, so this branch
  // returns directly instead of using the cleanup below.
  if (TransactionManager::BeginTransaction() != 0) {
    KX_MESSAGE(kLevelError, kEventDocMan)("Failed to begin a transaction in RemoveAllAttachments");
    return E_FAIL;
  }
  // Everything below is in the company file but the activated state, which
  // is put back by hand when the transaction is undone.
  const bool wasActivated = DocManStatusMgr::GetDocManActivatedState();
  bool ok = ClearHasAttachmentsFlags();
  if (ok) {
    CompanyAttachmentContext::SetHasAttachmentsStateInPrefs(false);
    DocManStatusMgr::SetDocManActivatedState(false);
    // The id is saved as the previous DBID before the current one is cleared, so that the company
    // file can later be bound to the same store again.
    ok = SavePrevDocManAssociatedDBID(dbid).Succeeded();
    if (!ok) {
      KX_MESSAGE(kLevelError, kEventDocMan)
      ("Failed to save the current DBID %s as the \"previous DocMan DBID\" in the company file.", dbid.c_str());
    }
  }
  // An empty id is the one value SaveDocManAssociatedDBID accepts over a different stored id,
  // which makes it the way to clear the association. The && chain skips this write, and the commit
  // after it, once an earlier step has failed.
  ok = ok && SaveDocManAssociatedDBID(Util::TString()).Succeeded();
  // A commit that returns non-zero counts as a failure like the others and leads to the abort.
  ok = ok && TransactionManager::EndTransaction() == 0;
  if (!ok) {
    TransactionManager::AbortTransaction();
    // The state is set back only if it really changed. When clearing the flags failed, for
    // example, it was never switched off, and setting it again would be a needless change.
    if (DocManStatusMgr::GetDocManActivatedState() != wasActivated) {
      DocManStatusMgr::SetDocManActivatedState(wasActivated);
    }
    Warn(kMsgRemoveFailed);
    return E_FAIL;
  }

  // Runs after the commit, so a deletion that fails cannot bring the association back; its status
  // does not affect the result.
  ResetAttachedDocsPrefsAndRecords();
  // An open Doc Center is refreshed here once the document windows exist.
  Warn(kMsgRemoved);
  DocManStateData newState(kStateRemoved);
  DocManStateData oldState(kStateActivated);
  // Listeners are told last, when the commit is done and the activated state is off, so whatever
  // they read back already shows the removal.
  CNotifyDocManStateChange(newState, oldState).NotifyAll();
  return S_OK;
}

bool DocManIdentity::ConfirmRemoveAllAttachments() {
  // Both locals are written by the form while it is open. They may live on the stack because the
  // form is modal and FormWinCreate returns only after it closes. The starting values, unticked
  // and 52, mean that a form that never opens counts as declined.
  bool ticked = false;
  short closingId = 52;
  FormWinCreate(GetKXWinInstance(), kConfirmForm, &ConfirmFormProc, nullptr, 0, nullptr, 0, 0, 0, true, &closingId,
                {FOInitCheckBox(&ticked)}, 0);
  return closingId == kOK && ticked;
}

Util::Status DocManIdentity::ResetAttachedDocsPrefsAndRecords() {
  // The argument false selects the online rows; rows of locally stored documents stay.
  Util::Status status = DBAttachedDoc::DeleteOnlineorLocalAttachedDocs(false);
  DBPreferences::SetCompanyDBPreference("KADYELLOWBANNERSTATE", "YellowBannerClosed");
  DBPreferences::SetCompanyDBPreference("KADRECOMMENDATIONCHOICE", Util::TString());
  return status;
}

HRESULT DocManIdentity::CancelOnlineSubscription(Util::TString userName, Util::TString email, Util::TString phone) {
  // The sign-in form may show; the record itself is sent without a ticket.
  bool error = false;
  DocManUtil::GetAuthenticationTicket(true, error, false);

  Util::TString dbid;
  // Here `establish` is true, unlike in RemoveAllAttachments, so a company file without a stored
  // id may be associated first to give the record a DBID.
  GetDocManAssociatedDBID(dbid, true, true);
  DocManXmlBuilder builder(DocManXmlBuilder::kMemoryBody);
  builder.OpenMemory();
  builder.SetTicket(Util::TString());
  builder.SetAppToken(DocManUtil::GetCancelRequestAppToken());
  builder.SetField("UserName", userName);
  builder.SetField("UserEmail", email);
  builder.SetField("UserPhoneNumber", phone);
  builder.SetField("TotalMigrationTime", Preference("DocMigrationTime"));
  builder.SetField("WasPaused", Preference("DocMigrationPauseCount"));
  builder.SetField("FileSizeAndNumber", Preference("DocMigrationFileSizeAndCount"));
  builder.SetField("DBID", dbid);
  builder.CloseMemory();
  // Refused values are collected by the builder and tested once, after the body is closed and
  // before any transfer starts, so an incomplete record is never sent.
  if (builder.HasRefusedValue()) {
    KX_MESSAGE(kLevelError, kEventDocMan)("DocManIdentity::CancelOnlineSubscription: the record cannot be written.");
    return E_INVALIDARG;
  }

  DocManUploader uploader(DocManUploader::kSendData);
  uploader.SetURL(DocManUtil::GetServerURLPrefix() + "/db/" + DocManUtil::GetCancelRequestTableId());
  uploader.SetUploadData(builder.GetRequestText());
  uploader.SetHeaders(DocManConstants::Get().ActionAddRecord);
  CSessionAnim animation(kAnimationOnlineRequest);
  // The transfer runs as the animation's callback and captures the uploader by reference, so the
  // uploader has to outlive this call. Its result is read only afterwards.
  animation.DoAnimation(CBFunctor0([&uploader] { uploader.TransportCallback(); }));
  uploader.SetUploadData(nullptr, 0);
  // The association goes only once the service has the record: a lost
  // request must not leave the documents' store without its company file.
  LONG transport = uploader.GetResult();
  if (transport != 0) {
    DocManUploader::HandleIClientError("DocManIdentity::CancelOnlineSubscription", transport);
    return E_FAIL;
  }
  // A clean transfer only proves that a reply came. Whether the service accepted the record is in
  // the reply's body, so the parse result decides whether the association is given up.
  DocManParser parser(uploader.GetResponseFile());
  HRESULT parsed = parser.Parse();
  if (FAILED(parsed)) {
    KX_MESSAGE(kLevelError, kEventDocMan)
    ("DocManIdentity::CancelOnlineSubscription: the service did not take the record (0x%08X).",
     static_cast<unsigned>(parsed));
    return parsed;
  }

  DocManStatusMgr::SetDocManActivatedState(false);
  // The current id is cleared only once it is kept as the previous one; otherwise the company file
  // would lose its last reference to the store. If that save fails, the function still returns
  // S_OK, because the service already has the record.
  if (SavePrevDocManAssociatedDBID(dbid).Succeeded()) {
    SaveDocManAssociatedDBID(Util::TString());
  } else {
    KX_MESSAGE(kLevelError, kEventDocMan)
    ("Failed to save the current DBID %s as the \"previous DocMan DBID\" in the company file.", dbid.c_str());
  }
  return S_OK;
}
