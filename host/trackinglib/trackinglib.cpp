// TrackingLib: the host's usage tracking.  Loading the library registers the
// factory of its Tracking_FunctionsInterface implementation with the host's
// factory registry; the tracker records each event in the host's record of
// usage events, where the host shell and tests read them.
#include "host/trackinglib.h"

#include <string>

#include "host/standin/usageevents.h"
#include "host/utilitiesfactory.h"

namespace {

// The key its callers ask the registry for.
const char kFactoryKey[] = "Tracking_Functions::CTOR()::80be2cd9-2de3-42ad-ac54-cc6b9970df17";

class EventTracker final : public Tracking_EventTracker {
 public:
  std::int32_t BeginSession(const char* name) override {
    m_session = name ? name : "";
    m_open = true;
    return 0;
  }
  std::int32_t EndSession() override {
    m_open = false;
    return 0;
  }
  bool IsSessionOpen() const override { return m_open; }
  std::int32_t SetProperty(const char*, const char*) override { return 0; }
  std::int32_t TrackPage(const char*) override { return 0; }
  std::int32_t TrackTiming(std::int32_t, std::int32_t) override { return 0; }
  std::int32_t TrackEvent(std::int32_t eventType, std::int32_t eventId, std::int32_t value) override {
    korvex::standin::RecordUsageEvent(eventType, eventId, value);
    return 0;
  }

 private:
  std::string m_session;
  bool m_open = false;
};

class TrackingFunctions final : public Tracking_FunctionsInterface {
 public:
  std::int32_t Initialize() override { return 0; }
  std::int32_t Shutdown() override { return 0; }
  bool IsEnabled() override { return m_enabled; }
  void SetEnabled(bool enabled) override { m_enabled = enabled; }
  std::int32_t GetVersion() override { return 1; }
  std::int32_t SetApplicationInfo(const char*, const char*) override { return 0; }
  std::int32_t Flush() override { return 0; }
  Tracking_EventTracker* GetEventTracker() override { return m_enabled ? &m_tracker : nullptr; }
  std::int32_t GetSessionId() override { return 0; }
  void SetUserConsent(bool) override {}

 private:
  bool m_enabled = true;
  EventTracker m_tracker;
};

class TrackingFactory final : public Util::BasicDeferredFactory {
 public:
  void* Create(const Util::ArgumentPacket&) override {
    ++m_live;
    return static_cast<Tracking_FunctionsInterface*>(new TrackingFunctions);
  }
  void Destroy(void* object) override {
    if (object == nullptr) return;
    --m_live;
    delete static_cast<TrackingFunctions*>(static_cast<Tracking_FunctionsInterface*>(object));
  }
  int Live() const { return m_live; }

 private:
  int m_live = 0;
};

// Registers the factory as the library is loaded and takes it back as the
// library is unloaded.  A factory whose objects are still held then is kept:
// while the process ends, their holders give them back after this library's
// globals are gone.
class Registration {
 public:
  Registration() : m_factory(new TrackingFactory) {
    m_registered = Util::FactoryRegistrar::RegisterFactory(kFactoryKey, m_factory);
  }
  ~Registration() {
    if (m_registered) Util::FactoryRegistrar::UnregisterFactory(kFactoryKey, m_factory);
    if (m_factory->Live() == 0) {
      delete m_factory;
      m_factory = nullptr;
    }
  }
  Registration(const Registration&) = delete;
  Registration& operator=(const Registration&) = delete;

 private:
  TrackingFactory* m_factory;
  bool m_registered = false;
};

Registration g_registration;

}  // namespace
