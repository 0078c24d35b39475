/*
 * Runs the sign-in form on top of the values in m_data. Show passes the object itself to the host,
 * and the static FormProc gets it back from the form window and hands each event to a member
 * function. The form's edits write into m_data through binders, so the OK check and the caller
 * read the entries there rather than from the form. LoadRememberedUserID belongs before the first
 * showing and SaveRememberedUserID after a successful sign-in; both also update the user ID shared
 * by all instances.
 */
#include "online/docmanloginui.h"

#include "host/docprefslib.h"
#include "online/docmanutil.h"
#include "paperdeck/paperdeck.h"

namespace {

constexpr short kOK = 51;
constexpr short kCancel = 52;
constexpr short kInfoEntry = 110;
constexpr short kSignInEntry = 111;
constexpr short kWorkOfflineEntry = 115;
constexpr short kNoUserIDMessage = 2216;
constexpr short kNoPasswordMessage = 2217;

constexpr char kRememberPreference[] = "DocManShouldRememberUserID";
constexpr char kUserIDPreference[] = "DocManUserID";

// The host command of a "forgot" link: the service's page `page` in the
// host's browser.
Util::TString ForgotCommand(const char* title, const char* page) {
  // Joined, not formatted: the address's "%26" is no placeholder.
  Util::TString command("kxw:browser?HideURL=y&showToolbar=y&browserSize=fullClient&center=y&modal=y&title=");
  command += title;
  command += "&url=";
  command += DocManUtil::GetServerURLPrefix();
  command += "/db/main?a=";
  command += page;
  // "%26" is an encoded "&". A plain one would end the url value and make "what=" a parameter of
  // the host command instead of the page's address.
  command += "%26what=";
  return command;
}

Util::TString FormString(short entry) {
  Util::TString text;
  text.LoadStringA(GetPaperdeckInstance(), DocManLoginUI::kStringTable, entry);
  return text;
}

}  // namespace

Util::TString DocManLoginUI::s_lastUserId;

short DocManLoginUI::Show(bool allowWorkOffline) {
  // Settled before the form is created, because OnCreate reads it while FormWinCreate is still
  // running.
  m_workOfflineOffered = allowWorkOffline && DocManUtil::IsLocalStorageEnabled();
  // Stays at Cancel unless the form reports another closing object, so a form that fails to open
  // looks cancelled to the caller.
  short closingId = kCancel;
  FormWinCreate(GetPaperdeckInstance(), kFormId, &DocManLoginUI::FormProc, this, 0, nullptr, 0, 0, 0, true, &closingId,
                {FOInitBinder(FormObjKind::kEdit, m_data.UserIDBinder()),
                 FOInitBinder(FormObjKind::kEdit, m_data.PasswordBinder()),
                 FOInitBinder(FormObjKind::kCheckBox, m_data.RememberUserIDBinder())},
                0);
  // Cleared here as well as on the destroy event, because OnCreate may have set it for a form that
  // then failed to open.
  m_form = nullptr;
  return closingId;
}

std::int32_t DocManLoginUI::FormProc(FormWinTag* form, FormEventType event, FormObjTag*, short objectId, std::int32_t a,
                                     std::int32_t b) {
  auto* self = static_cast<DocManLoginUI*>(FormWinGetRefCon(form));
  if (self == nullptr) return 0;
  switch (event) {
    case kFormEvtCreate:
      return self->OnCreate(form);
    case kFormEvtOpened:
      self->OnOpened();
      return 0;
    case kFormEvtObjClick:
      return self->OnObjClick(objectId, a, b, nullptr);
    case kFormEvtDestroy:
      self->m_form = nullptr;
      return 0;
    default:
      return 0;
  }
}

