#include "ui/docmandeletedialog.h"

#include <string>

#include "paperdeck/paperdeck.h"

namespace {

constexpr short kOK = 51;
constexpr short kCancel = 52;
// The question as the form holds it, terminator included.
constexpr std::int32_t kQuestionTemplateSize = 100;

// `question` with its one "%s" replaced by `place` and "%%" by "%".  The
// place is put in as it stands, whatever its length or characters.  False,
// leaving `out` alone, when the question holds any other conversion or a
// second "%s": it is then no question of ours.
bool PutPlaceInQuestion(const std::string& question, const char* place, std::string& out) {
  std::string text;
  bool placed = false;
  for (std::size_t i = 0; i < question.size(); ++i) {
    if (question[i] != '%') {
      text += question[i];
      continue;
    }
    char next = i + 1 < question.size() ? question[i + 1] : '\0';
    if (next == '%') {
      text += '%';
    } else if (next == 's' && !placed) {
      text += place;
      placed = true;
    } else {
      return false;
    }
    ++i;
  }
  out = text;
  return true;
}

}  // namespace

DocManDeleteDialog::DocManDeleteDialog(const Util::TString& place) : m_place(place) {}

DocManDeleteDialog::~DocManDeleteDialog() = default;

std::int32_t DocManDeleteDialog::Show(std::int32_t kind) {
  short closingId = kCancel;
  switch (kind) {
    case kDelete:
      FormWinCreate(GetPaperdeckInstance(), kDeleteForm, &DocManDeleteDialog::FormProc, this, 0, nullptr, 0, 0, 0, true,
                    &closingId, {}, 0);
      break;
    case kDeleteAlsoOnline:
      FormWinCreate(GetPaperdeckInstance(), kDeleteAlsoOnlineForm, &DocManDeleteDialog::FormProc, this, 0, nullptr, 0,
                    0, 0, true, &closingId, {FOInitCheckBox(&m_alsoOnline)}, 0);
      break;
    case kDeletePermanently:
      FormWinCreate(GetPaperdeckInstance(), kDeletePermanentlyForm, &DocManDeleteDialog::FormProc, this, 0, nullptr, 0,
                    0, 0, true, &closingId, {}, 0);
      break;
    default:
      return kNotConfirmed;
  }
  if (closingId != kOK) return kNotConfirmed;
  // Only form 1501 has the check box.
  return kind == kDeleteAlsoOnline && m_alsoOnline ? kConfirmedAlsoOnline : kConfirmed;
}

std::int32_t DocManDeleteDialog::FormProc(FormWinTag* form, FormEventType event, FormObjTag*, short, std::int32_t a,
                                          std::int32_t b) {
  auto* self = static_cast<DocManDeleteDialog*>(FormProcGetDataHandle(form, event, a, b));
  if (self != nullptr && event == kFormEvtCreate) self->OnCreate(form);
  return 0;
}

void DocManDeleteDialog::OnCreate(FormWinTag* form) {
  FormObjTag* question = FormWinGetObjHandle(form, kQuestionText);
  if (question == nullptr) return;
  char text[kQuestionTemplateSize] = {};
  if (FOCallObjProc(question, kFOMsgGetText, kQuestionTemplateSize, text) < 0) return;
  std::string asked;
  if (!PutPlaceInQuestion(text, m_place.c_str(), asked)) {
    KX_MESSAGE(Util::Ops::kLevelWarning, Util::Ops::kEventDocMan)
    ("DocManDeleteDialog: the question \"%s\" has no single place for the place's name.", text);
    return;
  }
  FOCallObjProc(question, kFOMsgSetText, 0, asked.data());
}
