// HostBrowserLib's usage links: each is recorded for the shell and tests.
#include <mutex>
#include <vector>

#include "host/hostbrowserlib.h"
#include "host/sim.h"
#include "host/utilitieslib.h"

namespace {

// Guards the list; hold it for as long as the reference from Links() is used.
std::mutex g_linksMutex;
std::vector<korvex::sim::TrackedLink>& Links() {
  // Never deleted, so links can still be recorded while other static objects are being destroyed.
  static std::vector<korvex::sim::TrackedLink>* links = new std::vector<korvex::sim::TrackedLink>;
  return *links;
}

}  // namespace

void TrackingBrowser::TrackCustomLink(const char* link, const char* area) {
  korvex::sim::TrackedLink tracked{link != nullptr ? link : "", area != nullptr ? area : ""};
  KX_MESSAGE(Util::Ops::kLevelDebug, Util::Ops::kEventGeneral)
  ("Usage link %s (%s).", tracked.link.c_str(), tracked.area.c_str());
  std::lock_guard<std::mutex> lock(g_linksMutex);
  // The move empties `tracked`, so the message above has to come first.
  Links().push_back(std::move(tracked));
}

namespace korvex::sim {

std::vector<TrackedLink> TrackedLinks() {
  std::lock_guard<std::mutex> lock(g_linksMutex);
  // The copy is made under the lock, so the caller can read it freely.
  return Links();
}

void ClearTrackedLinks() {
  std::lock_guard<std::mutex> lock(g_linksMutex);
  Links().clear();
}

}  // namespace korvex::sim
