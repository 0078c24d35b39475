/*
 * Forwards usage events from a host command to the host's tracker. The init listener puts the
 * command into the host's command map, and Execute then reads two numbers from the arguments and
 * passes them on.
 */
#include "ui/npd16bittracking.h"

#include <cstdint>
#include <exception>

#include "host/utilitieslib.h"
#include "ui/tracking_functions.h"

NPD16bitTracking::NPD16bitTracking() : KXCommand("kxw:NPD16bitTracking", "NPD 16 bit event Tracking", "") {}

NPD16bitTracking::~NPD16bitTracking() = default;

std::int32_t NPD16bitTracking::Execute(const CArguments& args, const KXCommandMap* /*map*/) {
  short eventType = 0;
  short eventId = 0;
  if (!args.GetShort("eventType", eventType) || !args.GetShort("eventId", eventId)) return E_FAIL;
  try {
    Tracking_EventTracker* tracker = Tracking_Functions::Instance().GetEventTracker();
    if (tracker == nullptr) return 0;
    // The two numbers are widened differently: an event type of -1 stays -1, while an event id
    // held as -25536 is first made unsigned and arrives as 40000.
    tracker->TrackEvent(static_cast<std::int32_t>(eventType),
                        static_cast<std::int32_t>(static_cast<std::uint16_t>(eventId)), 0);
  } catch (const std::exception& e) {
    // The tracker could not be found or made: the event is lost.
    KX_MESSAGE(Util::Ops::kLevelWarning, Util::Ops::kEventGeneral)("The usage event was not recorded: %s", e.what());
    return E_FAIL;
  }
  return 0;
}

// Lets events be recorded while the host is in a modal state too.
bool NPD16bitTracking::IsExecutableFromModalState(const CArguments&, const KXCommandMap*) {
  return true;
}

NPD16bitTracking_InitMod::~NPD16bitTracking_InitMod() = default;

void NPD16bitTracking_InitMod::OnNotify(const CNotifyInitMod* /*notification*/) {
  KXCommands.Add(new NPD16bitTracking);
}
