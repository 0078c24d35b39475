#include "online/docmanutil.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

#include "host/attacheddoclib.h"
#include "host/crt.h"
#include "host/editioncorelib.h"
#include "host/elementcorelib.h"
#include "host/featureslib.h"
#include "host/hostformslib.h"
#include "host/hostmainmodule.h"
#include "host/hosttoolslib.h"
#include "host/internetclientlib.h"
#include "host/winfind.h"
#include "host/winlibrary.h"
#include "maintenance/docmanreconcilehelper.h"
#include "online/docmanauthenticationparser.h"
#include "online/docmanconstants.h"
#include "online/docmanidentity.h"
#include "online/docmanloginui.h"
#include "online/docmansecrettext.h"
#include "online/docmanuploader.h"
#include "online/docmanuserrolesparser.h"
#include "online/docmanutilhandlers.h"
#include "online/docmanxmlbuilder.h"
#include "paperdeck/cnotifydocmanstatechange.h"
#include "paperdeck/contextaccountinfo.h"
#include "paperdeck/contextiteminfo.h"
#include "paperdeck/contextnameinfo.h"
#include "paperdeck/docmanstatusmgr.h"
#include "paperdeck/paperdeck.h"

// ---- Service addresses and debug switches ------------------------------

namespace {

constexpr const char* kDebugSection = "debugging";
constexpr DWORD kAddressSize = 1024;
constexpr DWORD kAppTokenSize = 64;
constexpr DWORD kSwitchSize = 2;

// The module's settings resource (resources/settings.txt): string table
// 1690 of the module's instance.
constexpr short kSettingsTable = 1690;
constexpr short kSettingServerAddress = 1;
constexpr short kSettingLandingPageHost = 2;
constexpr short kSettingAppToken = 3;
constexpr short kSettingCancelTable = 8;
constexpr short kSettingCancelAppToken = 9;
constexpr short kSettingAlternateCancelTable = 10;
constexpr short kSettingAlternateCancelAppToken = 11;

constexpr const char* kLandingPagePath = "/attacheddocs/KXAttachedDocsLanding.html?kxbrowser=y";

// The built-in values, read from the settings resource on first use.  A
// read that finds any of them missing (the module not started yet) is
// logged and tried again at the next use.
struct BuiltInSettings {
  Util::TString serverAddress;
  Util::TString landingPageHost;
  Util::TString appToken;
  Util::TString cancelTable;
  Util::TString cancelAppToken;
  Util::TString alternateCancelTable;
  Util::TString alternateCancelAppToken;
  bool loaded = false;
};

const BuiltInSettings& Settings() {
  static BuiltInSettings settings;
  if (!settings.loaded) {
    HINSTANCE instance = GetPaperdeckInstance();
    settings.serverAddress.LoadStringA(instance, kSettingsTable, kSettingServerAddress);
    settings.landingPageHost.LoadStringA(instance, kSettingsTable, kSettingLandingPageHost);
    settings.appToken.LoadStringA(instance, kSettingsTable, kSettingAppToken);
    settings.cancelTable.LoadStringA(instance, kSettingsTable, kSettingCancelTable);
    settings.cancelAppToken.LoadStringA(instance, kSettingsTable, kSettingCancelAppToken);
    settings.alternateCancelTable.LoadStringA(instance, kSettingsTable, kSettingAlternateCancelTable);
    settings.alternateCancelAppToken.LoadStringA(instance, kSettingsTable, kSettingAlternateCancelAppToken);
    settings.loaded = !settings.serverAddress.IsEmpty() && !settings.landingPageHost.IsEmpty() &&
                      !settings.appToken.IsEmpty() && !settings.cancelTable.IsEmpty() &&
                      !settings.cancelAppToken.IsEmpty() && !settings.alternateCancelTable.IsEmpty() &&
                      !settings.alternateCancelAppToken.IsEmpty();
    if (!settings.loaded) {
      KX_MESSAGE(Util::Ops::kLevelError, Util::Ops::kEventDocMan)
      ("DocMan- The module's built-in settings (string table %d) could not be read.", kSettingsTable);
    }
  }
  return settings;
}

// The value of `key` in `section` of the INI file `file`, or `defaultValue`
// when the file or key is absent; cut to `size` - 1 characters.
Util::TString ReadIniValue(const Util::TString& file, const char* section, const char* key,
                           const Util::TString& defaultValue, DWORD size) {
  std::vector<char> buffer(size, 0);
  Util::_UtilGetPrivateProfileString(section, key, defaultValue.c_str(), buffer.data(), size, file.c_str(), __FILE__,
                                     __LINE__);
  return Util::TString(buffer.data());
}

Util::TString ReadDebugValue(const char* key, const Util::TString& defaultValue, DWORD size = kAddressSize) {
  return ReadIniValue(GetKXDebugIniFileName(), kDebugSection, key, defaultValue, size);
}

// A switch of the debug INI's section "debugging": on when its value starts
// with Y or y.
bool ReadDebugSwitch(const char* key, const char* defaultValue, DWORD size = kSwitchSize) {
  Util::TString value = ReadDebugValue(key, defaultValue, size);
  return value.GetAt(0) == 'Y' || value.GetAt(0) == 'y';
}

// The company store's id through the association, which may first
// associate the company file (and shows its own failure messages).
HRESULT ReadStoreId(Util::TString& dbid) {
  return DocManIdentity::GetDocManAssociatedDBID(dbid, true, true);
}

// One shape for the table and file addresses: the default is the server
// address + `kind` + store id + `suffix` when the store id can be read,
// otherwise empty; `overrideKey` replaces it.  0 for an address that differs
// from the default, otherwise the store-id call's result.
HRESULT ComposeStoreAddress(const char* overrideKey, const char* kind, const char* suffix, Util::TString& url) {
  Util::TString defaultUrl;
  Util::TString dbid;
  HRESULT result = ReadStoreId(dbid);
  if (SUCCEEDED(result)) defaultUrl = DocManUtil::GetServerURLPrefix() + kind + dbid + suffix;
  url = ReadDebugValue(overrideKey, defaultUrl);
  return url == defaultUrl ? result : S_OK;
}

// Appends `part` to `url` after "&" when the address already has a query,
// else after "?".
void AppendQueryPart(Util::TString& url, const Util::TString& part) {
  url += Util::FindString(url.c_str(), "?", 0, Util::kCaseSensitive) >= 0 ? "&" : "?";
  url += part;
}

bool g_silentMode = false;

}  // namespace

