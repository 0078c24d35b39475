// The run of a reconciliation and what it shows the user: the approval, the
// prompt, the sign-in and rights, the failures and the closing message.
// The online pass itself is in docmanreconcilehelper_online.cpp.
#include "maintenance/docmanreconcilehelper.h"

#include "host/appcorelib.h"
#include "host/hostformslib.h"
#include "host/hostmainmodule.h"
#include "host/internetclientlib.h"
#include "host/prefslib.h"
#include "maintenance/reconcilelocalattachments.h"
#include "maintenance/resynconlineattacheddocs.h"
#include "online/docmanparser.h"
#include "online/docmanutil.h"
#include "paperdeck/doccenterdataprovider.h"
#include "paperdeck/docmancontroller.h"
#include "paperdeck/docmanstatusmgr.h"

namespace {

constexpr std::int32_t kFeatureReconcile = 1041;
constexpr short kPromptTable = 4900;
constexpr short kPromptHeading = 285;
constexpr short kPromptQuestion = 286;
constexpr short kNotSignedInMessage = 2213;
constexpr short kAdminNeededMessage = 2268;

// The closing text's entries of the host's string table 5100.
constexpr short kStatusTable = 5100;
constexpr short kStatusText = 122;
constexpr short kNothingToDo = 136;
// The piece of each count: the plural entry, the singular one 5 further.
constexpr short kPieceFlagsFalse = 126;
constexpr short kPieceFlagsTrue = 127;
constexpr short kPieceOrphaned = 128;
constexpr short kPieceUpdated = 129;
constexpr short kPieceReattached = 130;
// The plurals 126 to 130 pair with the singulars 131 to 135, and 136 is already kNothingToDo, so a
// further piece would not fit this numbering.
constexpr short kSingular = 5;

Util::TString HostText(short entry) {
  Util::TString text;
  text.LoadStringA(GetKXWinInstance(), kStatusTable, entry);
  return text;
}

Util::TString Piece(short plural, std::int32_t count) {
  // Only a count of 1 takes the singular; 0 takes the plural, so one orphaned record reads entry
  // 133 and none reads entry 128.
  return HostText(static_cast<short>(count == 1 ? plural + kSingular : plural));
}

}  // namespace

DocManReconcileHelper::DocManReconcileHelper() = default;

DocManReconcileHelper::~DocManReconcileHelper() {
  // The helper owns the rows in m_mergeTargets, so pointers to them must not be used after it is
  // gone.
  for (AttachmentReconcileRow* row : m_mergeTargets) delete row;
}

// A failed Prepare ends the run before either pass. A failed online pass does not: its result is
// kept and returned at the end, while the local pass, the list refresh and the closing message
// still take place.
HRESULT DocManReconcileHelper::Reconcile() {
  HRESULT result = Prepare();
  if (FAILED(result)) return result;
  HRESULT online = S_OK;
  if (DocManController::RecommendationOnlineSelected() && DocManStatusMgr::GetDocManActivatedState()) {
    online = DoOnlineReconcile();
    ResyncOnlineAttachedDocs();
  }
  // Adds the local pass's result to the orphans of the online pass, so it must come before the
  // closing message, which reports the sum.
  m_recordsOrphaned += ReconcileLocalAttachments();
  DocCenterDataProvider::SetMainDocListDirty();
  if (!silent) DisplayPostReconcileStatus();
  return online;
}

// `silent` skips the question but not the approval. A refused approval also skips the question,
// and its result goes back to Reconcile.
HRESULT DocManReconcileHelper::Prepare() {
  HRESULT result = CheckFeatureApproval();
  if (result == S_OK && !silent) result = DisplayPreReconcilePrompt();
  return result;
}

HRESULT DocManReconcileHelper::CheckFeatureApproval() {
  return ApproveLaunchFeature(kFeatureReconcile, 0, true).ApproveAll() ? S_OK : static_cast<HRESULT>(kApprovalRefused);
}

void DocManReconcileHelper::DisplayPermissionWarning() {
  if (IsServerMode()) return;
  DocManUtil::DisplayAdminPermissionWarning(kAdminNeededMessage);
}

HRESULT DocManReconcileHelper::DisplayPreReconcilePrompt() {
  return AskBeforeReconciling(kPromptQuestion);
}

