// DocManDeleteDialog: the modal question the user answers before a listed
// attachment leaves an attachment list.  The question names the place the
// attachment leaves (the object's title, or "Inbox"); the caller chooses
// one of three forms: the plain question (form 1500), the same with a check
// box that also deletes the document from online storage (form 1501), or
// the question about deleting permanently (form 1502).
#pragma once

#include <cstdint>

#include "host/hostformslib.h"
#include "host/utilitieslib.h"

class DocManDeleteDialog {
 public:
  // The kinds of question Show asks.
  enum Kind : std::int32_t { kDelete = 0, kDeleteAlsoOnline = 1, kDeletePermanently = 2 };
  // Show's answers.
  enum Answer : std::int32_t { kNotConfirmed = 0, kConfirmed = 1, kConfirmedAlsoOnline = 2 };
  // The forms and their objects.
  enum : short {
    kDeleteForm = 1500,
    kDeleteAlsoOnlineForm = 1501,
    kDeletePermanentlyForm = 1502,
    kQuestionText = 100,
    kAlsoOnlineCheckBox = 101,
  };

  // Keeps a copy of `place`, the name the question gives the place the
  // attachment leaves.
  explicit DocManDeleteDialog(const Util::TString& place);
  virtual ~DocManDeleteDialog();
  DocManDeleteDialog(const DocManDeleteDialog&) = delete;
  DocManDeleteDialog& operator=(const DocManDeleteDialog&) = delete;

  // Asks the question of `kind` modally.  Returns kConfirmed when the user
  // chose OK, kConfirmedAlsoOnline when that was on form 1501 with its check
  // box ticked, and kNotConfirmed for Cancel, the window's close box, a form
  // that did not open, or a kind that is none of the three (nothing is shown
  // then).
  std::int32_t Show(std::int32_t kind);

  // The forms' procedure: when a form is created, the place goes into its
  // question.  Every event answers 0.
  static std::int32_t FormProc(FormWinTag* form, FormEventType event, FormObjTag* object, short objectId,
                               std::int32_t a, std::int32_t b);

 private:
  void OnCreate(FormWinTag* form);

  bool m_alsoOnline = false;  // the check box of form 1501
  Util::TString m_place;
};
