// DocManUtil's pages of the maker's web services in the host's browser: the
// sign-up landing page and the satisfaction survey, with the survey
// service's eligibility request.
#include <ctime>

#include "host/appcorelib.h"
#include "host/featureslib.h"
#include "host/hostformslib.h"
#include "host/hostmainmodule.h"
#include "host/hosttoolslib.h"
#include "host/hostuilib.h"
#include "host/msxml.h"
#include "host/oleauto.h"
#include "host/prefslib.h"
#include "online/docmanidentity.h"
#include "online/docmanloginui.h"
#include "online/docmanutil.h"
#include "paperdeck/paperdeck.h"

namespace {

constexpr const char* kBrowserCommand = "kxw:browser";

// The host's program feature of the sign-up page.
constexpr std::int32_t kFeatureSignUpPage = 1043;
constexpr short kMsgDisabledForTesting = 2277;
constexpr short kMsgSampleFile = 2263;
constexpr short kAccountantTable = 5100;
constexpr short kAccountantHeading = 145;
constexpr short kAccountantText = 146;

// The survey services' settings: entries of the module's settings table.
constexpr short kSettingsTable = 1690;
// The service address is made of the host entry, "/s/" and the application id entry. Entries 4 and
// 5 belong together, as do 6 and 7, so a host must not be combined with the other pair's id.
constexpr short kSettingSurveyHost = 4;
constexpr short kSettingSurveyAppId = 5;
constexpr short kSettingAlternateSurveyHost = 6;
constexpr short kSettingAlternateSurveyAppId = 7;
// Counts the terminating null, so an override read from the debug INI can hold at most 1023
// characters.
constexpr DWORD kAddressSize = 1024;

constexpr const char* kServiceName = "KXAttachedDocs";
constexpr const char* kProductName = "Korvex Attached Documents";
// This path and the response path are appended to the service address, the survey page's path to
// the page base. Each starts with a slash, so neither base should end with one.
constexpr const char* kEligiblePath = "/REST/NPS/Eligible";
constexpr const char* kSurveyPagePath = "/gl/NPSSurvey.htm";
constexpr const char* kSurveyResponsePath = "/REST/NPS/SurveyResponse";
constexpr const char* kEligible = "ELIGIBLE";

// The eligibility request: an answer is awaited this long at most, so the
// UI thread, which waits for it, is never held for long.  In milliseconds:
// the name lookup, the connection, sending and receiving.
constexpr LONG kSurveyResolveMs = 5000;
constexpr LONG kSurveyConnectMs = 5000;
constexpr LONG kSurveySendMs = 10000;
constexpr LONG kSurveyReceiveMs = 10000;

Util::TString Setting(short id) {
  Util::TString value;
  value.LoadStringA(GetPaperdeckInstance(), kSettingsTable, id);
  return value;
}

// Passing the default into the read makes an absent key yield the default itself. Nothing is
// cached here, so each call reads the INI file again.
Util::TString DebugValue(const char* key, const Util::TString& defaultValue) {
  char value[kAddressSize] = {};
  Util::TString file = GetKXDebugIniFileName();
  Util::_UtilGetPrivateProfileString("debugging", key, defaultValue.c_str(), value, sizeof value, file.c_str(),
                                     __FILE__, __LINE__);
  return Util::TString(value);
}

// `name`=`value` appended to a page address, the value percent-encoded so
// that it stays one value whatever it holds.
void AppendParameter(Util::TString& url, const char* separator, const char* name, const Util::TString& value) {
  // Only the value is encoded. The separator and the name go in as they stand, so callers must
  // pass text that is already valid in an address.
  url += separator;
  url += name;
  url += "=";
  url += Util::EncodeURIComponent(value, 0);
}

}  // namespace

// The checks run in order and the first that refuses ends the call, so at most one message
// appears. The feature check comes before the edition check: an accountant edition that is refused
// the feature sees no message here.
void DocManUtil::ShowLandingPage() {
  if (IsDisabledForTesting()) {
    KXWarnMsgO3(0, KX_SOURCE_CONTEXT(), kMsgDisabledForTesting, false);
    return;
  }
  if (GetCurrentFileIsSample(PrefGetPrefHandle())) {
    KXWarnMsgO3(0, KX_SOURCE_CONTEXT(), kMsgSampleFile, false);
    return;
  }
  if (!ApproveLaunchFeature(kFeatureSignUpPage, 0, true).ApproveAll()) return;
  if (IsAccountantEdition()) {
    MessageContextContainer::InfoMsgOHTML(KX_SOURCE_CONTEXT(), GetKXWinInstance(), kAccountantTable, kAccountantHeading,
                                          kAccountantText, false);
    return;
  }
  CArguments args;
  args.Add("HideURL", "y");
  args.Add("showToolbar", "y");
  args.Add("browserSize", "fullClient");
  args.Add("center", "y");
  // The page opens modal only when the host is already in a modal state.
  args.Add("modal", InModalState() ? "y" : "n");
  args.Add("windowTitle", "Sign Up For Korvex Attached Documents");
  args.Add("url", GetLandingPageURL().c_str());
  KX_MESSAGE(Util::Ops::kLevelInfo, Util::Ops::kEventDocMan)("DocManUtil::ShowLandingPage: Opening the landing page.");
  ExecuteCommand(CCommandAndArgs(kBrowserCommand, args));
}