HRESULT DocManReconcileHelper::AskBeforeReconciling(short question) {
  // Server mode shows no question and counts as consent.
  if (IsServerMode()) return S_OK;
  int answer = MessageContextContainer::YesNoMsgOHTML(KX_SOURCE_CONTEXT(), GetKXWinInstance(), kPromptTable,
                                                      kPromptHeading, question, true);
  return answer == 0 ? static_cast<HRESULT>(kPromptDeclined) : S_OK;
}

// Gets the ticket and then settles the rights. A cancelled sign-in is tested first because it
// returns without a message, whereas a missing ticket warns the user outside server mode.
HRESULT DocManReconcileHelper::Authenticate(Util::TString& ticket) {
  bool cancelled = false;
  ticket = DocManUtil::GetAuthenticationTicket(true, cancelled, false);
  if (cancelled) return static_cast<HRESULT>(kSignInCancelled);
  if (ticket.IsEmpty()) {
    if (!IsServerMode()) KXWarnMsgO3(0, KX_SOURCE_CONTEXT(), kNotSignedInMessage, false);
    return static_cast<HRESULT>(kNotSignedIn);
  }
  // Both flags have to be set before CheckPermission, which reads them here and which a derived
  // class may replace.
  m_companyAdmin = CurrentUserIsAdminUser();
  m_onlineAdmin = DocManUtil::IsOnlineUserAdministrator();
  return CheckPermission();
}

// Needs both administrator rights, in the company file and online. The warning is virtual, so a
// derived helper can show its own message and keep this test.
HRESULT DocManReconcileHelper::CheckPermission() {
  if (m_companyAdmin && m_onlineAdmin) return S_OK;
  DisplayPermissionWarning();
  return static_cast<HRESULT>(kPermissionRefused);
}

void DocManReconcileHelper::HandleUploaderError(unsigned long result, short message) {
  // A transfer that was stopped gets no warning. The constant is cast because `result` arrives
  // unsigned.
  if (result == static_cast<unsigned long>(IC_ERR_STOPPED) || IsServerMode()) return;
  KXWarnMsgO3(0, KX_SOURCE_CONTEXT(), message, false);
}

HRESULT DocManReconcileHelper::HandleParserError(HRESULT result, DocManParser& parser, short message) {
  return parser.HandleParserDetailedError(result, result, message, true);
}

// Builds the closing text and also writes it to the trace log, so a caller may use it for the log
// alone and drop the returned text.
Util::TString DocManReconcileHelper::PrepareStatusMessage() {
  Util::TString text;
  if (m_flagsSetFalse == 0 && m_flagsSetTrue == 0 && m_recordsOrphaned == 0 && m_recordsUpdated == 0 &&
      m_recordsReattached == 0) {
    text = HostText(kNothingToDo);
  } else {
    // Each number is followed by its own wording, and the order must match the placeholders of
    // entry 122. The texts from Piece live until the call ends, which keeps their c_str pointers
    // valid.
    text.Format(HostText(kStatusText), static_cast<int>(m_flagsSetFalse),
                Piece(kPieceFlagsFalse, m_flagsSetFalse).c_str(), static_cast<int>(m_flagsSetTrue),
                Piece(kPieceFlagsTrue, m_flagsSetTrue).c_str(), static_cast<int>(m_recordsOrphaned),
                Piece(kPieceOrphaned, m_recordsOrphaned).c_str(), static_cast<int>(m_recordsUpdated),
                Piece(kPieceUpdated, m_recordsUpdated).c_str(), static_cast<int>(m_recordsReattached),
                Piece(kPieceReattached, m_recordsReattached).c_str());
  }
  // The last line sums the counters by side: with flags 2 and 1, 4 orphaned, 3 updated and none
  // re-attached, it reports 3 KX and 7 DS records.
  KX_MESSAGE(Util::Ops::kLevelTrace, Util::Ops::kEventCloud)
  ("\n\t%s\n\t%d KX records and %d DS records analysed;\n\t%d KX records and %d DS records updated.", text.c_str(),
   static_cast<int>(m_kxRowsAnalysed), static_cast<int>(m_onlineRecordsAnalysed),
   static_cast<int>(m_flagsSetFalse + m_flagsSetTrue),
   static_cast<int>(m_recordsOrphaned + m_recordsReattached + m_recordsUpdated));
  return text;
}

void DocManReconcileHelper::DisplayPostReconcileStatus() {
  // Returning here also skips the trace entry, since PrepareStatusMessage is what writes it.
  if (IsServerMode()) return;
  Util::TString text = PrepareStatusMessage();
  KXInfoMsgO(0, KX_SOURCE_CONTEXT(), text.c_str(), true);
}
