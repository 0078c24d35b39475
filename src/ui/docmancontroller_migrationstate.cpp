// DocManController's functions over the migration's state, the company
// preference "KADMigrationState".
#include <initializer_list>

#include "host/docprefslib.h"
#include "paperdeck/docmancontroller.h"

namespace {

const char kRecommendationChoice[] = "KADRecommendationChoice";
const char kMigrationState[] = "KADMigrationState";
const char kSwitchToLocal[] = "SwitchToLocal";

// True when the company preference `name` can be read and equals one of
// `values` (compared as TString equality does).
bool PreferenceIsOneOf(const char* name, std::initializer_list<const char*> values) {
  Util::TString value;
  if (DBPreferences::GetCompanyDBPreference(name, value).Failed()) return false;
  for (const char* candidate : values) {
    if (Util::CompareStrings(value.c_str(), candidate, Util::kCaseSensitive) == 0) return true;
  }
  return false;
}

}  // namespace

bool DocManController::MigrationInProgress() {
  return PreferenceIsOneOf(kMigrationState, {"Start", "Paused", "Error"});
}

Util::Status DocManController::SetMigrationState(Util::TString state) {
  Util::Status status = DBPreferences::SetCompanyDBPreference(kRecommendationChoice, kSwitchToLocal);
  if (status.Failed()) return status;
  return DBPreferences::SetCompanyDBPreference(kMigrationState, state);
}

void DocManController::ClearRecommendationFlags() {
  DBPreferences::SetCompanyDBPreference(kRecommendationChoice, Util::TString());
  DBPreferences::SetCompanyDBPreference(kMigrationState, Util::TString());
}
