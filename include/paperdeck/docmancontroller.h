// DocManController: what the host's document windows and the module ask of
// the windows' state, as a class of static functions: the current context,
// the object the attach dialog works on, whether a user is signed in, and
// the user's storage choice (keep documents online or switch to local
// storage), a company-file preference.  Its values are reached only
// through these functions.  UI thread only.
#pragma once

#include "host/utilitieslib.h"

class AttachmentContext;

class DocManController {
 public:
  // The current context; null when none is set.  Not owned.
  static AttachmentContext* GetCurrentContext();
  static void SetCurrentContext(AttachmentContext* context);

  // Copies the cached sign-in ticket into `ticket` (asked for without a
  // prompt); true when it is not empty.
  static bool IsLoggedIn(Util::TString& ticket);
  // True when the company preference "KADRecommendationChoice" reads
  // exactly "KeepOnline"; false when it reads anything else or
  // cannot be read.
  static bool RecommendationOnlineSelected();
  // The same: the user keeps documents online.
  static bool IsUsingOnlineStorage();
  // Writes "KeepOnline" to "KADRecommendationChoice"; the write's status.
  static Util::Status SetOnlineUsage();
};
