/*
 * Collects a name, an e-mail address and a phone number in a modal form, then asks for the online
 * subscription to be cancelled. Binders carry the edits' text into the members, and the click
 * handler checks those before it lets the form close. ShowCancelSubscriptionWindow acts on the
 * closing id that Show returns: it sends the request, tells the user the outcome and announces the
 * new state.
 */
#include "ui/docmancancelui.h"

#include "host/appcorelib.h"
#include "online/docmanidentity.h"
#include "online/docmanutil.h"
#include "paperdeck/cnotifydocmanstatechange.h"
#include "paperdeck/docmancontroller.h"
#include "paperdeck/paperdeck.h"

namespace {

constexpr short kMsgCancelled = 2280;
constexpr short kMsgRequestFailed = 2208;
constexpr int kStateCancelled = 3;
constexpr int kStateKept = 5;
constexpr int kStateMigrationStarted = 1;

// A binder of one text member that tells the member's site of changes.
FOBinder<Util::TString> TextBinder(Util::TString& text, CSimpleAdvisorSite& site) {
  // The lambdas hold references to the text and its site, so both must outlive the binder.
  // DocManCancelUI declares them ahead of its binders, which makes them built earlier and
  // destroyed later; keep that order.
  return FOBinder<Util::TString>([&text] { return text; },
                                 [&text, &site](const Util::TString& value, const CBFunctor0&) {
                                   text = value;
                                   // Notified after the assignment, so that a listener reading the
                                   // text gets the new value.
                                   site.NotifyAll();
                                   return 0;
                                 },
                                 {}, [&site](const CBFunctor0& changed) { site.Advise(changed); },
                                 [&site] { site.Unadvise(); });
}

// The new code comes first: a successful cancellation reports 3 after 5, and a dismissed form
// reports 5 after 1.
void SendStateChange(int newCode, int oldCode) {
  DocManStateData newState(newCode);
  DocManStateData oldState(oldCode);
  CNotifyDocManStateChange(newState, oldState).NotifyAll();
}

}  // namespace

DocManCancelUI::DocManCancelUI()
    : m_nameBinder(TextBinder(m_name, m_nameSite)),
      m_emailBinder(TextBinder(m_email, m_emailSite)),
      m_phoneBinder(TextBinder(m_phone, m_phoneSite)) {}

DocManCancelUI::~DocManCancelUI() = default;

short DocManCancelUI::Show() {
  // Preset, so that a form which stores no closing id counts as cancelled.
  short closingId = kCancelled;
  FormWinCreate(GetPaperdeckInstance(), kForm, &DocManCancelUI::FormProc, this, 0, nullptr, 0, 0, this, true,
                &closingId,
                {FOInitBinder(FormObjKind::kEdit, &m_nameBinder), FOInitBinder(FormObjKind::kEdit, &m_emailBinder),
                 FOInitBinder(FormObjKind::kEdit, &m_phoneBinder)},
                0);
  m_form = nullptr;
  return closingId;
}

std::int32_t DocManCancelUI::FormProc(FormWinTag* form, FormEventType event, FormObjTag* /*object*/, short objectId,
                                      std::int32_t a, std::int32_t b) {
  auto* self = static_cast<DocManCancelUI*>(FormProcGetDataHandle(form, event, a, b));
  if (self == nullptr) return 0;
  if (event == kFormEvtCreate) {
    self->m_form = form;
    return 0;
  }
  if (event == kFormEvtObjClick) return self->OnObjClick(objectId);
  return 0;
}

std::int32_t DocManCancelUI::OnObjClick(short objectId) {
  if (objectId != kCancelSubscription) return 0;
  struct Field {
    const Util::TString& text;
    const char* warning;
    short edit;
  };
  // The order decides which gap is reported: with a name given but e-mail and phone empty, the
  // loop warns "Email is Empty", selects edit 103 and stops, and the phone is reported on a later
  // click.
  const Field fields[] = {{m_name, "Name is Empty", kNameEdit},
                          {m_email, "Email is Empty", kEmailEdit},
                          {m_phone, "Phone is Empty", kPhoneEdit}};
  for (const Field& field : fields) {
    if (!field.text.IsEmpty()) continue;
    KXWarnMsgO3(0, KX_SOURCE_CONTEXT(), field.warning, false);
    FormWinSelectObj(m_form, field.edit, 2);
    return kFormClickKeepOpen;
  }
  return 0;
}

// ---- DocManUtil's cancel window --------------------------------------------

void DocManUtil::ShowCancelSubscriptionWindow() {
  // An open Doc Center is refreshed here once the document windows exist.
  DocManCancelUI form;
  short closing = form.Show();
  if (closing == DocManCancelUI::kCancelSubscription) {
    HRESULT cancelled = DocManIdentity::CancelOnlineSubscription(form.GetName(), form.GetEmail(), form.GetPhone());
    if (SUCCEEDED(cancelled)) {
      KXInfoMsgO(0, KX_SOURCE_CONTEXT(), kMsgCancelled, false);
    } else {
      KXWarnMsgO3(0, KX_SOURCE_CONTEXT(), kMsgRequestFailed, false);
    }
    // Written whether or not the request succeeded, and it also stores "SwitchToLocal" as the
    // storage choice; only the state change below depends on success.
    DocManController::SetMigrationState("Finished");
    if (SUCCEEDED(cancelled)) SendStateChange(kStateCancelled, kStateKept);
  } else if (closing == DocManCancelUI::kCancelled) {
    SendStateChange(kStateKept, kStateMigrationStarted);
  }
}
