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
    double share = static_cast<double>(used) * 100.0 / static_cast<double>(limit);
    // A store can hold more than its limit; the meter ends at full.
    position = share >= 100.0 ? 100 : static_cast<int>(share);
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

// ---- Landing page and satisfaction survey ------------------------------

namespace {
// The host's program feature of the sign-up page.
constexpr std::int32_t kFeatureSignUpPage = 1043;
}  // namespace

// The checks before the page opens (the module disabled for testing, a
// sample company file, an accountant edition) come with the rest of the
// landing page and the survey.
void DocManUtil::ShowLandingPage() {
  if (!ApproveLaunchFeature(kFeatureSignUpPage, 0, true).ApproveAll()) return;
  CArguments args;
  args.Add("HideURL", "y");
  args.Add("showToolbar", "y");
  args.Add("browserSize", "fullClient");
  args.Add("center", "y");
  args.Add("modal", InModalState() ? "y" : "n");
  args.Add("windowTitle", "Sign Up For Korvex Attached Documents");
  args.Add("url", GetLandingPageURL().c_str());
  KX_MESSAGE(Util::Ops::kLevelInfo, Util::Ops::kEventDocMan)("DocManUtil::ShowLandingPage: Opening the landing page.");
  ExecuteCommand(CCommandAndArgs("kxw:browser", args));
}
