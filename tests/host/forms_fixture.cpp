/*
 * Gives the forms tests a set of form descriptions, kept as text in the program, and a form
 * procedure that logs what it is sent. The text is registered once against the address of an
 * anchor variable, and the instance derived from that address leads form calls to it. Opening a
 * form passes the RecordingForm as its data; each event finds it again, is recorded and gets the
 * answer the test stored. Tests therefore fill the answer tables before opening, and the object
 * must outlive its form.
 */
#include "tests/host/forms_fixture.h"

#include <cstring>

#include "host/resourceloader.h"

namespace kxtest {
namespace {

// Tests depend on these ids and on the order of the objects. Forms 530 and 531 must stay
// unreadable, because a test looks for their errors in the log.
const char kTestForms[] = R"(# Forms of the forms library's tests.
form 500
  title "Close ids"
  text 100 "Pick one"
  edit 101 "" max=8
  ok
  cancel
  close
  button 102 "Keep"
  button 103 "Finish"
end

form 510
  title "Objects"
  font 100 "MS Sans Serif" 8 700
  header
  text 100 "Delete this attachment from this %s?" font=100
  edit 101 "" max=20
  password 102 "" max=32
  checkbox 103 "Remember my User ID"
  checkbox 104 "Also online"
  meter 105
  link 106 "Forgot Password?" command="kxw:browser?title=Forgot%20Password?"
  spacer 107
  button 108 "Work Offline"
  subform 109 form=511
  radio 112 "Online" group=1 value=0
  radio 113 "Local" group=1 value=1
  ok "Sign In"
  cancel
end

form 511
  text 110 "Inside"
  button 111 "Inner"
end

form 520
  title "Add to Online Document Inbox"
  table 101 columns=521
  button 104 "View" disabled
  button 105 "Delete" disabled
  ok
  cancel
end

form 530
  title "Bad kind"
  slider 101 "Volume"
end

form 531
  title "Repeated id"
  text 101 "One"
  edit 101 ""
end

columns 521
  0 picture ""
  1 file "File Name"
  2 text "Title"
  3 text "Description"
  4 text "Keywords"
  5 date "Date"
  6 text "Added By" readonly
  7 text "Size" readonly
end
)";

// Only the address matters; the value is not used.
int g_anchor;

}  // namespace

HINSTANCE TestFormsInstance() {
  // A static local is initialised once, so repeated calls do not register the text again.
  static bool registered = [] {
    KxRegisterResourceText(&g_anchor, "forms_tests.txt", reinterpret_cast<const unsigned char*>(kTestForms),
                           std::strlen(kTestForms));
    return true;
  }();
  (void)registered;
  return korvex::standin::InstanceForAddress(&g_anchor);
}

std::int32_t RecordingForm::Proc(FormWinTag* form, FormEventType event, FormObjTag*, short objectId, std::int32_t a,
                                 std::int32_t b) {
  auto* self = static_cast<RecordingForm*>(FormWinGetRefCon(form));
  if (self == nullptr) return 0;
  if (event == kFormEvtCreate) self->form = form;
  // Recorded before the callback runs, so a form opened from within the callback cannot put its
  // outer event out of order.
  self->events.push_back({event, objectId, a, b});
  if (self->onEvent) self->onEvent(event, objectId, a, b);
  // Clicks are answered by object id alone; an entry for the click event in `answers` has no
  // effect.
  if (event == kFormEvtObjClick) {
    auto it = self->clickAnswers.find(objectId);
    return it == self->clickAnswers.end() ? 0 : it->second;
  }
  auto it = self->answers.find(event);
  return it == self->answers.end() ? 0 : it->second;
}

short RecordingForm::Show(short formId, std::initializer_list<FormObjInit> initialisers) {
  short closingId = 52;
  FormWinCreate(TestFormsInstance(), formId, &RecordingForm::Proc, this, 0, nullptr, 0, 0, 0, true, &closingId,
                initialisers, 0);
  return closingId;
}

FormWinTag* RecordingForm::ShowModeless(short formId, std::initializer_list<FormObjInit> initialisers) {
  // Passes the object as the create value too, which the modal call leaves null. There is no
  // closing id to fill, as the call returns while the form is open.
  return FormWinCreate(TestFormsInstance(), formId, &RecordingForm::Proc, this, 0, nullptr, 0, 0, this, false, nullptr,
                       initialisers, 0);
}

std::vector<int> RecordingForm::EventNumbers() const {
  std::vector<int> numbers;
  for (const SeenEvent& e : events) numbers.push_back(e.event);
  return numbers;
}

}  // namespace kxtest
