/*
 * Passes each tracking call to the host library's implementation through a single deferred proxy.
 * The constructor only tells the proxy which interface, key and library to look for; the methods
 * then go through m_proxy.Get(), so a failed lookup surfaces in the forwarded call.
 */
#include "ui/tracking_functions.h"

namespace {

// The tracking library's file name, as the registry is given it.
const char kTrackingLibrary[] = "TrackingLib.dll";

}  // namespace

Tracking_Functions& Tracking_Functions::Instance() {
  // A local static is built at the first call. A global one could be built before
  // g_trackingFunctionsFactoryKey, which is defined outside this file, and would then read a
  // string not yet constructed.
  static Tracking_Functions instance;
  return instance;
}

Tracking_Functions::Tracking_Functions()
    : m_proxy("Tracking_FunctionsInterface", g_trackingFunctionsFactoryKey, kTrackingLibrary,
              new Util::ArgumentPacket0P<void>) {}

Tracking_Functions::~Tracking_Functions() = default;

std::int32_t Tracking_Functions::Initialize() {
  return m_proxy.Get()->Initialize();
}
std::int32_t Tracking_Functions::Shutdown() {
  return m_proxy.Get()->Shutdown();
}
bool Tracking_Functions::IsEnabled() {
  return m_proxy.Get()->IsEnabled();
}
void Tracking_Functions::SetEnabled(bool enabled) {
  m_proxy.Get()->SetEnabled(enabled);
}
std::int32_t Tracking_Functions::GetVersion() {
  return m_proxy.Get()->GetVersion();
}
std::int32_t Tracking_Functions::SetApplicationInfo(const char* name, const char* version) {
  return m_proxy.Get()->SetApplicationInfo(name, version);
}
std::int32_t Tracking_Functions::Flush() {
  return m_proxy.Get()->Flush();
}
Tracking_EventTracker* Tracking_Functions::GetEventTracker() {
  return m_proxy.Get()->GetEventTracker();
}
std::int32_t Tracking_Functions::GetSessionId() {
  return m_proxy.Get()->GetSessionId();
}
void Tracking_Functions::SetUserConsent(bool consent) {
  m_proxy.Get()->SetUserConsent(consent);
}
