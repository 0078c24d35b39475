// Shared pieces of the forms tests: the test forms (resources of the test
// program) and a form procedure that records its events.
#pragma once

#include <functional>
#include <map>
#include <vector>

#include "host/hostformslib.h"
#include "host/sim.h"
#include "tests/support/hostfixture.h"
#include "tests/support/scripteddriver.h"

namespace kxtest {

// The instance whose resources hold the test forms:
//   500 OK, Cancel, Close and two plain buttons;
//   510 one object of each plain kind, with sub-form 511;
//   520 a table of attached documents (column list 521) with View and Delete;
//   530 and 531 forms that cannot be read.
HINSTANCE TestFormsInstance();

struct SeenEvent {
  int event = 0;
  int objectId = 0;
  std::int32_t a = 0;
  std::int32_t b = 0;
};

// The data object of a test form: records each event and answers it from
// the tables the test fills (0 otherwise).
class RecordingForm {
 public:
  static std::int32_t Proc(FormWinTag* form, FormEventType event, FormObjTag* object, short objectId, std::int32_t a,
                           std::int32_t b);

  // Opens `formId` of the test forms with this object as its data; answers
  // the closing id (preset to 52) of a modal form.
  short Show(short formId, std::initializer_list<FormObjInit> initialisers = {});
  FormWinTag* ShowModeless(short formId, std::initializer_list<FormObjInit> initialisers = {});

  std::vector<int> EventNumbers() const;

  FormWinTag* form = nullptr;
  std::vector<SeenEvent> events;
  std::map<int, std::int32_t> answers;       // by event
  std::map<int, std::int32_t> clickAnswers;  // by clicked object
  // Runs on each event before it is answered.
  std::function<void(FormEventType event, short objectId, std::int32_t a, std::int32_t b)> onEvent;
};

}  // namespace kxtest
