#include "online/docmanutil.h"

#include <cstdlib>
#include <cstring>

#include "host/featureslib.h"
#include "host/hostformslib.h"
#include "host/hosttoolslib.h"
#include "host/internetclientlib.h"
#include "online/docmanauthenticationparser.h"
#include "online/docmanconstants.h"
#include "online/docmanloginui.h"
#include "online/docmansecrettext.h"
#include "online/docmanuploader.h"
#include "online/docmanuserrolesparser.h"
#include "online/docmanxmlbuilder.h"
#include "paperdeck/cnotifydocmanstatechange.h"
#include "paperdeck/docmanstatusmgr.h"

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
// The ticket held while a silent sign-in (RequestTicketWithoutSignIn) waits
// for the service's answer.
constexpr char kPlaceholderTicket[] = "1";

constexpr short kOK = 51;
constexpr short kWorkOffline = 114;
constexpr short kSignInAgainMessage = 2241;
constexpr short kRolesFailedMessage = 2253;
constexpr short kDisabledForTestingMessage = 2277;
// The service's answer to a refresh that comes too early; the ticket stays
// good.
constexpr std::int32_t kRefreshNotNeeded = 100;

// Service errors that mean the user ID, password or ticket is no good: the
// sign-in form is shown again.
bool IsSignInRefused(std::int32_t code) {
  return code == 4 || code == 20 || code == 21 || code == 22 || code == 32;
}

// The data INI's "BETA" key "DocManDisabledForTesting" starts with Y or y.
bool IsSignInDisabledForTesting() {
  char value[2] = {0, 0};
  Util::TString file = GetKXDataIniFileName();
  Util::_UtilGetPrivateProfileString("BETA", "DocManDisabledForTesting", "N", value, sizeof value, file.c_str(),
                                    __FILE__, __LINE__);
  return value[0] == 'Y' || value[0] == 'y';
}

Util::TString DebugIniText(const char* key, const char* defaultValue) {
  char value[1024] = {};
  Util::TString file = GetKXDebugIniFileName();
  Util::_UtilGetPrivateProfileString("debugging", key, defaultValue, value, sizeof value, file.c_str(), __FILE__,
                                    __LINE__);
  return Util::TString(value);
}

void SendStateChange(int newState, int oldState) {
  DocManStateData now(newState);
  DocManStateData before(oldState);
  CNotifyDocManStateChange(now, before).NotifyAll();
}

// Runs one exchange inside the host's busy animation, whose stop button
// stops it.
void RunAnimated(DocManUploader& uploader) {
  CSessionAnim animation(3);
  animation.DoAnimation(CBFunctor0([&uploader] { uploader.TransportCallback(); }));
}

// Sends `builder`'s closed memory body to the main address with
// `actionLine`.  A hidden exchange logs no body and keeps none of its files.
void SendToMainAddress(DocManUploader& uploader, const DocManXmlBuilder& builder, const Util::TString& actionLine,
                       bool hidden) {
  uploader.SetURL(DocManUtil::GetMainURL());
  uploader.SetUploadData(builder.GetRequestText());
  uploader.SetHeaders(actionLine);
  uploader.SetHideRequestData(hidden);
  RunAnimated(uploader);
  // The body goes with the builder.
  uploader.SetUploadData(nullptr, 0);
}

// Tells the user of a failed transfer in the internet client's words; a
// transfer the user stopped is not told.
void WarnTransportFailure(LONG result) {
  if (result == IC_ERR_STOPPED) return;
  char text[4096] = {};
  ICGetErrorString(result, text, sizeof text);
  KXWarnMsgO3(0, KX_SOURCE_CONTEXT(), text, false);
}

enum class SignInOutcome { kSignedIn, kAskAgain, kFailed, kRolesFailed };

