// The listeners of DocManUtil to the host's notifications.  Each is one of
// the module's global objects (src/ui/globals.cpp) and listens from the
// module's loading to its unloading.
#pragma once

#include "host/appcorelib.h"

// Forgets the sign-in when the company file closes: the state, the refresh
// timer, the cached local storage root and the Work Offline choice, so that
// the next online action offers the sign-in form again.
class DocManUtilCloseHandler : public CNotify<CNotifyDataSystemClosed> {
 public:
  void OnNotify(const CNotifyDataSystemClosed* notification) override;
};

// Hands the merges of names, items and accounts among the host's
// list-element notifications to DocManUtil::OnEdListElementChanged.
class DocManUtilEdListChangedHandler : public CNotify<CNotifyDataEdListElement> {
 public:
  void OnNotify(const CNotifyDataEdListElement* notification) override;
};
