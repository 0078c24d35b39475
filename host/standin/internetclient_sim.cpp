// The sim's controls of the internet client and of the host's timed waits.
#include "host/sim.h"
#include "host/standin/internetclient.h"
#include "host/standin/winbasestate.h"

namespace korvex::sim {

// The transfer thread reads this path as it sets up each transfer, so a change reaches only
// requests started afterwards.
void SetExtraCaFile(const std::string& path) {
  standin::ic::SetExtraCaFile(path);
}
std::string ExtraCaFile() {
  return standin::ic::ExtraCaFile();
}
void SetTransportWaitMs(DWORD milliseconds) {
  standin::SetTimedWaitLimitMs(milliseconds);
}

void FailInternetCall(InternetCall call, std::int32_t code, int nth, bool fromThenOn) {
  // In the order of InternetCall.
  using standin::FaultKind;
  // The enum value is the index here, unchecked: value 0 picks kICInitialize, value 8
  // kICCloseInet. Reordering either list alone would fail the wrong call.
  constexpr FaultKind kKinds[] = {FaultKind::kICInitialize,  FaultKind::kICOpenInet,    FaultKind::kICConnect,
                                  FaultKind::kICSendRequest, FaultKind::kICSetHTTPInfo, FaultKind::kICSetSSLInfo,
                                  FaultKind::kICInitiate,    FaultKind::kICDisconnect,  FaultKind::kICCloseInet};
  FaultKind kind = kKinds[static_cast<std::size_t>(call)];
  // The code is stored before the fault is armed, so a call that trips it does not fail with an
  // earlier code.
  standin::ic::SetCallFaultCode(kind, code);
  standin::SetFault(kind, nth, fromThenOn);
}

// The counts are read one after another, not as one snapshot, so requests still finishing can
// change them in between.
OpenHandles Handles() {
  OpenHandles handles;
  handles.events = standin::OpenEventCount();
  handles.processes = standin::OpenProcessHandleCount();
  handles.internetSessions = standin::ic::OpenSessionCount();
  handles.internetRequests = standin::ic::OpenRequestCount();
  handles.badCloses = standin::BadHandleCloses() + standin::ic::BadSessionCloses();
  return handles;
}

}  // namespace korvex::sim
