// DocManStatusMgrInitMod: the module's listener of the host's module and
// company-file notifications.  When the host initialises its modules it
// registers the feature's two constrictors, adds the module's host commands
// to the host's command map and makes the icon-bar handler; when a company
// file has been opened it ties the host's menus and the online-update
// default to the activated state; when the host terminates its modules it
// deletes the icon-bar handler.  One of the module's global objects
// (src/ui/globals.cpp): building it subscribes it, destroying it
// unsubscribes it.
#pragma once

#include "host/appcorelib.h"

class DocManStatusMgrInitMod : public CNotify<CNotifyDataSystemInit>,
                               public CNotify<CNotifyInitMod>,
                               public CNotify<CNotifyTermMod> {
 public:
  void OnNotify(const CNotifyInitMod* notification) override;
  void OnNotify(const CNotifyDataSystemInit* notification) override;
  void OnNotify(const CNotifyTermMod* notification) override;
};
