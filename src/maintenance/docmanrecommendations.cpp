/*
 * Chooses between local and online document storage as the recommended option and fills the texts
 * of the page's two panes. GenerateRecommendationData asks the service for the record count, then
 * for the invitations of the last 90 days; the parser hands the invitation rows to RowCallback,
 * which gathers document ids in a map. SetRecommendationData turns the size of that map into the
 * choice, so it runs last. Both requests need a sign-in ticket, and going without one switches the
 * enabled flag off.
 */
#include "paperdeck/docmanrecommendations.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <vector>

#include "host/editioncorelib.h"
#include "host/featureslib.h"
#include "host/hostformslib.h"
#include "host/hosttoolslib.h"
#include "host/hosttypes.h"
#include "host/internetclientlib.h"
#include "host/prefslib.h"
#include "online/docmanconstants.h"
#include "online/docmannumberofrecordsparser.h"
#include "online/docmanqueryresultsparser.h"
#include "online/docmanuploader.h"
#include "online/docmanutil.h"
#include "online/docmanxmlbuilder.h"
#include "paperdeck/attachmentcontext.h"

namespace {

constexpr short kMsgRequestFailed = 2208;
constexpr int kAnimationOnlineRequest = 3;
constexpr int kSharedDays = 90;
constexpr std::int32_t kCountShownFrom = 10;
constexpr DWORD kIniValueSize = 1024;
constexpr std::int64_t kSecondsPerDay = 86400;

// The version the page's title names, module-wide: "2018", or "18.0" once
// an edition of the tier "tam_stratum" has been seen.
Util::TString& VersionText() {
  static Util::TString version("2018");
  return version;
}

const char kOnlineKeepConsequence[] = "Your documents stay online; you’ll keep paying the same";

// The two options' texts, as either pane shows them.
const char kLabelMove[] = "MOVE TO:";
const char kLabelStay[] = "STAY WITH:";
const char kTitleLocal[] = "Korvex local document storage on your computer";
const char kTitleOnline[] = "Online storage with Korvex Attached Documents";
const char kReasonLocal[] =
    "Because you haven’t shared any documents recently, local storage on your computer is a good option for you.";
const char kReasonOnline[] = "Because you’ve shared documents recently, online storage is a good option for you. ";
// The local option's first line as the recommended pane words it (two
// blanks after "items") and as the alternate pane does (one).
const char kLocalFirstLineRecommended[] =
    "Attach documents to Korvex list items  and transactions and store them on your computer";
const char kLocalFirstLineAlternate[] =
    "Attach documents to Korvex list items and transactions and store them on your computer";
const char kLocalSecondLine[] = "Store documents for free, without fees";
const char kLocalThirdLine[] = "Can’t share your documents with customers or vendors, or access them online";
const char kLocalFourthLine[] = "We’ll download your online documents and cancel your subscription.";
const char kOnlineFirstLine[] = "Access documents from any computer, anytime";
const char kOnlineSecondLine[] = "Share documents with others, like customers or vendors";
const char kOnlineThirdLine[] = "Monthly fees apply";
const char kButtonLabelSwitch[] = "Switch";
const char kButtonLabelKeep[] = "Keep";
const char kButtonTextSwitch[] = "Switch to FREE local storage";
const char kButtonTextKeep[] = "Keep online storage with fees";

void LogInfo(const char* text) {
  KX_MESSAGE(Util::Ops::kLevelInfo, Util::Ops::kEventDocMan).Text(text);
}

// The held ticket, or the one a sign-in gives (the form is offered, an
// earlier Work Offline is not honoured).  False when the user cancelled or
// no ticket came.
bool SignedInTicket(Util::TString& ticket) {
  bool cancelled = false;
  ticket = DocManUtil::GetAuthenticationTicket(true, cancelled, false);
  return !cancelled && !ticket.IsEmpty();
}

// Sends `builder`'s closed memory body to `url` with `actionLine` inside
// the host's busy animation.  Returns the transport's result.
LONG Send(DocManUploader& uploader, const Util::TString& url, const DocManXmlBuilder& builder,
          const Util::TString& actionLine) {
  uploader.SetURL(url);
  uploader.SetUploadData(builder.GetRequestText());
  uploader.SetHeaders(actionLine);
  LogInfo("DocManRecommendations: Getting the usage data from NPP.");
  CSessionAnim animation(kAnimationOnlineRequest);
  // The lambda holds the uploader by reference and the result is read right after the animation,
  // so this relies on DoAnimation having run the callback by the time it returns.
  animation.DoAnimation(CBFunctor0([&uploader] { uploader.TransportCallback(); }));
  // The body goes with the builder.
  uploader.SetUploadData(nullptr, 0);
  return uploader.GetResult();
}

// Reads a record count: decimal digits only, within the host's 32-bit long.
bool ReadCount(const Util::TString& text, std::int32_t& count) {
  // Accepts the whole text or nothing, and leaves `count` untouched on a refusal. The digit loop
  // comes first because strtoll would let leading blanks and a sign through: " 12" and "-5" are
  // refused here.
  const char* digits = text.c_str();
  if (*digits == 0) return false;
  for (const char* c = digits; *c != 0; ++c) {
    if (*c < '0' || *c > '9') return false;
  }
  // strtoll reports an overflow through errno and does not clear it on success, so an old error
  // has to be wiped first. The limit then catches what fits 64 bits but not 32: 2147483647 passes,
  // 2147483648 does not.
  errno = 0;
  char* end = nullptr;
  long long value = std::strtoll(digits, &end, 10);
  if (errno != 0 || *end != 0 || value > std::numeric_limits<std::int32_t>::max()) return false;
  count = static_cast<std::int32_t>(value);
  return true;
}

}  // namespace

