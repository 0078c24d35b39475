// TrackingLib: the host's usage tracking, as the modules reach it.  No
// module links the library ("TrackingLib.dll" in the host's program
// folder): when it is loaded, it registers with the host's factory registry
// (host/utilitiesfactory.h) the factory that makes its implementation of
// Tracking_FunctionsInterface, under the key its callers know.  Neither
// interface has a virtual destructor: an implementation goes back to the
// factory that made it.
#pragma once

#include <cstdint>

// Records usage events.  Its seventh operation records one event.
class Tracking_EventTracker {
 public:
  // Sessions group the events of one use of a feature.
  virtual std::int32_t BeginSession(const char* name) = 0;
  virtual std::int32_t EndSession() = 0;
  virtual bool IsSessionOpen() const = 0;
  // A property that the following events carry.
  virtual std::int32_t SetProperty(const char* name, const char* value) = 0;
  // A page the user has seen.
  virtual std::int32_t TrackPage(const char* page) = 0;
  // How long an action took, in milliseconds.
  virtual std::int32_t TrackTiming(std::int32_t timingId, std::int32_t milliseconds) = 0;
  // Records one event: its type, its id and a value that the event type
  // gives a meaning to.  Returns 0 when it was recorded.
  virtual std::int32_t TrackEvent(std::int32_t eventType, std::int32_t eventId, std::int32_t value) = 0;

 protected:
  ~Tracking_EventTracker() = default;
};

// The tracking library's services.  Its eighth operation gives the event
// tracker.
class Tracking_FunctionsInterface {
 public:
  virtual std::int32_t Initialize() = 0;
  virtual std::int32_t Shutdown() = 0;
  virtual bool IsEnabled() = 0;
  virtual void SetEnabled(bool enabled) = 0;
  virtual std::int32_t GetVersion() = 0;
  virtual std::int32_t SetApplicationInfo(const char* name, const char* version) = 0;
  virtual std::int32_t Flush() = 0;
  // The event tracker, owned by the library; null while tracking is off.
  virtual Tracking_EventTracker* GetEventTracker() = 0;
  virtual std::int32_t GetSessionId() = 0;
  virtual void SetUserConsent(bool consent) = 0;

 protected:
  ~Tracking_FunctionsInterface() = default;
};
