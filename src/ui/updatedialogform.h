// UpdateDialogForm: the "Repair Attached Document Links" window (form 2000),
// which lets the user open the company file's folder, to put the Attach
// folder beside the company file, and then update the attached documents
// from it.
#pragma once

#include "host/hostformslib.h"

class UpdateDialogForm {
 public:
  UpdateDialogForm() = default;
  UpdateDialogForm(const UpdateDialogForm&) = default;
  UpdateDialogForm& operator=(const UpdateDialogForm&) = default;
  virtual ~UpdateDialogForm();

  // Brings an open repair window of the module forward; otherwise shows one,
  // modally, and returns once it has closed.
  void Display();

  // The form's procedure; the form's reference value is the window's object.
  static std::int32_t FormProc(FormWinTag* form, FormEventType event, FormObjTag* object, short objectId,
                               std::int32_t a, std::int32_t b);
  // Keeps the form window; true (the form opens).
  bool OnCreate(FormWinTag* form, std::int32_t value);
  // 102 shows the company file's folder; 104 updates the attached
  // documents.  Answers 0 (the form's own handling) for every object;
  // `closingId` is left as it is.
  FormClickReturnType OnObjClick(short objectId, std::int32_t a, std::int32_t b, short* closingId);

 private:
  FormWinTag* m_formWin = nullptr;
};
