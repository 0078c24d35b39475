// FeaturesLib: the busy animation shown while an online request runs, the
// file-backup notification, the product version and edition flavor.
#pragma once

#include "host/callback.h"
#include "host/platform.h"
#include "host/utilitieslib.h"

// ---- The busy animation (CSessionAnim) ---------------------------------

// The host's busy animation with its stop button.  The caller makes one and
// runs its work through DoAnimation on its own thread; meanwhile the static
// operations, which may be called from any thread, show the work's phase
// and status text in the innermost animation that runs.  Pressing the stop
// button calls the stop handler advised for that animation, on the thread
// of the user's press.
class CSessionAnim {
 public:
  explicit CSessionAnim(int style);
  ~CSessionAnim();
  CSessionAnim(const CSessionAnim&) = delete;
  CSessionAnim& operator=(const CSessionAnim&) = delete;

  // Shows the animation, runs `work` on the calling thread, and takes the
  // animation down when it returns.
  void DoAnimation(const CBFunctor0& work);

  // Makes `onStop` the stop button's handler of the innermost running
  // animation; returns false (and keeps nothing) when none runs.
  static bool AdviseUserStopped(const CBFunctor0& onStop);
  // Withdraws the handler of the innermost running animation.  When the
  // handler runs just then, this waits until it has returned, so the
  // handler's object may be destroyed afterwards.
  static void UnadviseUserStopped();

  // Phases of an online request and the animation's status text.
  static void OnLookingUpName();
  static void OnContactingHost();
  static void OnUploadingData();
  static void OnDownloadingData();
  static void OnCancelling();
  static void UpdateStatusText(const char* text);

  int GetStyle() const { return m_style; }

 private:
  int m_style;
  CBFunctor0 m_onStop;
  bool m_running = false;

  friend struct CSessionAnimRegistry;
};

// ---- Product version and flavor ----------------------------------------

// The host's product version number (the major version of the release).
int GetKXProductVersion();
// The edition flavor of the running host: "pro", "premier", "accountant"
// or "enterprise".
Util::TString GetKXEditionFlavor();
