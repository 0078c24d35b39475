// The host's record of usage events, which its tracking library fills and
// the sim shows (korvex::sim::UsageEvents).
#pragma once

#include <cstdint>

namespace korvex::standin {

// Records one event as the tracking library received it.  Safe from any
// thread.
void RecordUsageEvent(std::int32_t eventType, std::int32_t eventId, std::int32_t value);

}  // namespace korvex::standin
