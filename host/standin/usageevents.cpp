// The usage events the host's tracking library has recorded.
#include "host/standin/usageevents.h"

#include <mutex>
#include <vector>

#include "host/sim.h"
#include "host/utilitieslib.h"

namespace korvex::standin {
namespace {

// The list and its lock: code that reads or changes recorded holds mutex.
struct Events {
  std::mutex mutex;
  std::vector<sim::UsageEvent> recorded;
};

// Made on first use and never deleted, so events can still be recorded while statics are being
// destroyed at exit.
Events& Recorded() {
  static Events* events = new Events;
  return *events;
}

}  // namespace

void RecordUsageEvent(std::int32_t eventType, std::int32_t eventId, std::int32_t value) {
  {
    // The inner block releases the lock before the message is logged.
    std::lock_guard<std::mutex> lock(Recorded().mutex);
    Recorded().recorded.push_back({eventType, eventId, value});
  }
  KX_MESSAGE(Util::Ops::kLevelInfo, Util::Ops::kEventGeneral)
  ("Usage event: type %d, id %d, value %d.", static_cast<int>(eventType), static_cast<int>(eventId),
   static_cast<int>(value));
}

}  // namespace korvex::standin

namespace korvex::sim {

// Returns a copy taken under the lock, so later events do not change it.
std::vector<UsageEvent> UsageEvents() {
  std::lock_guard<std::mutex> lock(standin::Recorded().mutex);
  return standin::Recorded().recorded;
}

void ClearUsageEvents() {
  std::lock_guard<std::mutex> lock(standin::Recorded().mutex);
  standin::Recorded().recorded.clear();
}

}  // namespace korvex::sim