// Signs in with the form's user ID and password (API_Authenticate).  On
// success the sign-in state holds the ticket, the user id, the roles and
// the cookies.  The password's copies are wiped once the body is sent.
SignInOutcome SignInWithPassword(DocManLoginUI& login) {
  DocManUploader uploader(DocManUploader::kSendData);
  {
    DocManSecretText password(login.GetPassword());
    DocManXmlBuilder builder(DocManXmlBuilder::kMemoryBody);
    builder.OpenMemory();
    builder.SetUserName(login.GetUserID());
    builder.SetPassword(password.Get());
    builder.CloseMemory();
    // The reply carries the ticket and the cookies: no file is kept.
    SendToMainAddress(uploader, builder, DocManConstants::Get().ActionAuthenticate, true);
  }
  if (uploader.GetResult() != 0) {
    WarnTransportFailure(uploader.GetResult());
    return SignInOutcome::kFailed;
  }
  DocManAuthenticationParser parser(uploader.GetResponseFile());
  HRESULT hr = parser.Parse();
  if (hr == static_cast<HRESULT>(DocManParser::kServiceError) && IsSignInRefused(parser.GetErrorCode())) {
    return SignInOutcome::kAskAgain;
  }
  if (FAILED(hr)) return SignInOutcome::kFailed;
  if (parser.GetTicket().IsEmpty() || parser.GetUserID().IsEmpty()) {
    // A good reply without either is no sign-in: nothing changes.
    KX_MESSAGE(Util::Ops::kLevelError, Util::Ops::kEventDocMan)("The sign-in reply holds no ticket or no user id.");
    return SignInOutcome::kFailed;
  }
  DocManUtil::s_ticket = parser.GetTicket();
  DocManUtil::s_userId = parser.GetUserID();
  bool roleError = false;
  DocManUtil::GetUserRoles(true, roleError);
  if (roleError) {
    DocManUtil::ClearSignInState();
    return SignInOutcome::kRolesFailed;
  }
  login.SaveRememberedUserID();
  DocManUtil::ParseHeaderForTicketUrlParms(uploader.GetResponseHeadersFile());
  DocManStatusMgr::SetDocManSignedInState(true);
  SendStateChange(7, 8);
  DocManUtil::s_signInDeclined = false;
  return SignInOutcome::kSignedIn;
}

// The value of `line` after `prefix` with white space trimmed on both
// sides, when the line begins with `prefix`.
bool HeaderValue(const Util::TString& line, const char* prefix, Util::TString& value) {
  if (Util::FindString(line.c_str(), prefix, 0, Util::kCaseSensitive) != 0) return false;
  value = line.Mid(static_cast<int>(std::strlen(prefix)));
  value.TrimLeft();
  value.TrimRight();
  return true;
}

}  // namespace

Util::TString DocManUtil::s_ticket;
Util::TString DocManUtil::s_userId;
Util::TString DocManUtil::s_ticketCookie;
Util::TString DocManUtil::s_authId;
Util::TString DocManUtil::s_agentId;
std::vector<Util::TString> DocManUtil::s_roles;
bool DocManUtil::s_signInDeclined = false;
UINT_PTR DocManUtil::s_ticketTimerId = 0;

Util::TString& DocManUtil::GetAuthenticationTicket(bool prompt, bool& error, bool honourDecline) {
  error = false;
  if (!s_ticket.IsEmpty()) return s_ticket;
  if (!prompt || IsServerMode() || (honourDecline && s_signInDeclined)) return s_ticket;

  DocManLoginUI login;
  if (IsSignInDisabledForTesting()) {
    KXWarnMsgO3(0, KX_SOURCE_CONTEXT(), kDisabledForTestingMessage, false);
    error = true;
    return s_ticket;
  }
  login.LoadRememberedUserID();
  while (true) {
    short closingId = login.Show(honourDecline);
    if (closingId == kWorkOffline) {
      s_signInDeclined = true;
      return s_ticket;
    }
    if (closingId != kOK) {
      error = true;
      return s_ticket;
    }
    switch (SignInWithPassword(login)) {
      case SignInOutcome::kAskAgain:
        KXWarnMsgO3(0, KX_SOURCE_CONTEXT(), kSignInAgainMessage, false);
        continue;
      case SignInOutcome::kRolesFailed:
        error = true;
        return s_ticket;
      case SignInOutcome::kSignedIn:
      case SignInOutcome::kFailed:
        return s_ticket;
    }
  }
}

void DocManUtil::DocManLogin(Util::TString& ticket) {
  bool error = false;
  ticket = GetAuthenticationTicket(true, error, false);
}

void DocManUtil::RequestTicketWithoutSignIn() {
  if (!s_ticket.IsEmpty()) return;
  s_ticket = kPlaceholderTicket;
  RefreshAuthenticationTicket();
}