void DocManUtil::GetSurveyService(Util::TString& address, Util::TString& pageBase) {
  const bool alternate = IsSurveyTestUser();
  Util::TString builtIn = Setting(alternate ? kSettingAlternateSurveyHost : kSettingSurveyHost) + "/s/" +
                          Setting(alternate ? kSettingAlternateSurveyAppId : kSettingSurveyAppId);
  address = DebugValue(alternate ? "DocManAlternateSurveyServiceURL" : "DocManSurveyServiceURL", builtIn);
  // Without "/s/" in the address, as an override may have it, the page base stays equal to the
  // address.
  pageBase = address;
  const char* text = address.c_str();
  // Starting three characters before the end keeps at + 2 inside the text, and an address shorter
  // than three characters skips the loop. Going backwards finds the last "/s/": in "h/s/ab" the
  // scan starts at 3 and matches at 1, so Left(1) gives "h", Mid(4) gives "ab" and the page base
  // becomes "h/db/ab".
  for (int at = address.GetLength() - 3; at >= 0; --at) {
    if (text[at] == '/' && text[at + 1] == 's' && text[at + 2] == '/') {
      pageBase = address.Left(at) + "/db/" + address.Mid(at + 3);
      break;
    }
  }
}

void DocManUtil::ShowSatisfactionSurvey() {
  if (!IsSurveyAllowed()) return;
  Util::TString dbid;
  const HRESULT read = DocManIdentity::GetDocManAssociatedDBID(dbid, true, true);
  const Util::TString token = GetAppToken();
  Util::TString service;
  Util::TString pageBase;
  GetSurveyService(service, pageBase);

  Util::TString message, surveyId, cohortId, startDate;
  // A call that succeeds with an empty id still means there is no store to ask about. Nothing is
  // sent then, and the empty message ends the function below.
  if (SUCCEEDED(read) && !dbid.IsEmpty()) {
    // Every value is escaped: the token and the id come from settings and
    // the service, and must stay the element's text whatever they hold.
    Util::TString body;
    body.Format("<eligibility><apptoken>%s</apptoken><servicename>%s</servicename><dbid>%s</dbid></eligibility>",
                Util::XMLEncode(token).c_str(), kServiceName, Util::XMLEncode(dbid).c_str());
    // A success, S_FALSE included, must be balanced by CoUninitialize. A failure, such as a thread
    // already initialised in another mode, must not be, so the result is kept. The inner block
    // releases the request document before COM is closed.
    const HRESULT initialised = CoInitialize(nullptr);
    {
      CComPtr<IXMLDOMDocument2> request;
      if (SUCCEEDED(Util::MSXML_XML::CreateDOMDocument(&request))) {
        request->put_async(VARIANT_FALSE);
        CComBSTR text(body.c_str());
        LoadIntoXML(text, request);
        PostSurveyRequest(service + kEligiblePath, request, message, surveyId, cohortId, startDate);
      }
    }
    if (SUCCEEDED(initialised)) CoUninitialize();
  }
  // Every earlier failure ends here without a message: with no store id, no document or no usable
  // reply, the text is still empty and differs from the expected word.
  if (message != kEligible) return;

  Util::TString url = pageBase + kSurveyPagePath;
  AppendParameter(url, "?", "app", kProductName);
  AppendParameter(url, "&", "surveyid", surveyId);
  AppendParameter(url, "&", "cohortid", cohortId);
  AppendParameter(url, "&", "servicename", kServiceName);
  AppendParameter(url, "&", "skuname", "123");
  AppendParameter(url, "&", "servicesubscriptiondate", startDate);
  AppendParameter(url, "&", "authheader", "");
  // Encoding turns the slashes and colon of this nested address into escapes, so the page receives
  // it as one parameter.
  AppendParameter(url, "&", "surveyurl", service + kSurveyResponsePath);
  AppendParameter(url, "&", "apptoken", token);
  AppendParameter(url, "&", "dbid", dbid);
  AppendParameter(url, "&", "email", DocManLoginUI::GetLastUserID());
  Util::TString now;
  now.Format("%lld", static_cast<long long>(std::time(nullptr)));
  AppendParameter(url, "&", "timestamp", now);

  CArguments args;
  args.Add("url", url.c_str());
  args.Add("HideURL", "y");
  args.Add("ShowToolbar", "n");
  args.Add("Unique", "y");
  args.Add("Center", "y");
  args.Add("Height", "300");
  args.Add("Width", "250");
  args.Add("modal", "y");
  // Logs the survey id alone, because the full address carries the application token and the
  // user's sign-in id.
  KX_MESSAGE(Util::Ops::kLevelInfo, Util::Ops::kEventDocMan)
  ("DocManUtil::ShowSatisfactionSurvey: Opening the survey %s.", surveyId.c_str());
  ExecuteCommand(CCommandAndArgs(kBrowserCommand, args));
}

