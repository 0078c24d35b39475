// NotifyDataAboutToCloseSystemHandlerForKAD: the migration's listener of
// the host's notifications that the company file is about to close, that
// it is being backed up, and that all windows are closing: each pauses a
// migration run that is going on (and does nothing when none is).  One of
// the module's global objects (src/ui/globals.cpp).
#pragma once

#include "host/appcorelib.h"

class NotifyDataAboutToCloseSystemHandlerForKAD : public CNotify<CNotifyDataAboutToCloseSystem>,
                                                  public CNotify<CNotifyFileBackup>,
                                                  public CNotify<CNotifyKXCloseAllWindows> {
 public:
  void OnNotify(const CNotifyDataAboutToCloseSystem* notification) override;
  void OnNotify(const CNotifyFileBackup* notification) override;
  void OnNotify(const CNotifyKXCloseAllWindows* notification) override;
};
