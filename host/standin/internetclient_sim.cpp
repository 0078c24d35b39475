// The sim's controls of the internet client and of the host's timed waits.
#include "host/sim.h"
#include "host/standin/internetclient.h"
#include "host/standin/winbasestate.h"

namespace korvex::sim {

void SetExtraCaFile(const std::string& path) {
  standin::ic::SetExtraCaFile(path);
}
std::string ExtraCaFile() {
  return standin::ic::ExtraCaFile();
}
void SetTransportWaitMs(DWORD milliseconds) {
  standin::SetTimedWaitLimitMs(milliseconds);
}

}  // namespace korvex::sim
