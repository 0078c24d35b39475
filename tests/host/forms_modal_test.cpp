// Modal and modeless forms: closing ids, refusals, the order of events and
// the lifetime of a self-deleting window object.
#include <gtest/gtest.h>

#include "tests/host/forms_fixture.h"

namespace kxtest {
namespace {

using korvex::sim::FormView;

class FormsModalTest : public HostTest {
 protected:
  // Built anew for each test and checked when it is destroyed, so an expectation left unmet fails
  // the test that set it.
  ScriptedUiDriver m_driver;
  RecordingForm m_form;
};

TEST_F(FormsModalTest, ClosingIdIsTheObjectThatClosedTheForm) {
  struct Case {
    const char* what;
    std::function<void(FormView&)> act;
    std::map<int, std::int32_t> clickAnswers;
    short closingId;    // what the caller's closing id holds afterwards
    int closedBy = -2;  // what the driver was told (-2: the same)
  };
  // The close box is the one case where the two ids differ: the caller keeps its preset 52 while
  // the driver is told 0. A packed answer replaces the clicked id, so clicking 102 ends with 77.
  const std::vector<Case> cases = {
      {"OK", [](FormView& f) { EXPECT_TRUE(f.Click(51)); }, {}, 51},
      {"Cancel", [](FormView& f) { EXPECT_TRUE(f.Click(52)); }, {}, 52},
      {"Close", [](FormView& f) { EXPECT_TRUE(f.Click(60)); }, {}, 60},
      {"Enter", [](FormView& f) { EXPECT_TRUE(f.PressEnter()); }, {}, 51},
      {"Escape", [](FormView& f) { EXPECT_TRUE(f.PressEscape()); }, {}, 52},
      {"close box keeps the preset", [](FormView& f) { EXPECT_TRUE(f.CloseWindow()); }, {}, 52, 0},
      {"a plain button does not close",
       [](FormView& f) {
         // Click returns true because the click was carried out, not because the form closed;
         // IsOpen tells the two apart.
         EXPECT_TRUE(f.Click(102));
         EXPECT_TRUE(f.IsOpen());
         EXPECT_TRUE(f.Click(51));
       },
       {},
       51},
      {"OK kept open, then Cancel",
       [](FormView& f) {
         // The kept-open answer applies to object 51 only, so the click on Cancel that follows
         // still closes the form.
         EXPECT_TRUE(f.Click(51));
         EXPECT_TRUE(f.IsOpen());
         EXPECT_TRUE(f.Click(52));
       },
       {{51, kFormClickKeepOpen}},
       52},
      {"close answer ends with the clicked id",
       [](FormView& f) { EXPECT_TRUE(f.Click(103)); },
       {{103, kFormClickClose}},
       103},
      {"a packed answer names its own closing id",
       [](FormView& f) { EXPECT_TRUE(f.Click(102)); },
       {{102, FormClickAnswer(kFormClickClose, 77)}},
       77},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new form per case keeps events and answers from carrying over. The driver is shared, which
    // is why its latest record is the one checked.
    RecordingForm form;
    form.clickAnswers = c.clickAnswers;
    // Must come before Show, which runs the script and returns only after the form has closed.
    m_driver.ExpectForm(500, c.act);
    EXPECT_EQ(form.Show(500), c.closingId);
    EXPECT_EQ(form.events.back().event, kFormEvtDestroy);
    EXPECT_EQ(m_driver.Forms().back().closingId, c.closedBy == -2 ? c.closingId : c.closedBy);
  }
}

TEST_F(FormsModalTest, EventsOfAModalFormComeInTheirOrder) {
  m_driver.ExpectFormClick(500, 51);
  EXPECT_EQ(m_form.Show(500), 51);
  EXPECT_EQ(m_form.EventNumbers(),
            (std::vector<int>{kFormEvtCreate, kFormEvtGetData, kFormEvtOpened, kFormEvtObjClick, kFormEvtDestroy}));
  // Index 3 is the click, after create, get-data and opened.
  EXPECT_EQ(m_form.events[3].objectId, 51);
}

TEST_F(FormsModalTest, ARefusedCreateShowsNothingAndStillDestroys) {
  // A non-zero answer to the create event refuses the form. Get-data and opened are then never
  // sent, and the caller's preset 52 stays.
  m_form.answers[kFormEvtCreate] = 1;
  EXPECT_EQ(m_form.Show(500), 52);  // no form was shown: the driver expects none
  EXPECT_EQ(m_form.EventNumbers(), (std::vector<int>{kFormEvtCreate, kFormEvtDestroy}));
  EXPECT_TRUE(m_driver.Forms().empty());
  EXPECT_TRUE(korvex::sim::OpenForms().empty());
}

TEST_F(FormsModalTest, AGetDataRefusalKeepsTheFormClosed) {
  // Refuses one step later than the test above: get-data is sent, opened is not, and the modeless
  // call returns null.
  m_form.answers[kFormEvtGetData] = 1;
  EXPECT_EQ(m_form.ShowModeless(500), nullptr);
  EXPECT_EQ(m_form.EventNumbers(), (std::vector<int>{kFormEvtCreate, kFormEvtGetData, kFormEvtDestroy}));
  EXPECT_TRUE(m_driver.Forms().empty());
}

TEST_F(FormsModalTest, CreateValueReachesTheCreateEventAsATypedToken) {
  RecordingForm* seen = nullptr;
  bool wrongTypeIsNull = false;
  m_form.onEvent = [&](FormEventType event, short, std::int32_t a, std::int32_t) {
    if (event != kFormEvtCreate) return;
    // The event argument is 32 bits wide and stands for a pointer by token, so it must be resolved
    // here, while the event is running. Asking for another type gives null instead of a wrongly
    // cast pointer.
    seen = FormArgToPointer<RecordingForm>(a);
    wrongTypeIsNull = FormArgToPointer<int>(a) == nullptr;
  };
  m_driver.ExpectForm(500);
  FormWinTag* win = m_form.ShowModeless(500);
  ASSERT_NE(win, nullptr);
  EXPECT_EQ(seen, &m_form);
  EXPECT_TRUE(wrongTypeIsNull);
  // The token lived only as long as the event.
  EXPECT_EQ(FormArgToPointer<RecordingForm>(m_form.events[0].a), nullptr);
  // The open form still has m_form as its data, so it is closed before the fixture goes away.
  FormWinClose(win, 3, 0);
}

TEST_F(FormsModalTest, AModalFormOpenedFromAClickRunsInsideIt) {
  RecordingForm inner;
  m_form.onEvent = [&](FormEventType event, short id, std::int32_t, std::int32_t) {
    if (event == kFormEvtObjClick && id == 102) {
      // This Show returns before the outer Click(102) does: the inner form opens, runs its script
      // and closes with 60 inside the click event.
      EXPECT_EQ(inner.Show(500), 60);
    }
  };
  // The outer form opens first, so its expectation is set first; both forms have the number 500,
  // and only the order tells them apart.
  m_driver.ExpectForm(500, [](FormView& f) {
    EXPECT_TRUE(f.Click(102));
    EXPECT_TRUE(f.Click(51));
  });
  m_driver.ExpectFormClick(500, 60);
  EXPECT_EQ(m_form.Show(500), 51);
  ASSERT_EQ(m_driver.Forms().size(), 2u);
  // Records follow the order of opening, so the inner form is at index 1 although it closed first.
  EXPECT_EQ(m_driver.Forms()[1].closingId, 60);
}

// A modeless window object as the module's windows are: made with new, it
// deletes itself on the destroy event.
class SelfDeletingWindow {
 public:
  // Counts living windows in the test's own variable, which must outlive the window. It is how the
  // test sees a deletion it does not perform.
  explicit SelfDeletingWindow(int* alive) : m_alive(alive) { ++*m_alive; }
  ~SelfDeletingWindow() { --*m_alive; }

