// DocManController: what the host's document windows and the module ask of
// the windows' state, as a class of static functions: the current context,
// the object the attach dialog works on, whether a user is signed in, the
// user's storage choice (keep documents online or switch to local storage)
// and the state of the migration of online documents to local storage,
// company-file preferences.  Its values are reached only through these
// functions.  UI thread only.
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

  // ---- The migration to local storage --------------------------------
  // The company preference "KADMigrationState" holds the migration's state:
  // "Start", "Paused", "Error" or "Finished" (empty or absent before any
  // migration).

  // True when "KADMigrationState" reads "Start", "Paused" or "Error"; false
  // for "Finished", anything else, or a preference that cannot be read.
  static bool MigrationInProgress();
  // Records `state` as the migration's state.  A migration means the user
  // switched to local storage, so "SwitchToLocal" is first written to
  // "KADRecommendationChoice"; only when that succeeded is the state
  // written.  Returns the first failed write's status, else the state's.
  static Util::Status SetMigrationState(Util::TString state);
  // Writes the empty text to "KADRecommendationChoice", then to
  // "KADMigrationState"; failures are not reported.
  static void ClearRecommendationFlags();
};
