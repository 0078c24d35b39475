/*
 * Carries one success flag to the listeners: the sender sets it and then calls NotifyAll, which
 * passes this very object to the list. The flag starts as false, so a sender must set it to report
 * success.
 */
#include "paperdeck/cnotifydocmanassociationcomplete.h"

// The listener list of this notification lives in the module.
template class CNotify<CNotifyDocManAssociationComplete>;

CNotifyDocManAssociationComplete::CNotifyDocManAssociationComplete() : m_isSuccessful(false) {}

CNotifyDocManAssociationComplete::CNotifyDocManAssociationComplete(const CNotifyDocManAssociationComplete& other)
    : m_isSuccessful(other.m_isSuccessful) {}

CNotifyDocManAssociationComplete& CNotifyDocManAssociationComplete::operator=(
    const CNotifyDocManAssociationComplete& other) {
  m_isSuccessful = other.m_isSuccessful;
  return *this;
}

CNotifyDocManAssociationComplete& CNotifyDocManAssociationComplete::operator=(
    CNotifyDocManAssociationComplete&& other) {
  m_isSuccessful = other.m_isSuccessful;
  return *this;
}

bool CNotifyDocManAssociationComplete::GetIsSuccessful() const {
  return m_isSuccessful;
}

void CNotifyDocManAssociationComplete::SetIsSuccessful(bool successful) {
  m_isSuccessful = successful;
}

// The qualified name is needed: a plain NotifyAll would find this method, which takes no argument.
void CNotifyDocManAssociationComplete::NotifyAll() const {
  CNotify<CNotifyDocManAssociationComplete>::NotifyAll(this);
}
