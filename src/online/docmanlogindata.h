// DocManLoginData: the values of the sign-in form, each with the advisor
// site of the form objects that show it: the user ID, the password and
// whether to remember the user ID.  The password is a secret: a password
// replaced or left behind is wiped (DocManSecretText), and it is never
// stored, logged or written to preferences.
#pragma once

#include <cstdint>

#include "host/callback.h"
#include "host/hostformslib.h"
#include "host/utilitieslib.h"

class DocManLoginData {
 public:
  DocManLoginData();
  // Wipes the password.
  virtual ~DocManLoginData();
  DocManLoginData(const DocManLoginData&) = delete;
  DocManLoginData& operator=(const DocManLoginData&) = delete;

  const Util::TString& GetUserID() const { return m_userId; }
  const Util::TString& GetPassword() const { return m_password; }
  bool GetRememberUserID() const { return m_rememberUserId != 0; }

  // Each stores the value and tells the form objects that show it.
  void SetUserID(const Util::TString& userId);
  // The password replaced is wiped.
  void SetPassword(const Util::TString& password);
  // Wipes the password and leaves it empty.
  void WipePassword();
  void SetRememberUserID(bool remember);

  // The binders of the form's three objects, in form order: the user ID
  // edit, the password edit and the remember check box.  They stay valid
  // as long as this object.
  IFOBinder* UserIDBinder() { return &m_userIdBinder; }
  IFOBinder* PasswordBinder() { return &m_passwordBinder; }
  IFOBinder* RememberUserIDBinder() { return &m_rememberBinder; }

 private:
  Util::TString m_userId;
  CSimpleAdvisorSite m_userIdSite;
  Util::TString m_password;
  CSimpleAdvisorSite m_passwordSite;
  unsigned char m_rememberUserId = 1;
  CSimpleAdvisorSite m_rememberSite;

  FOBinder<Util::TString> m_userIdBinder;
  FOBinder<Util::TString> m_passwordBinder;
  FOBinder<unsigned char> m_rememberBinder;
};
