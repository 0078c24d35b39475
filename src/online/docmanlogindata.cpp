#include "online/docmanlogindata.h"

#include "online/docmansecrettext.h"

DocManLoginData::~DocManLoginData() {
  DocManSecretText::Wipe(m_password);
}

void DocManLoginData::SetUserID(const Util::TString& userId) {
  m_userId = userId;
  m_userIdSite.NotifyAll();
}

void DocManLoginData::SetPassword(const Util::TString& password) {
  if (password.c_str() != m_password.c_str()) {
    DocManSecretText::Wipe(m_password);
    m_password = password;
  }
  m_passwordSite.NotifyAll();
}

void DocManLoginData::SetRememberUserID(bool remember) {
  m_rememberUserId = remember ? 1 : 0;
  m_rememberSite.NotifyAll();
}