std::int32_t DocManLoginUI::OnCreate(FormWinTag* form) {
  m_form = form;
  FormMgrTag* manager = FormWinGetMgrHandle(form);
  if (manager == nullptr) return 1;
  // Each later step makes its call first and combines with `ok` last, so one failure does not skip
  // the rest of the setup. Writing `ok &&` first would.
  bool ok = FormMgrSetObjTitle(manager, kInfoText, FormString(kInfoEntry).c_str()) == 0;
  ok = FormMgrSetObjCommand(manager, kForgotUserIDLink,
                            ForgotCommand("Forgot%20User%20ID?", "ForgotHalvoroUserID").c_str()) == 0 &&
       ok;
  ok = FormMgrSetObjCommand(manager, kForgotPasswordLink,
                            ForgotCommand("Forgot%20Password?", "ForgotHalvoroPassword").c_str()) == 0 &&
       ok;
  if (m_workOfflineOffered) {
    ok = FormMgrSetObjTitle(manager, kWorkOfflineText, FormString(kWorkOfflineEntry).c_str()) == 0 && ok;
  } else {
    // The spacer, text and button go together, so that no part of the offer remains when working
    // offline is not allowed.
    for (short id : {kWorkOfflineSpacer, kWorkOfflineText, kWorkOfflineButton}) {
      ok = FormMgrHideObj(manager, id) == 0 && ok;
    }
    ok = FormMgrSetWindowSize(manager, 0) == 0 && ok;
  }
  ok = FormMgrSetObjTitle(manager, kOK, FormString(kSignInEntry).c_str()) == 0 && ok;
  return ok ? 0 : 1;
}

void DocManLoginUI::OnOpened() {
  // With a remembered user ID already filled in, the password is the next thing to type, so the
  // focus starts there.
  if (m_form != nullptr && !m_data.GetUserID().IsEmpty()) FormWinSelectObj(m_form, kPasswordEdit, 2);
}

FormClickReturnType DocManLoginUI::OnObjClick(short objectId, std::int32_t, std::int32_t, short*) {
  if (objectId == kOK) {
    short missing = 0;
    short field = 0;
    // The user ID is tested first, so with both fields empty only message 2216 appears and the
    // focus goes to the user ID. The password is asked for at the next OK.
    if (m_data.GetUserID().IsEmpty()) {
      missing = kNoUserIDMessage;
      field = kUserIDEdit;
    } else if (m_data.GetPassword().IsEmpty()) {
      missing = kNoPasswordMessage;
      field = kPasswordEdit;
    }
    if (missing == 0) return kFormClickDefault;
    KXWarnMsgO3(0, KX_SOURCE_CONTEXT(), missing, false);
    if (m_form != nullptr) FormWinSelectObj(m_form, field, 2);
    return kFormClickKeepOpen;
  }
  if (objectId == kWorkOfflineButton) return kFormClickClose;
  return kFormClickDefault;
}

void DocManLoginUI::LoadRememberedUserID() {
  Util::TString remember;
  bool shouldRemember = true;
  if (DBPreferences::GetUserDBPreference(kRememberPreference, remember).Succeeded()) {
    // Only the exact text "true" counts as yes. A successful read of anything else, even an empty
    // text, turns remembering off, whereas a failed read leaves it on.
    shouldRemember = remember == "true";
  }
  m_data.SetRememberUserID(shouldRemember);
  if (shouldRemember) {
    Util::TString userId;
    if (DBPreferences::GetUserDBPreference(kUserIDPreference, userId).Succeeded()) m_data.SetUserID(userId);
  }
  s_lastUserId = m_data.GetUserID();
}

void DocManLoginUI::SaveRememberedUserID() {
  bool remember = m_data.GetRememberUserID();
  DBPreferences::SetUserDBPreference(kRememberPreference, remember ? "true" : "false");
  // When unticked, the older stored user ID stays, but the "false" just written keeps
  // LoadRememberedUserID from using it.
  if (remember) DBPreferences::SetUserDBPreference(kUserIDPreference, m_data.GetUserID());
  // Updated even when the user ID is not to be remembered, so GetLastUserID still knows who signed
  // in during this session.
  s_lastUserId = m_data.GetUserID();
}

Util::TString DocManLoginUI::GetLastUserID() {
  return s_lastUserId;
}