DocManRecommendations::DocManRecommendations() {
  initialize();
}

DocManRecommendations::~DocManRecommendations() = default;

// Puts the object back to its starting state. The shared-document map is emptied here and not by
// GenerateRecommendationData, so ids from an earlier run stay until this is called.
void DocManRecommendations::initialize() {
  LogInfo("Initializing the Recommendations");
  m_onlineDocuments = 0;
  m_recommendLocal = true;
  m_enabled = false;
  m_sharedDocumentMap.clear();
  m_sharedDocuments = 0;

  if (CActiveSKU::IsCurrentStratum("tam_stratum")) {
    Util::TString& version = VersionText();
    version = "28.0";
    // atoi stops at the dot, so "28.0" reads as 28, and 28 - 10 gives "18" plus ".0".
    version = ConvertLongToString(std::atoi(version.c_str()) - 10) + ".0";
  }
  // Copies the version text as it stands now, so the edition check has to come before it.
  m_pageHeaderTitle = "The way you attach and manage documents is different in Korvex ";
  m_pageHeaderTitle += VersionText();
  m_pageHeaderSubTitle =
      "Now store documents on your computer for free, or pay a monthly fee to store them online for sharing and "
      "anytime/anywhere access.";

  std::vector<char> value(kIniValueSize, 0);
  Util::TString ini = GetKXDebugIniFileName();
  Util::_UtilGetPrivateProfileString("debugging", "DocManEnableRecommendation", "", value.data(), kIniValueSize,
                                     ini.c_str(), __FILE__, __LINE__);
  if (value[0] != 0) {
    KX_MESSAGE(Util::Ops::kLevelInfo, Util::Ops::kEventDocMan)
    ("Using INI override for the RecommendationEnabledOverride value: %s", value.data());
    // Only the exact lower-case "true" turns the flag on; another value, such as "1", is logged
    // and leaves it off.
    if (Util::CompareStrings(value.data(), "true", Util::kCaseSensitive) == 0) m_enabled = true;
  }
}

// The two requests come before the choice because SetRecommendationData reads what both have
// stored. A failure in either returns that step's result at once and leaves the pane texts as they
// were.
HRESULT DocManRecommendations::GenerateRecommendationData() {
  LogInfo("Generating the Recommendation Content.");
  HRESULT result = RetrieveOnlineDocumentCount();
  if (FAILED(result)) return result;
  result = RetrieveSharedDocInLastNDaysCount(kSharedDays);
  if (SUCCEEDED(result)) SetRecommendationData();
  return result;
}

