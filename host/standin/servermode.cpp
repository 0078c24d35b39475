// The host's server mode, set through the sim.
#include <atomic>

#include "host/appcorelib.h"
#include "host/sim.h"

namespace {
std::atomic<bool> g_serverMode{false};
}

bool IsServerMode(int /*reserved*/) {
  return g_serverMode.load();
}

namespace korvex::sim {
void SetServerMode(bool on) {
  g_serverMode.store(on);
}
}  // namespace korvex::sim
