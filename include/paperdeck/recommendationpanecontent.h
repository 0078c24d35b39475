// RecommendationPaneContent: the texts of the recommended option on the
// page where a company that keeps its documents online chooses between
// keeping them there and moving them to local storage.  The host's page
// shows them as they stand; all are empty until the recommendation is set.
#pragma once

#include "host/utilitieslib.h"

struct RecommendationPaneContent {
  Util::TString optionLabel;      // "MOVE TO:" or "STAY WITH:"
  Util::TString optionTitle;      // the storage the option stands for
  Util::TString reason;           // why it is recommended
  Util::TString onlineCountText;  // "<n> online documents"
  Util::TString sharedCountText;  // "<n> shared documents"
  Util::TString countVisibility;  // "Visible" or "Hidden": whether the page shows the two counts
  Util::TString firstLine;
  Util::TString secondLine;
  Util::TString thirdLine;
  Util::TString fourthLine;
  Util::TString buttonLabel;  // "Switch" or "Keep"
  Util::TString buttonText;
};