HRESULT DocManRecommendations::RetrieveOnlineDocumentCount() {
  Util::TString ticket;
  if (!SignedInTicket(ticket)) {
    // Without a ticket nothing can be asked, so the recommendation is switched off as well as this
    // call failing.
    m_enabled = false;
    return E_FAIL;
  }
  // The service counts a table's records only for a signed-in user, so the
  // ticket goes with the application token.
  DocManXmlBuilder builder(DocManXmlBuilder::kMemoryBody);
  builder.OpenMemory();
  builder.SetTicket(ticket);
  builder.SetAppToken(DocManUtil::GetAppToken());
  builder.CloseMemory();

  Util::TString url;
  if (FAILED(DocManUtil::GetTableURL(url)) || url.IsEmpty()) return E_FAIL;

  DocManUploader uploader(DocManUploader::kSendData);
  LONG transport = Send(uploader, url, builder, DocManConstants::Get().ActionGetNumRecords);
  // A stopped transfer is no error: no warning appears, the count keeps its earlier value (0 after
  // initialize) and GenerateRecommendationData carries on.
  if (transport == IC_ERR_STOPPED) return S_OK;
  if (transport != 0) {
    KXWarnMsgO3(0, KX_SOURCE_CONTEXT(), kMsgRequestFailed, false);
    return E_FAIL;
  }

  // A reply that reports an error, or holds no count, is a failure: read as
  // a count of 0 it would show a wrong number on the page.
  DocManNumberOfRecordsParser parser(uploader.GetResponseFile());
  HRESULT parsed = parser.Parse();
  if (FAILED(parsed)) return parser.HandleParserDetailedError(parsed, parsed, kMsgRequestFailed, true);
  std::int32_t count = 0;
  if (!ReadCount(parser.GetNumberOfRecords(), count)) {
    KX_MESSAGE(Util::Ops::kLevelError, Util::Ops::kEventDocMan)
    ("DocManRecommendations: the record count reply holds no count (\"%s\").", parser.GetNumberOfRecords().c_str());
    KXWarnMsgO3(0, KX_SOURCE_CONTEXT(), kMsgRequestFailed, false);
    return E_FAIL;
  }
  m_onlineDocuments = count;
  return S_OK;
}

// Queries the invitations created in the last `days` days. The number is not stored here: the
// parser passes the rows to RowCallback, and SetRecommendationData later takes the size of the map
// they fill.
HRESULT DocManRecommendations::RetrieveSharedDocInLastNDaysCount(int days) {
  Util::TString ticket;
  if (!SignedInTicket(ticket)) {
    m_enabled = false;
    return E_FAIL;
  }
  const DocManConstants& c = DocManConstants::Get();
  DocManXmlBuilder builder(DocManXmlBuilder::kMemoryBody);
  builder.OpenMemory();
  builder.SetTicket(ticket);
  builder.SetAppToken(DocManUtil::GetAppToken());
  builder.OpenQuery();
  builder.AddQueryClause(c.InvIdDateCreated, c.OperatorGreaterThan, GetNDaysBeforeEPOCHTime(days));
  builder.CloseQuery();
  builder.OpenColumnList();
  // RowCallback looks up the related document and the access roles, so those two columns must stay
  // in this list.
  for (const Util::TString* id :
       {&c.InvIdDateCreated, &c.InvIdDateModified, &c.InvIdDocumentAccessRoles, &c.InvIdRelatedDocument}) {
    builder.AddColumn(*id);
  }
  builder.CloseColumnList();
  builder.OpenOptions();
  builder.AddColumn(c.SortOrderDescending);
  builder.CloseOptions();
  builder.SetStructuredFormat();
  builder.SetVerbose();
  builder.CloseMemory();

  Util::TString url;
  if (FAILED(DocManUtil::GetInvitationsTableURL(url)) || url.IsEmpty()) return E_FAIL;

  DocManUploader uploader(DocManUploader::kSendData);
  LONG transport = Send(uploader, url, builder, c.ActionDoQuery);
  if (transport == IC_ERR_STOPPED) return S_OK;
  if (transport != 0) {
    KXWarnMsgO3(0, KX_SOURCE_CONTEXT(), kMsgRequestFailed, false);
    return E_FAIL;
  }

  DocManQueryResultsParser parser(uploader.GetResponseFile(), static_cast<IDocManQueryResultsParserClient*>(this));
  parser.SetInvitationTable(true);
  HRESULT parsed = parser.Parse();
  parser.SetInvitationTable(false);
  return parser.HandleParserDetailedError(parsed, parsed, kMsgRequestFailed, true);
}

// Takes one invitation row from the parser. The constants hold the field ids as text, hence the
// atoi before each lookup. A row lacking the related document or the roles is passed over, and
// still answers S_OK.
HRESULT DocManRecommendations::RowCallback(DocManFieldMap& row) {
  const DocManConstants& c = DocManConstants::Get();
  const Util::TString& related = AttachmentContext::ValueForField(std::atoi(c.InvIdRelatedDocument.c_str()), row);
  const Util::TString& roles = AttachmentContext::ValueForField(std::atoi(c.InvIdDocumentAccessRoles.c_str()), row);
  // The document's id is the key, so several invitations to one document fall on the same key.
  if (!related.IsEmpty() && !roles.IsEmpty()) m_sharedDocumentMap.emplace(related, related);
  return S_OK;
}

