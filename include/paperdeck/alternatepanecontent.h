// AlternatePaneContent: the texts of the option that is not recommended on
// the storage choice page (see RecommendationPaneContent); all are empty
// until the recommendation is set.
#pragma once

#include "host/utilitieslib.h"

struct AlternatePaneContent {
  Util::TString optionLabel;  // "MOVE TO:" or "STAY WITH:"
  Util::TString optionTitle;
  Util::TString firstLine;
  Util::TString secondLine;
  Util::TString thirdLine;
  Util::TString fourthLine;
  Util::TString buttonLabel;  // "Switch" or "Keep"
  Util::TString buttonText;
};