void DocManUtil::RefreshAuthenticationTicket() {
  if (s_ticket.IsEmpty()) return;
  // Only a fresh ticket confirms the placeholder: every other outcome
  // forgets it.
  bool placeholder = s_ticket == kPlaceholderTicket;
  DocManUploader uploader(DocManUploader::kSendData);
  {
    DocManXmlBuilder builder(DocManXmlBuilder::kMemoryBody);
    builder.OpenMemory();
    builder.SetTicket(s_ticket);
    builder.CloseMemory();
    // The reply carries a ticket: no file is kept.
    SendToMainAddress(uploader, builder, DocManConstants::Get().ActionAuthenticate, true);
  }
  if (uploader.GetResult() != 0) {
    if (uploader.GetResult() != IC_ERR_STOPPED) {
      KX_MESSAGE(Util::Ops::kLevelError, Util::Ops::kEventDocMan)("Ticket refresh error.  See kxwin.log for details.");
    }
    if (placeholder) ClearSignInState();
    return;
  }
  DocManAuthenticationParser parser(uploader.GetResponseFile());
  HRESULT hr = parser.Parse();
  if (FAILED(hr)) {
    bool keep = hr == static_cast<HRESULT>(DocManParser::kServiceError) && parser.GetErrorCode() == kRefreshNotNeeded;
    if (!keep || placeholder) ClearSignInState();
    return;
  }
  if (parser.GetTicket().IsEmpty() || parser.GetUserID().IsEmpty()) {
    KX_MESSAGE(Util::Ops::kLevelError, Util::Ops::kEventDocMan)("The ticket refresh reply holds no ticket or no user id.");
    ClearSignInState();
    return;
  }
  if (placeholder) DocManStatusMgr::SetDocManSignedInState(true);
  s_ticket = parser.GetTicket();
  s_userId = parser.GetUserID();
  s_roles.clear();
}

void DocManUtil::LogOut() {
  if (s_ticket.IsEmpty()) return;
  {
    // The ticket names the session that the service is to end.
    DocManUploader uploader(DocManUploader::kSendData);
    DocManXmlBuilder builder(DocManXmlBuilder::kMemoryBody);
    builder.OpenMemory();
    builder.SetTicket(s_ticket);
    builder.CloseMemory();
    SendToMainAddress(uploader, builder, DocManConstants::Get().ActionSignOut, false);
  }
  ClearSignInState();
  SendStateChange(8, 7);
}

bool DocManUtil::IsSignInDeclined() {
  return s_signInDeclined;
}

const std::vector<Util::TString>& DocManUtil::GetUserRoles(bool refresh, bool& error) {
  error = false;
  if (!refresh && !s_roles.empty()) return s_roles;
  s_roles.clear();
  if (s_ticket.IsEmpty() || s_userId.IsEmpty()) return s_roles;
  DocManXmlBuilder builder(DocManXmlBuilder::kMemoryBody);
  builder.OpenMemory();
  builder.SetTicket(s_ticket);
  builder.SetAppToken(GetAppToken());
  builder.SetUserID(s_userId);
  builder.CloseMemory();
  Util::TString url = GetAppURL(false, false, nullptr);
  if (url.IsEmpty()) {
    error = true;
    return s_roles;
  }
  DocManUploader uploader(DocManUploader::kSendData);
  uploader.SetURL(url);
  uploader.SetUploadData(builder.GetRequestText());
  uploader.SetHeaders(DocManConstants::Get().ActionGetUserRole);
  RunAnimated(uploader);
  LONG result = uploader.GetResult();
  if (result == IC_ERR_STOPPED) return s_roles;
  if (result != 0) {
    // The roles stay unknown; a sign-in in progress still completes.
    KXWarnMsgO3(0, KX_SOURCE_CONTEXT(), kRolesFailedMessage, false);
    return s_roles;
  }
  DocManUserRolesParser parser(uploader.GetResponseFile());
  HRESULT hr = parser.Parse();
  if (SUCCEEDED(hr)) {
    s_roles = parser.GetRoles();
  } else {
    error = true;
    parser.HandleParserDetailedError(hr, hr, kRolesFailedMessage, true);
  }
  return s_roles;
}

bool DocManUtil::IsOnlineUserAdministrator() {
  bool error = false;
  const std::vector<Util::TString>& roles = GetUserRoles(true, error);
  if (error) return false;
  for (const Util::TString& role : roles) {
    if (role == "Administrator") return true;
  }
  return false;
}

