// AttachDialogForm: the container of the attach dialog, the modal window of
// the host's bridge library in which the user attaches, opens, saves,
// detaches and deletes the documents of one object (a transaction, a list
// entry or the company).  While it is open the object's context is the
// current context of DocManController.
#pragma once

#include "host/hostformslib.h"

class AttachmentContext;
class CTransaction;
class ContextCompanyInfo;
class ContextEdListInfo;

class AttachDialogForm : public WPFContainerFormShared {
 public:
  // The dialog's form window while it is open; null otherwise.
  static FormWinTag* openHFormWin;

  AttachDialogForm();
  // Clears openHFormWin.
  ~AttachDialogForm() override;

  // Each shows the attach dialog for its object and returns once the user
  // has closed it.  Unless a migration to local storage is in progress,
  // `attachmentsExist` becomes whether the dialog left documents attached
  // (during a migration it is left as it was).  The company and list-entry
  // infos are taken and deleted with the dialog's context.  A null object
  // still opens the dialog, with an empty title and no current context.
  static void Display(CTransaction* transaction, unsigned char& attachmentsExist);
  static void Display(ContextCompanyInfo* company, unsigned char& attachmentsExist);
  static void Display(ContextEdListInfo* listEntry, unsigned char& attachmentsExist);
  // Closes the dialog when it is open.
  static void Close();
  // "Attachments - " followed by the context's summary text; only the
  // prefix for a null context.
  static Util::TString GetTitleForContext(AttachmentContext* context);

  // Keeps the form window in openHFormWin, then starts the dialog.
  std::int32_t OnCreate(FormWinTag* form, std::int32_t value) override;

 private:
  // Shows the dialog for `context` (owned; may be null) with `title`.
  static void Display(AttachmentContext* context, const Util::TString& title, unsigned char& attachmentsExist);
};
