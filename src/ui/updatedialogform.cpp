/*
 * Shows the repair window and turns its two buttons into actions. Display passes its own object to
 * the form, FormProc gets it back for each event and calls OnCreate or OnObjClick on it. The form
 * is modal, so the object outlives the window even when it is a local of the caller.
 */
#include "ui/updatedialogform.h"

#include "host/hostuilib.h"
#include "host/winshell.h"
#include "host/winuser.h"
#include "online/docmanutil.h"
#include "paperdeck/paperdeck.h"

namespace {

constexpr short kRepairForm = 2000;
constexpr short kOpenFolder = 102;
constexpr short kRepairLinks = 104;

}  // namespace

UpdateDialogForm::~UpdateDialogForm() = default;

void UpdateDialogForm::Display() {
  HWND open = FindOurWindow(kFormWindowKind, kRepairForm, GetPaperdeckInstance());
  if (open != nullptr) {
    // Returning here keeps a second repair window from being opened over the first.
    ChooseWindow(open);
    return;
  }
  short closingId = 0;
  FormWinCreate(GetPaperdeckInstance(), kRepairForm, &UpdateDialogForm::FormProc, this, 0, nullptr, 0, 0, this, true,
                &closingId, {}, 0);
}

std::int32_t UpdateDialogForm::FormProc(FormWinTag* form, FormEventType event, FormObjTag*, short objectId,
                                        std::int32_t a, std::int32_t b) {
  auto* self = static_cast<UpdateDialogForm*>(FormProcGetDataHandle(form, event, a, b));
  // Without its object the form has nothing to dispatch to, so the event is answered with 0.
  if (self == nullptr) return 0;
  switch (event) {
    case kFormEvtCreate:
      // The answer is inverted: OnCreate's true becomes 0, which lets the form open.
      return self->OnCreate(form, a) ? 0 : 1;
    case kFormEvtObjClick: {
      short closingId = 0;
      FormClickReturnType result = self->OnObjClick(objectId, a, b, &closingId);
      return FormClickAnswer(result, closingId);
    }
    default:
      return 0;
  }
}

bool UpdateDialogForm::OnCreate(FormWinTag* form, std::int32_t) {
  m_formWin = form;
  return true;
}

FormClickReturnType UpdateDialogForm::OnObjClick(short objectId, std::int32_t, std::int32_t, short*) {
  Util::TString folder =
      Util::ReDirectFile::GetReDirectFileInstance()->GetDirectoryFromId(Util::ReDirectFile::kCompanyFileFolder);
  if (objectId == kOpenFolder) {
    ShellExecuteA(nullptr, "explore", folder.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  } else if (objectId == kRepairLinks) {
    DocManUtil::PerformUpdateForAttachedDocs();
  }
  return kFormClickDefault;
}