Util::TString DocManUtil::GetServerURLPrefix() {
  return ReadDebugValue("DocManServerURLPrefix", Settings().serverAddress);
}

Util::TString DocManUtil::GetMainURL() {
  return ReadDebugValue("DocManMainURL", GetServerURLPrefix() + "/db/main");
}

HRESULT DocManUtil::GetTableURL(Util::TString& url) {
  return ComposeStoreAddress("DocManTableURL", "/db/", "/(_dbid_documents)", url);
}

HRESULT DocManUtil::GetInvitationsTableURL(Util::TString& url) {
  return ComposeStoreAddress("DocManTableURL", "/db/", "/(_dbid_invitations)", url);
}

HRESULT DocManUtil::GetFileURL(Util::TString& url) {
  return ComposeStoreAddress("DocManFileURL", "/file/", "/(_dbid_documents)", url);
}

Util::TString DocManUtil::GetAppURL(bool withCookies, bool withTimestamp, const char* extra) {
  Util::TString url;
  Util::TString dbid;
  if (SUCCEEDED(ReadStoreId(dbid))) {
    url = GetServerURLPrefix() + "/db/" + dbid;
    if (withCookies && !s_ticketCookie.IsEmpty() && !s_authId.IsEmpty() && !s_agentId.IsEmpty()) {
      url += "?iamticket=" + s_ticketCookie + "&authid=" + s_authId + "&agentid=" + s_agentId;
    }
    if (extra != nullptr) AppendQueryPart(url, extra);
    if (withTimestamp) {
      // The C run time's 32-bit time of the host.
      Util::TString stamp;
      stamp.Format("timestamp=%ld", static_cast<long>(static_cast<std::int32_t>(std::time(nullptr))));
      AppendQueryPart(url, stamp);
    }
  }
  return ReadDebugValue("DocManAppURL", url);
}

bool DocManUtil::IsStoreId(const Util::TString& dbid) {
  if (dbid.IsEmpty()) return false;
  for (const char* c = dbid.c_str(); *c; ++c) {
    bool letter = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z');
    if (!letter && !(*c >= '0' && *c <= '9')) return false;
  }
  return true;
}

Util::TString DocManUtil::GetLandingPageURL() {
  return ReadDebugValue("DocManLandingPageURL", Settings().landingPageHost + kLandingPagePath);
}

Util::TString DocManUtil::GetAppToken() {
  return ReadDebugValue("DocManAppToken", Settings().appToken, kAppTokenSize);
}

