// NPD16bitTracking: "kxw:NPD16bitTracking", the host command through which
// the host and its modules record usage events ("eventType" and "eventId",
// each a 16-bit number).  The module records nothing itself: it hands each
// event to the host's tracker (Tracking_Functions).
#pragma once

#include "host/appcorelib.h"
#include "host/hostuilib.h"

class NPD16bitTracking : public KXCommand {
 public:
  NPD16bitTracking();
  ~NPD16bitTracking() override;

  // Hands the event to the tracker: the event type widened with its sign,
  // the event id as 0 to 65535, and 0.  Returns 0x80004005 when either
  // argument is missing (or no 16-bit number) or the tracker cannot be
  // reached, 0 otherwise, also when the host has no tracker.
  std::int32_t Execute(const CArguments& args, const KXCommandMap* map) override;
  bool IsExecutableFromModalState(const CArguments& args, const KXCommandMap* map) override;
};

// Adds the tracking command to the host's command map each time the host
// initialises its modules.  One of the module's global objects
// (src/ui/globals.cpp).
class NPD16bitTracking_InitMod : public CNotify<CNotifyInitMod> {
 public:
  ~NPD16bitTracking_InitMod() override;
  void OnNotify(const CNotifyInitMod* notification) override;
};
