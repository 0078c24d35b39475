/*
 * Links the sign-in form's objects to three stored values in both directions. A form object reads
 * through its binder's getter and writes through its setter, while a change made by code reaches
 * the form through the same setter's notification. The binders capture `this`, so they must not
 * outlive the object.
 */
#include "online/docmanlogindata.h"

#include "online/docmansecrettext.h"

// Each binder stores through the setter, which tells the value's site.
DocManLoginData::DocManLoginData()
    : m_userIdBinder([this] { return m_userId; },
                     [this](const Util::TString& value, const CBFunctor0&) {
                       SetUserID(value);
                       return 0;
                     },
                     {}, [this](const CBFunctor0& changed) { m_userIdSite.Advise(changed); },
                     [this] { m_userIdSite.Unadvise(); }),
      m_passwordBinder([this] { return m_password; },
                       [this](const Util::TString& value, const CBFunctor0&) {
                         SetPassword(value);
                         return 0;
                       },
                       {}, [this](const CBFunctor0& changed) { m_passwordSite.Advise(changed); },
                       [this] { m_passwordSite.Unadvise(); }),
      m_rememberBinder([this] { return m_rememberUserId; },
                       [this](const unsigned char& value, const CBFunctor0&) {
                         // The check box delivers an unsigned char; any non-zero value is stored
                         // as 1.
                         SetRememberUserID(value != 0);
                         return 0;
                       },
                       {}, [this](const CBFunctor0& changed) { m_rememberSite.Advise(changed); },
                       [this] { m_rememberSite.Unadvise(); }) {}

DocManLoginData::~DocManLoginData() {
  DocManSecretText::Wipe(m_password);
}

void DocManLoginData::SetUserID(const Util::TString& userId) {
  m_userId = userId;
  m_userIdSite.NotifyAll();
}

void DocManLoginData::SetPassword(const Util::TString& password) {
  // Equal pointers mean that both strings share one buffer, as when the stored password is set
  // again from a copy of itself. Wiping would then destroy the incoming value before it is
  // assigned.
  if (password.c_str() != m_password.c_str()) {
    DocManSecretText::Wipe(m_password);
    m_password = password;
  }
  m_passwordSite.NotifyAll();
}

void DocManLoginData::WipePassword() {
  DocManSecretText::Wipe(m_password);
  // Notified after the wipe, so that a form object reading the value back gets the empty text.
  m_passwordSite.NotifyAll();
}

void DocManLoginData::SetRememberUserID(bool remember) {
  m_rememberUserId = remember ? 1 : 0;
  m_rememberSite.NotifyAll();
}