bool DocManUtil::IsLocalStorageEnabled() {
  static const bool on = ReadDebugSwitch("DocManLocalStorageEnabled", "Y");
  return on;
}

bool DocManUtil::IsRequestLoggingOn() {
  static const bool on = ReadDebugSwitch("TurnOnDocManRequestLogging", "N");
  return on;
}

bool DocManUtil::UseMultipartAddRecordRequest() {
  static const bool on = ReadDebugSwitch("UseDocManMultipartAddRecordRequest", "Y");
  return on;
}

bool DocManUtil::UseAccountUsageInfo() {
  return ReadDebugSwitch("UseDocManAccountUsageInfo", "N");
}

bool DocManUtil::IsForceRemoveAttachmentsOn() {
  return ReadDebugSwitch("DocManForceRemoveAttachments", "N", kAddressSize);
}

bool DocManUtil::UseRTBDocManCancelRequest() {
  return ReadDebugSwitch("UseRTBDocManCancelRequest", "N");
}

Util::TString DocManUtil::GetCancelRequestTableId() {
  return UseRTBDocManCancelRequest() ? Settings().alternateCancelTable : Settings().cancelTable;
}

Util::TString DocManUtil::GetCancelRequestAppToken() {
  return UseRTBDocManCancelRequest() ? Settings().alternateCancelAppToken : Settings().cancelAppToken;
}

void DocManUtil::SetSilentMode() {
  g_silentMode = true;
}

void DocManUtil::ClearSilentMode() {
  g_silentMode = false;
}

bool DocManUtil::IsSilentMode() {
  return g_silentMode;
}

bool DocManUtil::IsDisabledForTesting() {
  char value[2] = {0, 0};
  Util::TString file = GetKXDataIniFileName();
  Util::_UtilGetPrivateProfileString("BETA", "DocManDisabledForTesting", "N", value, sizeof value, file.c_str(),
                                     __FILE__, __LINE__);
  return value[0] == 'Y' || value[0] == 'y';
}

bool DocManUtil::IsSurveyAllowed() {
  Util::TString file = GetKXDataIniFileName();
  if (file.IsEmpty()) return false;
  return ReadIniValue(file, "MISC", "DOCMANSURVEYDONTSHOW", "", 256).IsEmpty();
}

