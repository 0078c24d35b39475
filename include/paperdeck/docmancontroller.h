// DocManController: what the host's document windows and the module ask of
// the windows' state, as a class of static functions: the current context,
// the object the attach dialog works on, whether a Doc Center is open, what
// the attach dialog leaves behind when it closes, closing the document
// windows, whether a user is signed in, and the user's storage choice (keep
// documents online or switch to local storage) and the state of the
// migration to local storage, both company-file preferences.  Its values
// are reached only through these functions.  UI thread only.
#pragma once

#include "host/utilitieslib.h"

class AttachmentContext;

// Whether the object of an attach dialog has documents attached, as the
// dialog leaves it when it closes.
enum AttachmentsExistType : int {
  kNoAttachments = 0,
  kSomeAttachments = 1,
  kAttachmentsNotDetermined = 2,
};

class DocManController {
 public:
  // The current context; null when none is set.  Not owned.
  static AttachmentContext* GetCurrentContext();
  static void SetCurrentContext(AttachmentContext* context);

  // Whether a Doc Center window is open; its container keeps it.
  static bool IsDocCenterOpen();
  static void SetIsDocCenterOpen(bool open);
  // What the attach dialog leaves behind when it closes:
  // kAttachmentsNotDetermined at load and after every dialog.
  static AttachmentsExistType GetAttachmentsExistClosingState();
  static void SetAttachmentsExistClosingState(AttachmentsExistType state);

  // Close the attach dialog, the mini Doc Center, and every open Doc
  // Center, each when it is open (the host calls them when the company file
  // closes).
  static void CloseAttachDialog();
  static void CloseMiniDocCenter();
  static void CloseDocCenterForm();

  // Copies the cached sign-in ticket into `ticket` (asked for without a
  // prompt); true when it is not empty.
  static bool IsLoggedIn(Util::TString& ticket);
  // True when the company preference "KADRecommendationChoice" reads
  // exactly "KeepOnline"; false when it reads anything else or
  // cannot be read.
  static bool RecommendationOnlineSelected();
  // The same: the user keeps documents online.
  static bool IsUsingOnlineStorage();
  // True when "KADRecommendationChoice" reads "KeepOnline" or
  // "SwitchToLocal": the user has made the storage choice.
  static bool IsRecommendationDone();
  // Writes "KeepOnline" to "KADRecommendationChoice"; the write's status.
  static Util::Status SetOnlineUsage();
  // The key of the page shown when the user keeps documents online:
  // "KAD_Same_Fees_Apply" (the same fees go on).
  static Util::TString KeepOnlineActionHelper();

  // ---- The migration to local storage ----------------------------------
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
