/*
 * Runs the attachments dialog for a transaction, a company or a list entry and tells the caller
 * whether attachments exist once it ends. Three Display overloads wrap their object in a newly
 * allocated context and take the title from it; the fourth makes that context current in
 * DocManController, creates the dialog, reads the closing state and deletes the context. It relies
 * on Create not returning before the dialog is done, since what the dialog uses is torn down right
 * after. The static window handle, set in OnCreate, is how Close reaches the open dialog.
 */
#include "paperdeck/attachdialogform.h"

#include <memory>

#include "paperdeck/companyattachmentcontext.h"
#include "paperdeck/docmancontroller.h"
#include "paperdeck/edlistattachmentcontext.h"
#include "paperdeck/txnattachmentcontext.h"
#include "ui/featuresbridge.h"

namespace {

constexpr char kTitlePrefix[] = "Attachments - ";
constexpr std::int32_t kWidth = 1000;
constexpr std::int32_t kHeight = 400;

}  // namespace

FormWinTag* AttachDialogForm::openHFormWin = nullptr;

AttachDialogForm::AttachDialogForm() = default;

AttachDialogForm::~AttachDialogForm() {
  openHFormWin = nullptr;
}

void AttachDialogForm::Display(CTransaction* transaction, unsigned char& attachmentsExist) {
  if (transaction == nullptr) return Display(static_cast<AttachmentContext*>(nullptr), "", attachmentsExist);
  auto* context = new TxnAttachmentContext(*transaction);
  Display(context, GetTitleForContext(context), attachmentsExist);
}

void AttachDialogForm::Display(ContextCompanyInfo* company, unsigned char& attachmentsExist) {
  if (company == nullptr) return Display(static_cast<AttachmentContext*>(nullptr), "", attachmentsExist);
  auto* context = new CompanyAttachmentContext(company);
  Display(context, GetTitleForContext(context), attachmentsExist);
}

void AttachDialogForm::Display(ContextEdListInfo* listEntry, unsigned char& attachmentsExist) {
  if (listEntry == nullptr) return Display(static_cast<AttachmentContext*>(nullptr), "", attachmentsExist);
  auto* context = new EdListAttachmentContext(listEntry);
  Display(context, GetTitleForContext(context), attachmentsExist);
}

void AttachDialogForm::Display(AttachmentContext* context, const Util::TString& title,
                               unsigned char& attachmentsExist) {
  // With a null context the current one stays in place while the dialog runs.
  if (context != nullptr) DocManController::SetCurrentContext(context);
  auto dialog = std::make_unique<AttachDialogForm>();
  dialog->Create(featuresbridge::kLibrary, featuresbridge::kLaunchAttachDialog, featuresbridge::kAttachDialogFormId,
                 title.c_str(), kWidth, kHeight, true);
  // During a migration the closing state is not read, so the caller's value stays as it was.
  if (!DocManController::MigrationInProgress()) {
    attachmentsExist = DocManController::GetAttachmentsExistClosingState() == kSomeAttachments ? 1 : 0;
  }
  // Reset so that the next dialog does not report this one's result.
  DocManController::SetAttachmentsExistClosingState(kAttachmentsNotDetermined);
  delete context;
  DocManController::SetCurrentContext(nullptr);
  openHFormWin = nullptr;
  dialog.reset();
}

void AttachDialogForm::Close() {
  if (openHFormWin != nullptr) FormWinClose(openHFormWin, 3, 0);
}

Util::TString AttachDialogForm::GetTitleForContext(AttachmentContext* context) {
  Util::TString title(kTitlePrefix);
  if (context != nullptr) title += context->GetSummaryText();
  return title;
}

// The handle is stored before the base class runs, so Close can already find the form during the
// rest of its creation.
std::int32_t AttachDialogForm::OnCreate(FormWinTag* form, std::int32_t value) {
  openHFormWin = form;
  return WPFContainerFormShared::OnCreate(form, value);
}