bool DocManUtil::IsSurveyTestUser() {
  Util::TString file = GetKXDataIniFileName();
  if (file.IsEmpty()) return false;
  return ReadIniValue(file, "MISC", "DOCMANNPSUSERTB", "", 10).GetAt(0) == '1';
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
// the cookies.  The password's copies are wiped once the body is sent, and
// the form's own copy as soon as the reply shows that the form will not be
// shown again (kAskAgain keeps it, for the entries kept).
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
    login.ForgetPassword();
    WarnTransportFailure(uploader.GetResult());
    return SignInOutcome::kFailed;
  }
  DocManAuthenticationParser parser(uploader.GetResponseFile());
  HRESULT hr = parser.Parse();
  if (hr == static_cast<HRESULT>(DocManParser::kServiceError) && IsSignInRefused(parser.GetErrorCode())) {
    return SignInOutcome::kAskAgain;
  }
  login.ForgetPassword();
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
  if (IsDisabledForTesting()) {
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
    KX_MESSAGE(Util::Ops::kLevelError, Util::Ops::kEventDocMan)
    ("The ticket refresh reply holds no ticket or no user id.");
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

void DocManUtilCloseHandler::OnNotify(const CNotifyDataSystemClosed*) {
  DocManUtil::ClearSignInState();
  if (DocManUtil::s_ticketTimerId != 0) {
    KillTimer(GetKXFrameWind(), DocManUtil::s_ticketTimerId);
    DocManUtil::s_ticketTimerId = 0;
  }
  DocManUtil::ClearLocalStorageRootCache();
  DocManUtil::s_signInDeclined = false;
}

// ---- Local storage paths, files and dates ------------------------------

namespace {

constexpr char kSeparator = '/';
constexpr const char* kAttachFolder = "Attach";
constexpr const char* kDeletedFolder = "Deleted";

Util::TString g_localStorageRoot;
bool g_localStorageRootKnown = false;

// The root for the company file at `dataFile`: its folder + "Attach" + the
// file name without its extension, each followed by the separator; empty
// when the path cannot be split.
Util::TString LocalStorageRootFor(const Util::TString& dataFile) {
  char drive[_MAX_DRIVE] = {0};
  char folder[_MAX_DIR] = {0};
  char name[_MAX_FNAME] = {0};
  char extension[_MAX_EXT] = {0};
  if (dataFile.IsEmpty() || _splitpath_s(dataFile.c_str(), drive, sizeof drive, folder, sizeof folder, name,
                                         sizeof name, extension, sizeof extension) != 0) {
    KX_MESSAGE(Util::Ops::kLevelWarning, Util::Ops::kEventDocMan)
    ("DocMan- The local storage root of the company file \"%s\" cannot be made.", dataFile.c_str());
    return Util::TString();
  }
  Util::TString root(drive);
  root += folder;
  root += kAttachFolder;
  root += kSeparator;
  root += name;
  root += kSeparator;
  return root;
}

Util::TString WithSeparator(const Util::TString& folder) {
  Util::TString path(folder);
  if (path.IsEmpty() || path.GetAt(path.GetLength() - 1) != kSeparator) path += kSeparator;
  return path;
}

// The position of the last `c` in `text`, or -1.
int LastIndexOf(const Util::TString& text, char c) {
  for (int i = text.GetLength() - 1; i >= 0; --i) {
    if (text.GetAt(i) == c) return i;
  }
  return -1;
}

bool IsDotEntry(const char* name) {
  return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

// The sub-folders of the root that hold documents: each holds files of its
// own (the company's, the Inbox's) or one folder per attached-to object.
constexpr const char* kDocumentFolders[] = {"Company/", "Inbox/", "Txn/", "List/Item/", "List/Name/", "List/Account/"};

// The files directly in `folder` and directly in each of its sub-folders.
unsigned CountFilesInFolderAndObjectFolders(const Util::TString& folder) {
  unsigned count = DocManUtil::CountFilesInFolder(folder);
  Util::TString pattern = folder + "*";
  WIN32_FIND_DATAA entry{};
  HANDLE find = FindFirstFileA(pattern.c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return count;
  do {
    if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && !IsDotEntry(entry.cFileName)) {
      count += DocManUtil::CountFilesInFolder(folder + entry.cFileName);
    }
  } while (FindNextFileA(find, &entry));
  FindClose(find);
  return count;
}

}  // namespace

Util::TString& DocManUtil::GetLocalStorageRoot() {
  if (!g_localStorageRootKnown) {
    Util::TString dataFile = GetDataFilename();
    if (dataFile.IsEmpty()) {
      // No company file: nothing to remember, so the next call looks again.
      g_localStorageRoot.Empty();
      return g_localStorageRoot;
    }
    g_localStorageRoot = LocalStorageRootFor(dataFile);
    g_localStorageRootKnown = true;
  }
  return g_localStorageRoot;
}

void DocManUtil::ClearLocalStorageRootCache() {
  g_localStorageRoot.Empty();
  g_localStorageRootKnown = false;
}

Util::TString DocManUtil::GetInboxPath() {
  Util::TString path = GetLocalStorageRoot();
  path += kSeparator;
  path += "Inbox";
  path += kSeparator;
  return path;
}

Util::TString DocManUtil::GetDeletedAttachmentsRoot() {
  // The root is <folder>Attach/<name>/: the component before the company's
  // name is the one the root added, whatever the folder or the name is
  // called.
  Util::TString root = GetLocalStorageRoot();
  if (root.IsEmpty()) return root;
  Util::TString withoutName = root.Left(root.GetLength() - 1);
  withoutName = withoutName.Left(LastIndexOf(withoutName, kSeparator) + 1);
  Util::TString attach(kAttachFolder);
  attach += kSeparator;
  if (withoutName.GetLength() < attach.GetLength() || withoutName.Right(attach.GetLength()) != attach) {
    KX_ASSERT(false, "The local storage root %s has no Attach folder.", root.c_str());
    return Util::TString();
  }
  Util::TString deleted = withoutName.Left(withoutName.GetLength() - attach.GetLength());
  deleted += kDeletedFolder;
  deleted += root.Mid(withoutName.GetLength() - 1);
  return deleted;
}

namespace {

// The number the last unique name of a path was given, so that the next
// name for the same path starts its search there: storing many files of one
// name into one folder then tests a few names per file.
struct UniqueNameHint {
  Util::TString base;  // the path the number was found for
  std::int32_t number = 0;
};
UniqueNameHint g_uniqueNameHint;

}  // namespace

void DocManUtil::MakeUniqueFileName(Util::TString& path) {
  if (!PathFileExistsA(path.c_str())) return;
  int dot = LastIndexOf(path, '.');
  int separator = LastIndexOf(path, kSeparator);
  Util::TString stem = path;
  Util::TString extension;
  if (dot > separator) {
    stem = path.Left(dot);
    extension = path.Mid(dot);
  }
  auto numbered = [&](std::int32_t counter) {
    Util::TString name;
    name.Format("%s-%ld%s", stem.c_str(), static_cast<long>(counter), extension.c_str());
    return name;
  };
  auto exists = [&](std::int32_t counter) { return PathFileExistsA(numbered(counter).c_str()) != FALSE; };
  // Numbers are taken from 1 upwards, so the first free one is found by
  // doubling from the last number known to be taken until a free one shows,
  // then halving between the two: log n tests, not n, for n names.  The
  // last number given for this path counts as known to be taken while its
  // file exists.  Where a number in the middle of the taken ones is free
  // again, a free number above it may be given, never a taken one.
  std::int32_t taken = 0;
  if (g_uniqueNameHint.number > 0 && g_uniqueNameHint.base == path && exists(g_uniqueNameHint.number))
    taken = g_uniqueNameHint.number;
  std::int32_t step = 1;
  std::int32_t free = taken + step;
  while (exists(free)) {
    taken = free;
    if (step > 0x1FFFFFFF || taken > 0x7FFFFFFF - 2 * step) {
      // Past any folder's size: count on from here.
      while (exists(++free)) {
      }
      taken = free - 1;
      break;
    }
    step *= 2;
    free = taken + step;
  }
  while (free - taken > 1) {
    std::int32_t middle = taken + (free - taken) / 2;
    if (exists(middle)) {
      taken = middle;
    } else {
      free = middle;
    }
  }
  g_uniqueNameHint.base = path;
  g_uniqueNameHint.number = free;
  path = numbered(free);
}

unsigned DocManUtil::CountFilesInFolder(const Util::TString& folder) {
  Util::TString pattern = WithSeparator(folder) + "*";
  WIN32_FIND_DATAA entry{};
  HANDLE find = FindFirstFileA(pattern.c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return 0;
  unsigned count = 0;
  do {
    if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) ++count;
  } while (FindNextFileA(find, &entry));
  FindClose(find);
  return count;
}

unsigned DocManUtil::CountLocalAttachmentFiles() {
  const Util::TString& root = GetLocalStorageRoot();
  if (root.IsEmpty()) return 0;
  unsigned count = 0;
  for (const char* folder : kDocumentFolders) count += CountFilesInFolderAndObjectFolders(root + folder);
  return count;
}

unsigned DocManUtil::CountAttachedDocRecords() {
  DQEWrapper query;
  query.SetSelect(AttachedDocField::kIsLocal);
  query.SetStatement(AttachedDocField::kIsLocal, DQE::kOpEqual, 1u);
  Util::Status status = query.DoQuery();
  if (status.Failed()) {
    KX_MESSAGE(Util::Ops::kLevelWarning, Util::Ops::kEventDocMan)
    ("DocMan- The attached documents could not be counted (status %d).", static_cast<int>(status.GetCode()));
    return 0;
  }
  unsigned count = 0;
  for (DQE::IDBResultSetRow* row = query.First(); row != nullptr; row = query.Next()) ++count;
  return count;
}

namespace {

// UpdateHelperLib's export: no arguments; a negative result is a failure.
typedef HRESULT (*PerformUpdateProc)();

void LogInfo(const char* text) {
  KX_MESSAGE(Util::Ops::kLevelInfo, Util::Ops::kEventDocMan)("%s", text);
}

}  // namespace

HMODULE DocManUtil::LoadHostLibrary(const char* fileName) {
  char program[4096] = {0};
  DWORD length = GetModuleFileNameA(nullptr, program, sizeof program);
  Util::TString path(program);
  int separator = LastIndexOf(path, kSeparator);
  if (length == 0 || length >= sizeof program || separator < 0) {
    KX_MESSAGE(Util::Ops::kLevelWarning, Util::Ops::kEventDocMan)
    ("DocMan- The host's program folder is not known (error %u); %s is not loaded.",
     static_cast<unsigned>(GetLastError()), fileName);
    return nullptr;
  }
  path = path.Left(separator + 1) + fileName;
  HMODULE library = LoadLibraryA(path.c_str());
  if (library == nullptr) {
    KX_MESSAGE(Util::Ops::kLevelWarning, Util::Ops::kEventDocMan)
    ("DocMan- %s could not be loaded (error %u).", path.c_str(), static_cast<unsigned>(GetLastError()));
  }
  return library;
}

void DocManUtil::PerformUpdateForAttachedDocs() {
  Util::TString root = GetLocalStorageRoot();
  KX_MESSAGE(Util::Ops::kLevelInfo, Util::Ops::kEventDocMan)("DocMan- PerformUpdateForAttachedDocs %s", root.c_str());

  Util::TString companyFolder = root.IsEmpty() ? root : root.Left(root.GetLength() - 1);
  if (companyFolder.IsEmpty() || !GFileExists(companyFolder.c_str())) {
    KXInfoMsgO(0, KX_SOURCE_CONTEXT(), static_cast<short>(188), false);
    LogInfo("DocMan- Company specific folder not present within Attach Directory");
    return;
  }

  if (CountAttachedDocRecords() > CountLocalAttachmentFiles()) {
    LogInfo("DocMan:: Folder contains lesser number of files than the Doc Center");
    if (MessageContextContainer::YesNoMsgOHTML(KX_SOURCE_CONTEXT(), GetKXWinInstance(), 4900, 336, 337, false) == 0) {
      return;
    }
  }

  LogInfo("DocMan:: Update process started");
  HMODULE library = LoadHostLibrary(kUpdateHelperLibrary);
  PerformUpdateProc performUpdate = nullptr;
  if (library != nullptr) {
    // An export is found as a generic FARPROC; it is called as what it is.
    FARPROC proc = GetProcAddress(library, "PerformUpdateForAttachedDocs");
    performUpdate = reinterpret_cast<PerformUpdateProc>(reinterpret_cast<void (*)()>(proc));
  }
  if (library != nullptr && performUpdate == nullptr) {
    KX_MESSAGE(Util::Ops::kLevelWarning, Util::Ops::kEventDocMan)
    ("DocMan- %s has no PerformUpdateForAttachedDocs (error %u).", kUpdateHelperLibrary,
     static_cast<unsigned>(GetLastError()));
  }
  if (performUpdate != nullptr) {
    LogInfo("DocMan- Calling PerformUpdate function");
    HRESULT result = performUpdate();
    if (SUCCEEDED(result)) {
      LogInfo("DocMan- PerformUpdate succeeded");
      LogInfo("DocMan- Calling reconcile operation");
      DocManReconcileHelper reconciler;
      reconciler.silent = true;
      reconciler.Reconcile();
      KXInfoMsgO(0, KX_SOURCE_CONTEXT(), static_cast<short>(187), false);
    } else {
      KX_MESSAGE(Util::Ops::kLevelWarning, Util::Ops::kEventDocMan)
      ("DocMan- PerformUpdate failed with 0x%08X.", static_cast<unsigned>(result));
    }
  }
  if (library != nullptr) FreeLibrary(library);
  LogInfo("DocMan- Attach Folder entries updated!");
}

void DocManUtilEdListChangedHandler::OnNotify(const CNotifyDataEdListElement* notification) {
  if (notification != nullptr && notification->GetEventCode() == CNotifyDataEdListElement::kMerged) {
    DocManUtil::OnEdListElementChanged(notification);
  }
}

namespace {

// The info of a list element of `Element`'s kind, or null when the element
// is of another kind.
template <class Info, class Element>
std::unique_ptr<ContextEdListInfo> InfoOf(const CAbstractEdListElement* element) {
  const Element* typed = dynamic_cast<const Element*>(element);
  return typed ? std::make_unique<Info>(*typed) : nullptr;
}

}  // namespace

void DocManUtil::OnEdListElementChanged(const CNotifyDataEdListElement* data) {
  if (data == nullptr || !IsLocalStorageEnabled()) return;
  if (data->GetElement() == nullptr || data->GetSurvivingElement() == nullptr) return;
  std::unique_ptr<ContextEdListInfo> merged, survivor;
  switch (data->GetListType()) {
    case 1:
      merged = InfoOf<ContextAccountInfo, CAccnt>(data->GetElement());
      survivor = InfoOf<ContextAccountInfo, CAccnt>(data->GetSurvivingElement());
      break;
    case 2:
      merged = InfoOf<ContextNameInfo, CName>(data->GetElement());
      survivor = InfoOf<ContextNameInfo, CName>(data->GetSurvivingElement());
      break;
    case 3:
      merged = InfoOf<ContextItemInfo, CItem>(data->GetElement());
      survivor = InfoOf<ContextItemInfo, CItem>(data->GetSurvivingElement());
      break;
    default:
      return;
  }
  if (merged == nullptr || survivor == nullptr) {
    KX_ASSERT(false, "A merge notification of list %d carries elements of another list.",
              static_cast<int>(data->GetListType()));
    return;
  }
  merged->MoveLocalAttachmentsForMergedObject(*survivor);
}

void DocManUtil::LoadIntoXML(BSTR text, IXMLDOMDocument* document) {
  if (text == nullptr) return;
  if (document == nullptr) {
    KX_ASSERT(false, "LoadIntoXML needs a document.");
    return;
  }
  VARIANT_BOOL loaded = VARIANT_FALSE;
  HRESULT hr = document->loadXML(text, &loaded);
  if (SUCCEEDED(hr) && loaded != VARIANT_FALSE) return;
  // The text may hold credentials (a password, a ticket, the application
  // token), so only where and why it failed is logged, never the text.
  CComPtr<IXMLDOMParseError> error;
  LONG line = 0;
  LONG position = 0;
  Util::TString reason;
  if (SUCCEEDED(document->get_parseError(&error)) && error) {
    error->get_line(&line);
    error->get_linepos(&position);
    CComBSTR why;
    if (SUCCEEDED(error->get_reason(&why))) reason.AssignBSTR(why);
  }
  KX_MESSAGE(Util::Ops::kLevelError, Util::Ops::kEventDocMan)
  ("XSD parsing error in %d line, pos %d with reason %s\n", static_cast<int>(line), static_cast<int>(position),
   reason.c_str());
}

bool DocManUtil::IsAccountantEdition() {
  return EditionCore::IsAccountantEdition();
}

DateType32 DocManUtil::DateFromEpochMilliseconds(const char* milliseconds, std::uint32_t* seconds) {
  if (milliseconds == nullptr || *milliseconds == 0) return DateType32::TheNullDate();
  std::uint32_t whole = 0;
  bool converted = false;
  // The store writes plain digits.  Up to 18 of them the decimal type holds
  // the value exactly, and dividing it by 1000 and cutting toward zero is the
  // integer division, so those are read at once; any other text goes through
  // the decimal type.
  std::int64_t plain = 0;
  int digits = 0;
  while (digits < 18 && milliseconds[digits] >= '0' && milliseconds[digits] <= '9') {
    plain = plain * 10 + (milliseconds[digits++] - '0');
  }
  if (milliseconds[digits] == 0) {
    std::int64_t quotient = plain / 1000;
    converted = quotient <= UINT32_MAX;
    if (converted) whole = static_cast<std::uint32_t>(quotient);
  } else {
    KXDecimal64 value = KXDecimal64(milliseconds) / KXDecimal64(1000);
    converted = value.ToUInt32(whole);
  }
  if (seconds != nullptr) *seconds = whole;
  DateType32 date;
  if (!converted || !date.Set(whole, 1)) return DateType32::TheNullDate();
  return date;
}

// ---- Storage usage and shared messages ---------------------------------

#include "host/featureslib.h"
#include "host/hostformslib.h"
#include "host/hostmainmodule.h"
#include "host/internetclientlib.h"
#include "online/docmanconstants.h"
#include "online/docmanfileattachmentusageparser.h"
#include "online/docmanuploader.h"
#include "online/docmanxmlbuilder.h"
#include "paperdeck/paperdeck.h"

namespace {

// Host messages of table 2003, and the module's text table of the usage.
constexpr short kMsgNotSignedIn = 2213;
constexpr short kMsgUsageFailed = 2228;
constexpr short kMsgAdminPermission = 2252;
constexpr short kHostMessageTable = 2003;
constexpr short kUsageStringTable = 113;
constexpr short kUsageOfEntry = 118;  // "%1 of %2"
// The object shown beside usage text object 117, hidden with it.
constexpr short kUsageTextObjectWithCompanion = 117;
constexpr short kUsageCompanionObject = 145;
// The one-time message that ShowBeforeAfterMessage marks.
constexpr std::int32_t kBeforeAfterMessage = 2375;
constexpr int kAnimationOnlineRequest = 3;
constexpr UINT kByteSizeTextLength = 64;

}  // namespace

bool DocManUtil::GetFileAttachmentUsage(std::int64_t& used, std::int64_t& limit) {
  bool error = false;
  Util::TString ticket = GetAuthenticationTicket(true, error, false);
  if (error) return false;
  if (ticket.IsEmpty()) {
    if (!IsServerMode()) KXWarnMsgO3(0, KX_SOURCE_CONTEXT(), kMsgNotSignedIn, false);
    return false;
  }

  DocManXmlBuilder builder(DocManXmlBuilder::kMemoryBody);
  builder.OpenMemory();
  builder.SetTicket(ticket);
  builder.SetAppToken(GetAppToken());
  builder.CloseMemory();

  Util::TString url = GetAppURL(false, false, nullptr);
  if (url.IsEmpty()) {
    KX_MESSAGE(Util::Ops::kLevelError, Util::Ops::kEventDocMan)
    ("Error while associating to the Attached Documents application.  See kxwin.log for details.");
    return false;
  }

  DocManUploader uploader(DocManUploader::kSendData);
  uploader.SetURL(url);
  uploader.SetUploadData(builder.GetRequestText());
  uploader.SetHeaders(DocManConstants::Get().ActionGetFileAttachmentUsage);
  CSessionAnim animation(kAnimationOnlineRequest);
  animation.DoAnimation(CBFunctor0([&uploader] { uploader.TransportCallback(); }));
  if (uploader.GetResult() != 0) {
    if (uploader.GetResult() != IC_ERR_STOPPED) {
      KX_MESSAGE(Util::Ops::kLevelError, Util::Ops::kEventDocMan)
      ("Error while fetching file attachment usage info.  See kxwin.log for details.");
    }
    return false;
  }

  DocManFileAttachmentUsageParser parser(uploader.GetResponseFile());
  HRESULT parsed = parser.Parse();
  if (parsed < 0) {
    parser.HandleParserDetailedError(parsed, parsed, kMsgUsageFailed, false);
    return false;
  }
  if (UseAccountUsageInfo()) {
    used = parser.GetAccountUsage();
    limit = parser.GetAccountLimit();
  } else {
    used = parser.GetApplicationUsage();
    limit = parser.GetApplicationLimit();
  }
  return true;
}

void DocManUtil::ShowStorageUsage(FormMgrTag* form, short labelId, short meterId, short textId) {
  std::int64_t used = 0;
  std::int64_t limit = 0;
  if (!GetFileAttachmentUsage(used, limit)) {
    FormMgrHideObj(form, labelId);
    FormMgrHideObj(form, meterId);
    FormMgrHideObj(form, textId);
    if (textId == kUsageTextObjectWithCompanion) FormMgrHideObj(form, kUsageCompanionObject);
    return;
  }
  Util::TString text;
  int meterPosition = 0;
  if (!FormatStorageUsage(used, limit, text, meterPosition)) return;

  FormMgrShowObj(form, labelId);
  FormMgrShowObj(form, textId);
  if (meterPosition >= 0) {
    FormMgrShowObj(form, meterId);
    FOCallObjProc(FormMgrGetObjHandle(form, meterId), kFOMsgSetMeterPos, meterPosition, nullptr);
  }
  FormMgrSetObjTitle(form, textId, text.c_str());
}

bool DocManUtil::FormatStorageUsage(std::int64_t used, std::int64_t limit, Util::TString& text, int& meterPosition) {
  char usedText[kByteSizeTextLength];
  if (StrFormatByteSize64A(used, usedText, kByteSizeTextLength) == nullptr) return false;
  Util::TString limitText;
  int position = 0;
  if (limit == -1) {
    limitText = "unlimited";
  } else if (limit == 0) {
    limitText = "0 MB";
    position = -1;
  } else {
    char formatted[kByteSizeTextLength];
    if (StrFormatByteSize64A(limit, formatted, kByteSizeTextLength) == nullptr) return false;
    limitText = formatted;
    // In floating point, which holds any product of two 64-bit counts; the
    // share is then kept to the meter's range before it becomes an int: a
    // store can hold more than its limit (the meter ends at full), and a
    // negative figure shows an empty meter.
    double share = static_cast<double>(used) * 100.0 / static_cast<double>(limit);
    position = share >= 100.0 ? 100 : share > 0.0 ? static_cast<int>(share) : 0;
  }
  Util::TString format(GetPaperdeckInstance(), kUsageStringTable, kUsageOfEntry);
  text.FormatPositional(format, usedText, limitText);
  meterPosition = position;
  return true;
}

void DocManUtil::DisplayAdminPermissionWarning(short messageId) {
  Util::TString format(GetKXWinInstance(), kHostMessageTable, kMsgAdminPermission);
  Util::TString what(GetKXWinInstance(), kHostMessageTable, messageId);
  Util::TString text;
  text.FormatPositional(format, what);
  KXWarnMsgO3(0, KX_SOURCE_CONTEXT(), text.c_str(), false);
}

void DocManUtil::ShowBeforeAfterMessage() {
  if (!OneTimeMessageAsked(kBeforeAfterMessage, nullptr)) SetOneTimeMessageAsked(kBeforeAfterMessage);
}
