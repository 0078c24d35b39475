#include "online/docmanutil.h"

#include "host/hosttoolslib.h"

// ---- Service addresses and debug switches ------------------------------

namespace {

// A switch of the debug INI's section "debugging": on when its value starts
// with Y or y.
bool ReadDebugSwitch(const char* key, const char* defaultValue) {
  char value[2] = {0, 0};
  Util::TString file = GetKXDebugIniFileName();
  Util::_UtilGetPrivateProfileString("debugging", key, defaultValue, value, sizeof value, file.c_str(), __FILE__,
                                    __LINE__);
  return value[0] == 'Y' || value[0] == 'y';
}

}  // namespace

bool DocManUtil::IsRequestLoggingOn() {
  static const bool on = ReadDebugSwitch("TurnOnDocManRequestLogging", "N");
  return on;
}

// ---- Sign-in and ticket ------------------------------------------------

namespace {
constexpr UINT kTicketRefreshPeriodMs = 900000;
}

Util::TString DocManUtil::s_ticket;
Util::TString DocManUtil::s_userId;
Util::TString DocManUtil::s_ticketCookie;
Util::TString DocManUtil::s_authId;
Util::TString DocManUtil::s_agentId;
std::vector<Util::TString> DocManUtil::s_roles;
bool DocManUtil::s_signInDeclined = false;
UINT_PTR DocManUtil::s_ticketTimerId = 0;

void DocManUtil::StartTicketRefreshTimer() {
  UINT_PTR id = SetTimer(GetKXFrameWind(), s_ticketTimerId, kTicketRefreshPeriodMs, &DocManUtil::OnTimer);
  if (id == 0) {
    KX_MESSAGE(Util::Ops::kLevelWarning, Util::Ops::kEventDocMan)("The ticket refresh timer could not be started.");
  }
  s_ticketTimerId = id;
}

void DocManUtil::OnTimer(HWND window, UINT /*message*/, UINT_PTR id, DWORD /*time*/) {
  if (window != GetKXFrameWind() || id != s_ticketTimerId || s_ticket.IsEmpty()) return;
  // The refresh request itself (RefreshAuthenticationTicket, with its log
  // line when request logging is on) belongs to the sign-in operations.
}

void DocManUtil::ClearSignInState() {
  s_ticket.Empty();
  s_userId.Empty();
  s_roles.clear();
  s_ticketCookie.Empty();
  s_authId.Empty();
  s_agentId.Empty();
  // The host's signed-in state (DocManStatusMgr::SetDocManSignedInState)
  // is turned off here once the feature status exists.
}

// ---- Local storage paths, files and dates ------------------------------

DateType32 DocManUtil::DateFromEpochMilliseconds(const char* milliseconds, std::uint32_t* seconds) {
  if (milliseconds == nullptr || *milliseconds == 0) return DateType32::TheNullDate();
  KXDecimal64 value = KXDecimal64(milliseconds) / KXDecimal64(1000);
  std::uint32_t whole = 0;
  bool converted = value.ToUInt32(whole);
  if (seconds != nullptr) *seconds = whole;
  DateType32 date;
  if (!converted || !date.Set(whole, 1)) return DateType32::TheNullDate();
  return date;
}

// ---- Storage usage and shared messages ---------------------------------
