// The delete confirmation dialogs as the user answers them: the question
// with the place filled in, and what each answer gives the caller.
#include "ui/docmandeletedialog.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "host/sim.h"
#include "tests/support/hostfixture.h"
#include "tests/support/scripteddriver.h"

namespace kxtest {
namespace {

using korvex::sim::FormSnapshot;
using korvex::sim::FormView;

// Starts the module and a scripted driver for the tests. A test queues its answer with ExpectForm
// before it calls Show, because the queued function runs while Show is still waiting.
class DeleteDialog : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    // If the module does not start, SetUp ends here and the test body is skipped. TearDown still
    // runs, and its reset of the empty pointer does nothing.
    ASSERT_NE(StartModule(), nullptr);
    m_driver = std::make_unique<ScriptedUiDriver>();
  }
  void TearDown() override {
    m_driver.reset();
    HostTest::TearDown();
  }

  std::unique_ptr<ScriptedUiDriver> m_driver;
};

TEST_F(DeleteDialog, AnswersFollowTheFormAndTheUsersChoice) {
  using Act = std::function<void(FormView&)>;
  const Act ok = [](FormView& f) { EXPECT_TRUE(f.Click(51)) << f.LastError(); };
  const Act cancel = [](FormView& f) { EXPECT_TRUE(f.Click(52)) << f.LastError(); };
  const Act closeBox = [](FormView& f) { EXPECT_TRUE(f.CloseWindow()) << f.LastError(); };
  const Act escape = [](FormView& f) { EXPECT_TRUE(f.PressEscape()) << f.LastError(); };
  // Puts a tick of box 101 in front of another action. The tick has to come first, since `then`
  // answers the form. `then` is captured by value, so the returned action outlives this call.
  auto ticked = [](Act then) {
    return [then](FormView& f) {
      EXPECT_TRUE(f.Tick(101, true)) << f.LastError();
      then(f);
    };
  };
  struct Case {
    const char* what;
    std::int32_t kind;
    const char* place;
    Act act;
    int form;
    std::int32_t answer;
    const char* question;
  };
  const char* const kFrom = "Are you sure you want to delete this attachment from this ";
  // The cases keep bare pointers into these strings, so the strings are named locals that live as
  // long as the table.
  const std::string inbox = std::string(kFrom) + "Inbox?";
  const std::string acme = std::string(kFrom) + "Acme Supplies?";
  const std::string permanently = "Are you sure you want to permanently delete this attachment from this Invoice 1001?";
  const Case cases[] = {
      {"plain, OK", 0, "Inbox", ok, 1500, 1, inbox.c_str()},
      {"plain, Cancel", 0, "Inbox", cancel, 1500, 0, inbox.c_str()},
      {"plain, Escape", 0, "Inbox", escape, 1500, 0, inbox.c_str()},
      {"also online, ticked, OK", 1, "Acme Supplies", ticked(ok), 1501, 2, acme.c_str()},
      {"also online, not ticked, OK", 1, "Acme Supplies", ok, 1501, 1, acme.c_str()},
      {"also online, ticked, Cancel", 1, "Acme Supplies", ticked(cancel), 1501, 0, acme.c_str()},
      {"also online, ticked, close box", 1, "Acme Supplies", ticked(closeBox), 1501, 0, acme.c_str()},
      {"permanently, OK", 2, "Invoice 1001", ok, 1502, 1, permanently.c_str()},
      {"permanently, close box", 2, "Invoice 1001", closeBox, 1502, 0, permanently.c_str()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FormSnapshot shown;
    // The snapshot is taken before the action, while the form is still open, and kept outside the
    // lambda for the checks after Show returns.
    m_driver->ExpectForm(c.form, [&](FormView& form) {
      shown = form.Snapshot();
      c.act(form);
    });
    DocManDeleteDialog dialog(c.place);
    // The answer is 0 for a refusal, 1 for OK and 2 for OK with the box ticked. Kind 1 with a tick
    // and OK gives 2 from form 1501, while the same tick followed by Cancel gives 0.
    EXPECT_EQ(dialog.Show(c.kind), c.answer);
    m_driver->VerifyAllUsed();

    EXPECT_EQ(shown.title, "Delete Attachment");
    EXPECT_TRUE(shown.modal);
    ASSERT_NE(shown.Find(100), nullptr);
    EXPECT_EQ(shown.Find(100)->title, c.question);
    ASSERT_NE(shown.Find(51), nullptr);
    ASSERT_NE(shown.Find(52), nullptr);
    // Box 101 belongs to form 1501 alone. Its value "0" was read before the action, so even the
    // ticked cases prove that it starts unticked.
    if (c.form == 1501) {
      ASSERT_NE(shown.Find(101), nullptr);
      EXPECT_EQ(shown.Find(101)->title, "Also permanently delete this document from online storage");
      EXPECT_EQ(shown.Find(101)->value, "0");
    } else {
      EXPECT_EQ(shown.Find(101), nullptr);
    }
  }
}

TEST_F(DeleteDialog, AnotherKindShowsNothingAndConfirmsNothing) {
  // 3 and -1 lie just outside the kinds 0 to 2, and 1500 is a form number passed as a kind.
  for (std::int32_t kind : {3, -1, 1500}) {
    DocManDeleteDialog dialog("Inbox");
    EXPECT_EQ(dialog.Show(kind), 0) << kind;
  }
  EXPECT_TRUE(m_driver->Forms().empty());
}

// The place goes into the question as it stands: percent signs are no
// placeholders, and a long name is neither cut nor overruns anything.
TEST_F(DeleteDialog, ThePlaceIsShownWholeAndLiterally) {
  const std::string places[] = {"100% Cotton %s %d %n Ltd", std::string(300, 'W') + " & Sons"};
  for (const std::string& place : places) {
    std::string question;
    m_driver->ExpectForm(1500, [&](FormView& form) {
      question = form.Snapshot().Find(100)->title;
      form.Click(51);
    });
    DocManDeleteDialog dialog(place.c_str());
    EXPECT_EQ(dialog.Show(0), 1);
    // The second place is 307 characters long, and its ampersand must come through unchanged too.
    EXPECT_EQ(question, "Are you sure you want to delete this attachment from this " + place + "?");
  }
}

}  // namespace
}  // namespace kxtest
