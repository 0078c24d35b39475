// CNotifyDocManStateChange: the feature's state changed (signed in or out, a
// migration started, paused or ended, the online store cancelled, all
// attachments removed).  The module sends it on the UI thread; host code
// listens through CNotify<CNotifyDocManStateChange>.
#pragma once

#include "host/appcorelib.h"
#include "paperdeck/docmanstatedata.h"

class CNotifyDocManStateChange {
 public:
  // Keeps references to both states, which must outlive the notification:
  // it is built on the sender's stack around two local states and sent at
  // once.
  CNotifyDocManStateChange(const DocManStateData& newState, const DocManStateData& oldState);

  const DocManStateData& NewState() const;
  const DocManStateData& OldState() const;

  // Delivers the notification to every listener; nothing when there is none.
  void NotifyAll() const;

 private:
  const DocManStateData& m_newState;
  const DocManStateData& m_oldState;
};

extern template class CNotify<CNotifyDocManStateChange>;
