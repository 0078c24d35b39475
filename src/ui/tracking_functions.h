// Tracking_Functions: the module's way to the host's usage tracking.  The
// module does not link the host's tracking library: the one instance finds
// the library's implementation through the host's factory registry at its
// first use (loading the library from the host's program folder when
// needed), keeps it until the module unloads, and forwards every operation
// to it unchanged.
#pragma once

#include "host/trackinglib.h"
#include "host/tstring.h"
#include "host/utilitiesfactory.h"

// The key under which the tracking library registers its factory; one of
// the module's global objects, built when the module is loaded.
extern const Util::TString g_trackingFunctionsFactoryKey;

class Tracking_Functions final : public Tracking_FunctionsInterface {
 public:
  // The process-wide instance, made on first use (safe from any thread) and
  // destroyed when the module unloads.
  static Tracking_Functions& Instance();

  Tracking_Functions();
  ~Tracking_Functions();
  Tracking_Functions(const Tracking_Functions&) = delete;
  Tracking_Functions& operator=(const Tracking_Functions&) = delete;

  // Each forwards to the implementation, finding it first.  Throws
  // std::runtime_error when it cannot be found or made (see
  // Util::BasicProxyWithDeferredFactory::Get).
  std::int32_t Initialize() override;
  std::int32_t Shutdown() override;
  bool IsEnabled() override;
  void SetEnabled(bool enabled) override;
  std::int32_t GetVersion() override;
  std::int32_t SetApplicationInfo(const char* name, const char* version) override;
  std::int32_t Flush() override;
  Tracking_EventTracker* GetEventTracker() override;
  std::int32_t GetSessionId() override;
  void SetUserConsent(bool consent) override;

 private:
  Util::BasicProxyWithDeferredFactory<Tracking_FunctionsInterface, Util::BasicDeferredFactory> m_proxy;
};