  void Display() {
    // The form's data is this object, so the destroy event can find and delete it. Nothing here
    // touches a member after the call.
    FormWinCreate(TestFormsInstance(), 500, &Proc, this, 0, nullptr, 0, 0, this, false, nullptr, {}, 0);
  }
  static std::int32_t Proc(FormWinTag* form, FormEventType event, FormObjTag*, short, std::int32_t, std::int32_t) {
    auto* self = static_cast<SelfDeletingWindow*>(FormWinGetRefCon(form));
    if (self == nullptr) return 0;
    // After the delete `self` is dangling, so the procedure only returns.
    if (event == kFormEvtDestroy) delete self;
    return 0;
  }

 private:
  int* m_alive;
};

TEST_F(FormsModalTest, AModelessFormLivesUntilItIsClosedAndDeletesItsObject) {
  int alive = 0;
  // The script does not run while the form opens: the window is still alive after Display and is
  // cancelled only when the modeless forms are driven.
  m_driver.ExpectForm(500, [](FormView& f) { EXPECT_TRUE(f.Click(52)); });
  (new SelfDeletingWindow(&alive))->Display();
  // Display returned with the form open.
  ASSERT_EQ(korvex::sim::OpenForms().size(), 1u);
  EXPECT_FALSE(korvex::sim::OpenForms()[0].IsModal());
  EXPECT_EQ(alive, 1);
  // The host's loop gives the driver its turn, and the script cancels.
  EXPECT_EQ(korvex::sim::DriveModelessForms(), 1);
  // Cancelling sent the destroy event, in which the window deleted itself; the test has no delete
  // of its own.
  EXPECT_EQ(alive, 0);
  EXPECT_TRUE(korvex::sim::OpenForms().empty());
  // The driver learns the closing id even though the modeless call gave no variable to receive it.
  EXPECT_EQ(m_driver.Forms()[0].closingId, 52);
}

TEST_F(FormsModalTest, AMissingOrBadFormResourceOpensNothing) {
  EXPECT_EQ(m_form.Show(599), 52);
  // Not even a destroy event arrives, unlike a refused create: with no readable form the procedure
  // is never called.
  EXPECT_TRUE(m_form.events.empty());
  EXPECT_NE(Log().find("form 599 not found"), std::string::npos);
  EXPECT_EQ(m_form.Show(530), 52);
  EXPECT_NE(Log().find("unknown object kind \"slider\""), std::string::npos);
  EXPECT_EQ(m_form.Show(531), 52);
  EXPECT_NE(Log().find("object id 101 appears twice"), std::string::npos);
  // An initialiser that finds no object of its kind keeps the form from opening.
  EXPECT_EQ(m_form.Show(500, {FOInitTable(1, nullptr)}), 52);
  // Still empty after all four attempts, so resources and initialisers are checked before the
  // create event is sent.
  EXPECT_TRUE(m_form.events.empty());
}

}  // namespace
}  // namespace kxtest