void DocManUtil::ParseHeaderForTicketUrlParms(const Util::TString& responseHeadersFilename) {
  if (!KX_ASSERT(!responseHeadersFilename.IsEmpty(), "!responseHeadersFilename.IsEmpty()")) return;
  std::vector<Util::TString> lines;
  if (Util::FileSystem::ReadListFile(responseHeadersFilename, lines).Failed()) return;
  const Util::TString names[] = {DebugIniText("DocManTicketHttpHeader", "kxn.ticket"),
                                 DebugIniText("DocManAuthIDHttpHeader", "kxn.authid"),
                                 DebugIniText("DocManAgentIDHttpHeader", "kxn.agentid")};
  Util::TString* const values[] = {&s_ticketCookie, &s_authId, &s_agentId};
  std::vector<Util::TString> tokens;
  for (const Util::TString& line : lines) {
    if (Util::FindString(line.c_str(), "Set-Cookie:", 0, Util::kCaseSensitive) != 0) continue;
    line.Tokenize(" :=;", tokens);
    // The first of the three names in the line decides; its value is the
    // next token.
    bool decided = false;
    for (std::size_t i = 0; i < tokens.size() && !decided; ++i) {
      for (int n = 0; n < 3 && !decided; ++n) {
        if (names[n].IsEmpty() || tokens[i] != names[n]) continue;
        decided = true;
        if (i + 1 < tokens.size()) *values[n] = tokens[i + 1];
      }
    }
  }
}

bool DocManUtil::ParseHeaderForErrors(const Util::TString& responseHeadersFilename, int& code, Util::TString& text) {
  if (!KX_ASSERT(!responseHeadersFilename.IsEmpty(), "!responseHeadersFilename.IsEmpty()")) return false;
  code = 0;
  text.Empty();
  std::vector<Util::TString> lines;
  if (Util::FileSystem::ReadListFile(responseHeadersFilename, lines).Failed()) return false;
  bool codeSeen = false;
  Util::TString value;
  for (const Util::TString& line : lines) {
    if (HeaderValue(line, "VAULTRIX-ERRCODE:", value)) {
      code = std::atoi(value.c_str());
      codeSeen = true;
    } else if (HeaderValue(line, "VAULTRIX-ERRTEXT:", value)) {
      text = value;
    }
  }
  return codeSeen;
}

void DocManUtil::StartTicketRefreshTimer() {
  UINT_PTR id = SetTimer(GetKXFrameWind(), s_ticketTimerId, kTicketRefreshPeriodMs, &DocManUtil::OnTimer);
  if (id == 0) {
    KX_MESSAGE(Util::Ops::kLevelWarning, Util::Ops::kEventDocMan)("The ticket refresh timer could not be started.");
  }
  s_ticketTimerId = id;
}

void DocManUtil::OnTimer(HWND window, UINT /*message*/, UINT_PTR id, DWORD /*time*/) {
  if (window != GetKXFrameWind() || id != s_ticketTimerId || s_ticket.IsEmpty()) return;
  if (IsRequestLoggingOn()) {
    KX_MESSAGE(Util::Ops::kLevelInfo, Util::Ops::kEventDocMan)("Ticket timer event: asking server for refresh.");
  }
  RefreshAuthenticationTicket();
}

void DocManUtil::ClearSignInState() {
  s_ticket.Empty();
  s_userId.Empty();
  s_roles.clear();
  s_ticketCookie.Empty();
  s_authId.Empty();
  s_agentId.Empty();
  DocManStatusMgr::SetDocManSignedInState(false);
}

// Forgets the sign-in when the company file closes: the state, the refresh
// timer, the cached local storage root and the Work Offline choice, so that
// the next online action offers the sign-in form again.
class DocManUtilCloseHandler : public CNotify<CNotifyDataSystemClosed> {
 public:
  void OnNotify(const CNotifyDataSystemClosed*) override {
    DocManUtil::ClearSignInState();
    if (DocManUtil::s_ticketTimerId != 0) {
      KillTimer(GetKXFrameWind(), DocManUtil::s_ticketTimerId);
      DocManUtil::s_ticketTimerId = 0;
    }
    DocManUtil::ClearLocalStorageRootCache();
    DocManUtil::s_signInDeclined = false;
  }
};

// Listens from the module's loading to its unloading.
DocManUtilCloseHandler g_docManUtilCloseHandler;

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
