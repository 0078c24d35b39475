#include "paperdeck/docmancontroller.h"

#include <initializer_list>

#include "host/docprefslib.h"
#include "online/docmanutil.h"

namespace {

AttachmentContext* g_currentContext = nullptr;

const char kRecommendationChoice[] = "KADRecommendationChoice";
const char kKeepOnline[] = "KeepOnline";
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

AttachmentContext* DocManController::GetCurrentContext() {
  return g_currentContext;
}

void DocManController::SetCurrentContext(AttachmentContext* context) {
  g_currentContext = context;
}

bool DocManController::IsLoggedIn(Util::TString& ticket) {
  bool cancelled = false;
  ticket = DocManUtil::GetAuthenticationTicket(false, cancelled, false);
  return !ticket.IsEmpty();
}

bool DocManController::RecommendationOnlineSelected() {
  Util::TString value;
  if (DBPreferences::GetCompanyDBPreference(kRecommendationChoice, value).Failed()) return false;
  return Util::CompareStrings(value, kKeepOnline, Util::kCaseSensitive) == 0;
}

bool DocManController::IsUsingOnlineStorage() {
  return RecommendationOnlineSelected();
}

Util::Status DocManController::SetOnlineUsage() {
  return DBPreferences::SetCompanyDBPreference(kRecommendationChoice, kKeepOnline);
}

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
