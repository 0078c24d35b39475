// Form objects: titles, states, focus, check boxes and edits through their
// binders, password edits, links, radios and meters, as a driver sees them.
#include <gtest/gtest.h>

#include "tests/host/forms_fixture.h"

namespace kxtest {
namespace {

using korvex::sim::FormSnapshot;
using korvex::sim::FormView;

// A text value with a binder as the module's forms make them.
struct TextValue {
  Util::TString text;
  // Both lambdas capture this, so a TextValue must stay at its address for as long as a form uses
  // its binder.
  FOBinder<Util::TString> binder{[this] { return text; },
                                 [this](const Util::TString& v, const CBFunctor0&) {
                                   text = v;
                                   return 0;
                                 }};
};

class FormsObjectsTest : public HostTest {
 protected:
  ScriptedUiDriver m_driver;
  RecordingForm m_form;
};

TEST_F(FormsObjectsTest, StateChangesOfTheFormProcedureShowInTheSnapshot) {
  // This handler runs inside Show and reads m_form.form, so the handle has to be set before the
  // create event arrives.
  m_form.onEvent = [&](FormEventType event, short, std::int32_t, std::int32_t) {
    FormMgrTag* mgr = FormWinGetMgrHandle(m_form.form);
    if (event == kFormEvtCreate) {
      char text[100];
      // An ASSERT inside a lambda returns from the lambda only: on failure the rest of the create
      // step is skipped, but the form still goes on.
      ASSERT_GT(FOCallObjProc(FormMgrGetObjHandle(mgr, 100), kFOMsgGetText, sizeof text, text), 0);
      Util::TString question;
      // The object's own title is the format string. "Inbox" fills its placeholder, which gives
      // the "Delete this attachment from this Inbox?" that the driver checks.
      question.Format(text, "Inbox");
      FOCallObjProc(FormMgrGetObjHandle(mgr, 100), kFOMsgSetText, 0, const_cast<char*>(question.c_str()));
      FormMgrSetObjTitle(mgr, 51, "Sign In");
      FormMgrHideObj(mgr, 107);
      FormMgrHideObj(mgr, 108);
      FormMgrHideObj(mgr, 109);
      FormMgrDisableObj(mgr, 104);
      // 140 lies outside the meter's range of 0 to 100. The position is kept as given and only a
      // log line reports it, which the last check of this test looks for.
      FOCallObjProc(FormMgrGetObjHandle(mgr, 105), kFOMsgSetMeterPos, 140, nullptr);
      // Sizing comes after the three hides, so the height is worked out from the objects that are
      // still visible.
      FormMgrSetWindowSize(mgr, 0);
      FormWinSetTitle(m_form.form, "Objects (1)");
      // The form has no object 999, and the call must report that with a non-zero result.
      EXPECT_NE(FormMgrEnableObj(mgr, 999), 0);
    }
    if (event == kFormEvtOpened) {
      EXPECT_EQ(FormWinSelectObj(m_form.form, 102, 2), 0);
    }
  };
  // The script is queued before Show and runs inside it, after the create and opened events, so it
  // sees what the handler above did.
  m_driver.ExpectForm(510, [](FormView& f) {
    FormSnapshot s = f.Snapshot();
    EXPECT_EQ(s.title, "Objects (1)");
    EXPECT_EQ(s.Find(100)->title, "Delete this attachment from this Inbox?");
    EXPECT_EQ(s.Find(51)->title, "Sign In");
    EXPECT_FALSE(s.Find(107)->visible);
    EXPECT_FALSE(s.Find(108)->visible);
    // Hiding the sub-form hides what it brought.
    EXPECT_FALSE(s.Find(110)->visible);
    EXPECT_FALSE(s.Find(111)->visible);
    EXPECT_TRUE(s.Find(106)->visible);
    EXPECT_FALSE(s.Find(104)->enabled);
    EXPECT_EQ(s.Find(105)->value, "140") << "a meter shows the position it is given";
    // The height counts one for each visible object. The five taken off are 107, 108 and 109,
    // hidden by number, and 110 and 111, which went with them.
    EXPECT_EQ(s.height, static_cast<int>(s.objects.size()) - 5);
    // The first edit had the focus; the opened event moved it.
    EXPECT_TRUE(s.Find(102)->focused);
    EXPECT_FALSE(s.Find(101)->focused);
    EXPECT_NE(s.Text().find("108 button \"Work Offline\" (hidden)"), std::string::npos) << s.Text();

    // A refused action returns false and leaves its reason in LastError, which is read before the
    // next action can replace it.
    EXPECT_FALSE(f.Click(108));
    EXPECT_NE(f.LastError().find("hidden"), std::string::npos);
    EXPECT_FALSE(f.Tick(104, true));
    EXPECT_NE(f.LastError().find("disabled"), std::string::npos);
    // 103 is a check box, so typing is refused because of its kind, not its state.
    EXPECT_FALSE(f.Type(103, "x"));
    EXPECT_TRUE(f.Click(52));
  });
  // Show returns the id of the object whose click closed the form.
  EXPECT_EQ(m_form.Show(510), 52);
  EXPECT_NE(Log().find("Meter 105 of form 510 set to 140, outside 0 to 100"), std::string::npos);
}

TEST_F(FormsObjectsTest, CheckBoxesStoreTheirStateInTheBoolOrBinderTheyAreBoundTo) {
  bool remember = false;
  unsigned char alsoOnline = 1;
  FOBinder<unsigned char> onlineBinder([&] { return alsoOnline; },
                                       [&](const unsigned char& v, const CBFunctor0&) {
                                         alsoOnline = v;
                                         return 0;
                                       });
  m_driver.ExpectForm(510, [&](FormView& f) {
    EXPECT_EQ(f.Snapshot().Find(103)->value, "0");
    EXPECT_EQ(f.Snapshot().Find(104)->value, "1");
    // Tick names the wanted state, while Click flips the present one: 104 starts at 1, so its
    // click stores 0.
    EXPECT_TRUE(f.Tick(103, true));
    EXPECT_TRUE(remember);
    EXPECT_TRUE(f.Tick(103, true));  // already ticked: no click
    EXPECT_TRUE(f.Click(104));
    EXPECT_EQ(alsoOnline, 0);
    EXPECT_NE(f.Text().find("103 checkbox \"Remember my User ID\" [x]"), std::string::npos) << f.Text();
    EXPECT_TRUE(f.Click(51));
  });
  // The entries name no object ids. They are taken in order, the bool for 103 and the binder for
  // 104.
  EXPECT_EQ(m_form.Show(510, {FOInitCheckBox(&remember), FOInitBinder(FormObjKind::kCheckBox, &onlineBinder)}), 51);
  // Each click reached the procedure with the new state.
  std::vector<std::pair<int, int>> clicks;
  for (const SeenEvent& e : m_form.events) {
    if (e.event == kFormEvtObjClick) clicks.emplace_back(e.objectId, e.a);
  }
  // Four actions give three clicks, because the second Tick on 103 found the state already set.
  // For a check box, a holds the new state, and for the button it is 0.
  EXPECT_EQ(clicks, (std::vector<std::pair<int, int>>{{103, 1}, {104, 0}, {51, 0}}));
}

TEST_F(FormsObjectsTest, BindersMustFitTheirObjects) {
  TextValue text;
  bool flag = false;
  // A text binder on a check box, a bool on an edit's place: refused.
  EXPECT_EQ(m_form.Show(510, {FOInitBinder(FormObjKind::kCheckBox, &text.binder)}), 52);
  EXPECT_EQ(m_form.Show(500, {FOInitCheckBox(&flag)}), 52);
  // No event at all was sent, so the binders are checked before the form procedure hears of the
  // form.
  EXPECT_TRUE(m_form.events.empty());
}

TEST_F(FormsObjectsTest, EditsTakeTypedTextThroughTheirBindersCutToTheirLength) {
  TextValue user;
  user.text = "remembered";
  TextValue password;
  m_driver.ExpectForm(510, [&](FormView& f) {
    EXPECT_EQ(f.Snapshot().Find(101)->value, "remembered");
    // Typing replaces the remembered text. The 28 characters are cut to the first 20, ending in
    // "tha", and Type still reports success.
    EXPECT_TRUE(f.Type(101, "a-user-id-longer-than-twenty"));
    EXPECT_TRUE(f.Click(51));
  });
  EXPECT_EQ(m_form.Show(510, {FOInitBinder(&user.binder), FOInitBinder(&password.binder)}), 51);
  EXPECT_EQ(user.text, "a-user-id-longer-tha");
}

TEST_F(FormsObjectsTest, APasswordNeverAppearsInASnapshotOrTheLog) {
  const char* secret = "Secr3t-pass!";
  TextValue user;
  TextValue password;
  std::string seenByModule;
  m_form.onEvent = [&](FormEventType event, short id, std::int32_t, std::int32_t) {
    // The text is read while the click on 51 is being handled, when the form and its objects still
    // exist.
    if (event != kFormEvtObjClick || id != 51) return;
    char text[64];
    FOCallObjProc(FormMgrGetObjHandle(FormWinGetMgrHandle(m_form.form), 102), kFOMsgGetText, sizeof text, text);
    seenByModule = text;
  };
  std::vector<std::string> snapshots;
  m_driver.ExpectForm(510, [&](FormView& f) {
    // An empty password shows as empty, so the mask appears only once there is text.
    EXPECT_EQ(f.Snapshot().Find(102)->value, "");
    EXPECT_TRUE(f.Type(102, secret));
    snapshots.push_back(f.Text());
    // Eight stars stand for twelve typed characters, so the mask does not give away the length.
    EXPECT_EQ(f.Snapshot().Find(102)->value, "********");
    EXPECT_EQ(f.Snapshot().Find(102)->title, "********");
    EXPECT_TRUE(f.Click(51));
  });
  EXPECT_EQ(m_form.Show(510, {FOInitBinder(&user.binder), FOInitBinder(&password.binder)}), 51);
  EXPECT_EQ(password.text, secret);
  EXPECT_EQ(seenByModule, secret);
  // The size is asserted first because the next line reads element 0.
  ASSERT_EQ(m_driver.Forms().size(), 1u);
  // The driver keeps a snapshot of its own, which must be masked like the ones taken by the
  // script.
  snapshots.push_back(m_driver.Forms()[0].snapshot);
  for (const std::string& s : snapshots) EXPECT_EQ(s.find(secret), std::string::npos) << s;
  EXPECT_EQ(Log().find(secret), std::string::npos);

  // Without a binder the form keeps the text itself, masked the same way.
  RecordingForm unbound;
  m_driver.ExpectForm(510, [&](FormView& f) {
    EXPECT_TRUE(f.Type(102, secret));
    EXPECT_EQ(f.Text().find(secret), std::string::npos);
    char text[64] = {};
    // Asking the object for its text gives the real password. Only snapshots and the log are
    // masked.
    FOCallObjProc(FormMgrGetObjHandle(FormWinGetMgrHandle(unbound.form), 102), kFOMsgGetText, sizeof text, text);
    EXPECT_STREQ(text, secret);
    EXPECT_TRUE(f.Click(52));
  });
  unbound.Show(510);
}

TEST_F(FormsObjectsTest, LinksRunTheirCommandUnlessTheProcedureTakesTheClick) {
  m_driver.ExpectForm(510, [&](FormView& f) {
    EXPECT_TRUE(f.Click(106));
    // The first click ran the link's command. With this answer the procedure takes the second
    // click, so the command list ends with one entry, not two.
    m_form.clickAnswers[106] = kFormClickKeepOpen;
    EXPECT_TRUE(f.Click(106));
    EXPECT_TRUE(f.Click(52));
  });
  m_form.Show(510);
  EXPECT_EQ(korvex::sim::FormLinkCommands(), (std::vector<std::string>{"kxw:browser?title=Forgot%20Password?"}));
}

TEST_F(FormsObjectsTest, ARadioGroupHoldsOneValueInItsBinder) {
  std::int32_t location = 0;
  FOBinder<std::int32_t> locationBinder([&] { return location; },
                                        [&](const std::int32_t& v, const CBFunctor0&) {
                                          location = v;
                                          return 0;
                                        });
  m_driver.ExpectForm(510, [&](FormView& f) {
    // One binder serves the whole group, and each button stands for its place in it, from 0.
    // Location 0 marks 112, and clicking 113 writes 1 and clears 112.
    EXPECT_EQ(f.Snapshot().Find(112)->value, "1");
    EXPECT_TRUE(f.Click(113));
    EXPECT_EQ(location, 1);
    EXPECT_EQ(f.Snapshot().Find(112)->value, "0");
    EXPECT_EQ(f.Snapshot().Find(113)->value, "1");
    EXPECT_TRUE(f.Click(51));
  });
  m_form.Show(510, {FOInitBinder(FormObjKind::kRadio, &locationBinder)});
}

}  // namespace
}  // namespace kxtest