void DocManUtil::PostSurveyRequest(const Util::TString& address, IXMLDOMDocument* request, Util::TString& message,
                                   Util::TString& surveyId, Util::TString& cohortId,
                                   Util::TString& subscriptionStartDate) {
  message = surveyId = cohortId = subscriptionStartDate = Util::TString();
  CComBSTR xml;
  // A document whose text did not load has no XML, so the call ends before a connection is made.
  if (request == nullptr || FAILED(request->get_xml(&xml)) || xml.Length() == 0) return;

  CComPtr<IXMLHTTPRequest> http;
  if (FAILED(Util::MSXML_XML::CreateHttpRequest(&http))) return;
  VARIANT synchronous;
  VariantInit(&synchronous);
  synchronous.vt = VT_BOOL;
  // This is the asynchronous argument of open: false makes send return only once the reply has
  // arrived or the request has failed, so the status can be read right after it.
  synchronous.boolVal = VARIANT_FALSE;
  VARIANT none;
  VariantInit(&none);
  // Each step runs only if the one before succeeded, so hr keeps the first failure for the log
  // line below.
  HRESULT hr = http->open(CComBSTR("POST"), CComBSTR(address.c_str()), synchronous, none, none);
  if (SUCCEEDED(hr)) hr = http->setRequestHeader(CComBSTR("Content-Type"), CComBSTR("text/xml"));
  if (SUCCEEDED(hr)) hr = http->setTimeouts(kSurveyResolveMs, kSurveyConnectMs, kSurveySendMs, kSurveyReceiveMs);
  if (SUCCEEDED(hr)) {
    VARIANT body;
    VariantInit(&body);
    body.vt = VT_BSTR;
    // The variant only borrows the string. Calling VariantClear on it would free the string a
    // second time when xml is destroyed.
    body.bstrVal = xml;  // still owned by `xml`
    hr = http->send(body);
  }
  LONG status = 0;
  if (SUCCEEDED(hr)) hr = http->get_status(&status);
  // A refusal by the server is a successful call with another status, such as 404, so both values
  // are tested. A status of 0 in the log means that none was obtained.
  if (FAILED(hr) || status != 200) {
    KX_MESSAGE(Util::Ops::kLevelInfo, Util::Ops::kEventDocMan)
    ("DocManUtil::PostSurveyRequest: no answer from the survey service (result %08X, status %d).",
     static_cast<unsigned>(hr), static_cast<int>(status));
    return;
  }
  CComBSTR text;
  if (FAILED(http->get_responseText(&text))) return;
  CComPtr<IXMLDOMDocument2> reply;
  if (FAILED(Util::MSXML_XML::CreateDOMDocument(&reply))) return;
  LoadIntoXML(text, reply);
  VARIANT language;
  VariantInit(&language);
  language.vt = VT_BSTR;
  CComBSTR xpath("XPath");
  // Borrowed in the same way, so xpath must outlive the setProperty call. The property makes the
  // document read the paths below as XPath, whatever the parser's default language is.
  language.bstrVal = xpath;
  reply->setProperty(CComBSTR("SelectionLanguage"), language);
  // Element names in XPath are case-sensitive, so the mixed spellings "surveyid" and "cohortID"
  // must match the reply exactly.
  const struct {
    const char* path;
    Util::TString* value;
  } kValues[] = {{"/response/message", &message},
                 {"/response/surveyid", &surveyId},
                 {"/response/cohortID", &cohortId},
                 {"/response/subscriptionStartDate", &subscriptionStartDate}};
  for (const auto& v : kValues) {
    CComPtr<IXMLDOMNode> node;
    // A path without a match returns S_FALSE, which SUCCEEDED would accept, hence the comparison
    // with S_OK. A missing element leaves its output empty and the remaining ones are still read.
    if (reply->selectSingleNode(CComBSTR(v.path), &node) != S_OK || node == nullptr) continue;
    CComBSTR value;
    if (SUCCEEDED(node->get_text(&value))) v.value->AssignBSTR(value);
  }
}