// Gives the moment `days` days ago in milliseconds since 1970, as text for the query. With 90 days
// and a clock of 1700000000 seconds, 90 * 86400 is 7776000, which leaves 1692224000 seconds, or
// 1692224000000 milliseconds.
Util::TString DocManRecommendations::GetNDaysBeforeEPOCHTime(int days) {
  KXDecimal64 now(static_cast<std::int64_t>(std::time(nullptr)));
  KXDecimal64 milliseconds = (now - KXDecimal64(days) * KXDecimal64(kSecondsPerDay)) * KXDecimal64(1000);
  Util::TString text = milliseconds.ToText();
  int exponent = Util::FindString(text.c_str(), "E", 0, Util::kCaseSensitive);
  if (exponent >= 0) text = text.Left(exponent);
  return text;
}

// Formats the value as unsigned, so it suits counts: -1 would come out as 4294967295. The step
// through uint32_t keeps that result the same where unsigned long is wider than 32 bits.
Util::TString DocManRecommendations::ConvertLongToString(std::int32_t value) {
  Util::TString text;
  text.Format("%lu", static_cast<unsigned long>(static_cast<std::uint32_t>(value)));
  return text;
}

// True only when all three tests pass. The sign-in comes first, so its form may appear even for a
// user who then fails the owner test; the online rights are looked up last, once the others have
// passed.
bool DocManRecommendations::AreNPPAndKXUsersAdmin() {
  Util::TString ticket;
  if (!SignedInTicket(ticket)) return false;
  CUser* user = GetCurrentUser();
  if (user == nullptr || !user->IsOwner()) return false;
  return DocManUtil::IsOnlineUserAdministrator();
}

void DocManRecommendations::SetRecommendationData() {
  LogInfo("DocMan Recommendation: Setting up recommendation data and Logic.");
  m_sharedDocuments = static_cast<std::int32_t>(m_sharedDocumentMap.size());
  // One shared document is enough to recommend staying online; local storage is recommended at
  // zero.
  m_recommendLocal = m_sharedDocuments < 1;

  RecommendationPaneContent& pane = m_recommendationPane;
  AlternatePaneContent& alternate = m_alternatePane;
  pane.onlineCountText = ConvertLongToString(m_onlineDocuments) + " online documents";
  pane.sharedCountText = ConvertLongToString(m_sharedDocuments) + " shared documents";
  // Hidden unless local storage is recommended and at least 10 documents are online: with none
  // shared, 10 shows the count and 9 does not; with one shared, even 500 stays hidden.
  pane.countVisibility = "Hidden";
  if (m_recommendLocal && m_onlineDocuments >= kCountShownFrom) pane.countVisibility = "Visible";

  // The branches mirror each other: the option not recommended fills the alternate pane, which
  // gets no reason text. Both branches set the same fields, so a repeat run leaves nothing from an
  // earlier choice; a field added to one belongs in the other too.
  if (m_recommendLocal) {
    pane.optionLabel = kLabelMove;
    pane.optionTitle = kTitleLocal;
    pane.reason = kReasonLocal;
    pane.firstLine = kLocalFirstLineRecommended;
    pane.secondLine = kLocalSecondLine;
    pane.thirdLine = kLocalThirdLine;
    pane.fourthLine = kLocalFourthLine;
    pane.buttonLabel = kButtonLabelSwitch;
    pane.buttonText = kButtonTextSwitch;

    alternate.optionLabel = kLabelStay;
    alternate.optionTitle = kTitleOnline;
    alternate.firstLine = kOnlineFirstLine;
    alternate.secondLine = kOnlineSecondLine;
    alternate.thirdLine = kOnlineThirdLine;
    alternate.fourthLine = kOnlineKeepConsequence;
    alternate.buttonLabel = kButtonLabelKeep;
    alternate.buttonText = kButtonTextKeep;
  } else {
    pane.optionLabel = kLabelStay;
    pane.optionTitle = kTitleOnline;
    pane.reason = kReasonOnline;
    pane.firstLine = kOnlineFirstLine;
    pane.secondLine = kOnlineSecondLine;
    pane.thirdLine = kOnlineThirdLine;
    pane.fourthLine = kOnlineKeepConsequence;
    pane.buttonLabel = kButtonLabelKeep;
    pane.buttonText = kButtonTextKeep;

    alternate.optionLabel = kLabelMove;
    alternate.optionTitle = kTitleLocal;
    alternate.firstLine = kLocalFirstLineAlternate;
    alternate.secondLine = kLocalSecondLine;
    alternate.thirdLine = kLocalThirdLine;
    alternate.fourthLine = kLocalFourthLine;
    alternate.buttonLabel = kButtonLabelSwitch;
    alternate.buttonText = kButtonTextSwitch;
  }
  LogInfo("DocMan Recommendation: Recommendation Data Set.");
}
