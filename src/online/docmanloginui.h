// DocManLoginUI: the sign-in form (form 1100, "Attached Documents Sign-in"),
// shown modally by DocManUtil::GetAuthenticationTicket.  It takes the user
// ID and password of the online service, remembers the user ID per host
// user when asked to, links to the service's "forgot" pages and, when the
// caller allows it and local storage is enabled, offers Work Offline.
//
// The caller keeps the object (on its stack) for the whole sign-in, shows
// it as often as needed (the entries stay between showings) and reads the
// entries after OK.
#pragma once

#include <cstdint>

#include "host/hostformslib.h"
#include "host/utilitieslib.h"
#include "online/docmanlogindata.h"

class DocManLoginUI {
 public:
  // Objects of form 1100.
  enum : short {
    kUserIDEdit = 102,
    kPasswordEdit = 104,
    kRememberCheckBox = 105,
    kForgotUserIDLink = 106,
    kForgotPasswordLink = 107,
    kInfoText = 108,
    kWorkOfflineSpacer = 112,
    kWorkOfflineText = 113,
    kWorkOfflineButton = 114,
  };
  enum : short { kFormId = 1100, kStringTable = 109 };

  DocManLoginUI() = default;
  virtual ~DocManLoginUI() = default;
  DocManLoginUI(const DocManLoginUI&) = delete;
  DocManLoginUI& operator=(const DocManLoginUI&) = delete;

  // Runs the form modally and returns the id of the object that closed it:
  // 51 OK, 114 Work Offline, 52 Cancel (also when the window was closed
  // otherwise or the form did not open).  Work Offline is offered when
  // `allowWorkOffline` is set and local storage is enabled.
  short Show(bool allowWorkOffline);

  Util::TString GetUserID() const { return m_data.GetUserID(); }
  // A copy that shares the form's buffer: the caller keeps it in a
  // DocManSecretText.
  Util::TString GetPassword() const { return m_data.GetPassword(); }
  // Wipes the form's copy of the password, once no showing of the form
  // again can need it.
  void ForgetPassword() { m_data.WipePassword(); }

  // Reads the host user's "DocManShouldRememberUserID" (remember when it
  // cannot be read) and, when remembering, "DocManUserID" into the user ID.
  void LoadRememberedUserID();
  // After a good sign-in: writes "DocManShouldRememberUserID" and, when
  // remembering, "DocManUserID".  Unticking does not erase a stored user ID.
  // Failed writes are ignored.
  void SaveRememberedUserID();
  // The user ID last loaded or saved, module-wide.
  static Util::TString GetLastUserID();

  static std::int32_t FormProc(FormWinTag* form, FormEventType event, FormObjTag* object, short objectId,
                               std::int32_t a, std::int32_t b);
  // OK with an empty user ID or password warns (2216, 2217), puts the
  // focus on that field and keeps the form open; Work Offline closes it.
  FormClickReturnType OnObjClick(short objectId, std::int32_t a, std::int32_t b, short* closingId);

 private:
  // Returns 1 when the form cannot be set up.
  std::int32_t OnCreate(FormWinTag* form);
  void OnOpened();

  FormWinTag* m_form = nullptr;
  DocManLoginData m_data;
  bool m_workOfflineOffered = false;

  static Util::TString s_lastUserId;
};
