#include "paperdeck/docmancontroller.h"

#include "host/docprefslib.h"
#include "online/docmanutil.h"

namespace {

AttachmentContext* g_currentContext = nullptr;

const char kRecommendationChoice[] = "KADRecommendationChoice";
const char kKeepOnline[] = "KeepOnline";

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
