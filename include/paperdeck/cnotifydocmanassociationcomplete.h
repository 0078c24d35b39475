// CNotifyDocManAssociationComplete: an attempt to associate the company file
// with an online store has ended.  Sent on the UI thread; host code listens
// through CNotify<CNotifyDocManAssociationComplete>.
#pragma once

#include "host/appcorelib.h"

class CNotifyDocManAssociationComplete {
 public:
  // Not successful until set.
  CNotifyDocManAssociationComplete();
  CNotifyDocManAssociationComplete(const CNotifyDocManAssociationComplete& other);
  CNotifyDocManAssociationComplete& operator=(const CNotifyDocManAssociationComplete& other);
  CNotifyDocManAssociationComplete& operator=(CNotifyDocManAssociationComplete&& other);

  bool GetIsSuccessful() const;
  void SetIsSuccessful(bool successful);

  // Delivers the notification to every listener; nothing when there is none.
  void NotifyAll() const;

 private:
  bool m_isSuccessful;
};

extern template class CNotify<CNotifyDocManAssociationComplete>;
