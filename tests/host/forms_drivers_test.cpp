// The two UI drivers: the scripted one fails a test on what it did not
// expect; the terminal one runs forms and messages from a script stream.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <sstream>

#include "host/hostformslib.h"
#include "shell/console.h"
#include "shell/terminaldriver.h"
#include "tests/host/forms_fixture.h"

namespace kxtest {
namespace {

using korvex::sim::FormView;

class FormsDriversTest : public HostTest {};

TEST_F(FormsDriversTest, TheScriptedDriverFailsOnWhatItDidNotExpect) {
  // The macro passes only if its block raises exactly one non-fatal failure containing the given
  // text. The driver lives inside the block, so what it reports on destruction is caught too. The
  // inner EXPECT_EQ must hold, or it would be a second failure.
  EXPECT_NONFATAL_FAILURE(
      {
        ScriptedUiDriver driver;
        RecordingForm form;
        EXPECT_EQ(form.Show(500), 52);  // closed by its close box
      },
      "unexpected form 500");
  EXPECT_NONFATAL_FAILURE(
      {
        ScriptedUiDriver driver;
        KXWarnMsgO3(0, KX_SOURCE_CONTEXT(), static_cast<short>(2216), false);
      },
      "unexpected message 2216");
  // Nothing in the block opens the form, so the failure can only come when the driver is destroyed
  // with an expectation still unmet.
  EXPECT_NONFATAL_FAILURE(
      {
        ScriptedUiDriver driver;
        driver.ExpectForm(500);
      },
      "did not happen");
  EXPECT_NONFATAL_FAILURE(
      {
        ScriptedUiDriver driver;
        driver.ExpectMessage(2217);
      },
      "were not shown");
  // The expected form does open, but its script does nothing, so control returns to the driver
  // with the form still showing.
  EXPECT_NONFATAL_FAILURE(
      {
        ScriptedUiDriver driver;
        driver.ExpectForm(500, [](FormView&) {});
        RecordingForm form;
        form.Show(500);
      },
      "left it open");
}

TEST_F(FormsDriversTest, TheScriptedDriverAnswersMessagesPerNumberAndRecordsThem) {
  ScriptedUiDriver driver;
  // Answers are queued per message number: the two for 19200 are used up in order, 35 then 36,
  // whatever other messages come between them.
  driver.ExpectMessage(2216).ExpectMessage(19200, 35).ExpectMessage(19200, 36).ExpectMessageText("Name is Empty");
  KXWarnMsgO3(0, KX_SOURCE_CONTEXT(), static_cast<short>(2216), false);
  EXPECT_EQ(KXActionMessageO(0, KX_SOURCE_CONTEXT(), nullptr, 19200, nullptr, false), 35);
  KXWarnMsgO3(0, KX_SOURCE_CONTEXT(), "Name is Empty", false);
  EXPECT_EQ(KXActionMessageO(0, KX_SOURCE_CONTEXT(), nullptr, 19200, nullptr, false), 36);
  // A message given as text has no number and is recorded as -1.
  EXPECT_EQ(driver.MessageNumbers(), (std::vector<int>{2216, 19200, -1, 19200}));
}

// A form like the sign-in form: a user id, a password, a check box, and an
// OK that keeps the form open while the user id is empty.
struct SignInLike {
  // The binders below capture `this`, so an object of this type must stay where it was built; a
  // copy's binders would still read and write the original.
  Util::TString user;
  Util::TString password;
  // Starts ticked, so the script's "untick" leaves a change that the test can see.
  bool remember = true;
  FOBinder<Util::TString> userBinder{[this] { return user; },
                                     [this](const Util::TString& v, const CBFunctor0&) {
                                       user = v;
                                       return 0;
                                     }};
  FOBinder<Util::TString> passwordBinder{[this] { return password; },
                                         [this](const Util::TString& v, const CBFunctor0&) {
                                           password = v;
                                           return 0;
                                         }};

  static std::int32_t Proc(FormWinTag* form, FormEventType event, FormObjTag*, short id, std::int32_t, std::int32_t) {
    auto* self = static_cast<SignInLike*>(FormWinGetRefCon(form));
    // Only a click on object 51, the OK button, is handled. Other events and clicks return 0,
    // which leaves them to their normal course.
    if (self == nullptr || event != kFormEvtObjClick || id != 51) return 0;
    if (self->user.IsEmpty()) {
      KXWarnMsgO3(0, KX_SOURCE_CONTEXT(), static_cast<short>(2216), false);
      // Runs once the warning is answered and puts the selection on edit 101, the empty user id,
      // while the form stays open.
      FormWinSelectObj(form, 101, 2);
      return kFormClickKeepOpen;
    }
    return 0;
  }

  short Show() {
    // Preset to the Cancel id, so a form that never opens or closes without a closing id reads as
    // cancelled.
    short closingId = 52;
    // The initialisers carry no object ids, so their order matters: the first binder serves edit
    // 101 and the second password 102. The call is modal, so the binders and closingId outlive the
    // form.
    FormWinCreate(TestFormsInstance(), 510, &Proc, this, 0, nullptr, 0, 0, 0, true, &closingId,
                  {FOInitBinder(&userBinder), FOInitBinder(&passwordBinder), FOInitCheckBox(&remember)}, 0);
    return closingId;
  }
};

TEST_F(FormsDriversTest, TheTerminalDriverRunsAFormAndAMessageFromAScript) {
  // A script's form takes the indented lines under the command.
  std::istringstream in(
      "  click Sign In\n"
      "\n"                  // passed over; warning 2216 reads no line
      "  set 102 inline\n"  // refused: a password is typed on its own line
      "  set 102\n"
      "    pa55 word\n"
      "  set \"Delete this attachment from this %s?\" alice smith\n"
      "  untick Remember my User ID\n"
      "  frobnicate\n"
      "  click 100\n"
      "  show\n"
      "  enter\n"
      "names\n");
  std::ostringstream out, err;
  kxshell::Console console(in, out, err, "test.kx");
  kxshell::TerminalUiDriver driver(console);
  korvex::sim::SetUiDriver(&driver);
  SignInLike form;
  short closingId = form.Show();
  // The driver is a local of this test, so the simulator must let go of its address before it is
  // destroyed.
  korvex::sim::SetUiDriver(nullptr);

  // The first click met an empty user id and was kept open; the closing 51 comes from "enter" near
  // the end of the script.
  EXPECT_EQ(closingId, 51);
  EXPECT_EQ(form.user, "alice smith");  // a label names the edit after it
  // The indentation is dropped but the space inside the password is kept.
  EXPECT_EQ(form.password, "pa55 word");
  EXPECT_FALSE(form.remember);
  EXPECT_TRUE(driver.TakeFailure());  // the bad lines fail the command
  std::string shown = out.str() + err.str();
  // Both streams are searched, so neither the accepted password nor the refused inline one may be
  // echoed, even within an error message.
  EXPECT_EQ(shown.find("pa55"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("inline"), std::string::npos) << shown;
  EXPECT_NE(out.str().find("[warning 2216]"), std::string::npos);
  // Eight stars stand for a password of nine characters, so the mask does not give away its
  // length.
  EXPECT_NE(out.str().find("102 password = \"********\""), std::string::npos) << shown;
  EXPECT_NE(out.str().find("form 510> untick Remember my User ID\n"), std::string::npos) << shown;
  EXPECT_NE(err.str().find("test.kx:3: error: a password is typed on the line after \"set 102\""), std::string::npos)
      << shown;
  EXPECT_NE(err.str().find("test.kx:8: error: unknown command \"frobnicate\" (type \"help\")"), std::string::npos)
      << shown;
  EXPECT_NE(err.str().find("test.kx:9: error: not done: object 100 is a text"), std::string::npos) << shown;
  EXPECT_NE(out.str().find("form 510 closed by 51"), std::string::npos);
  // The line after the form's lines is left for the shell.
  std::string next;
  EXPECT_EQ(console.ReadLine("", next), kxshell::Console::Read::kLine);
  EXPECT_EQ(next, "names");
}

TEST_F(FormsDriversTest, AFormTheScriptDoesNotAnswerIsCancelledAndItsCommandFails) {
  struct Case {
    const char* script;
    const char* error;
  };
  for (Case c : {Case{"status\n", "test.kx:7: error: form 510 \"Objects\" opened and the script has no lines"},
                 Case{"  set 101 bob\nstatus\n", "test.kx:7: error: form 510 \"Objects\" was still open after"}}) {
    std::istringstream in(c.script);
    std::ostringstream out, err;
    kxshell::Console console(in, out, err, "test.kx");
    // Sets the line number that the errors cite for the command, although the stream here holds
    // only the lines after it.
    console.SetCommandLine(7);
    kxshell::TerminalUiDriver driver(console);
    korvex::sim::SetUiDriver(&driver);
    SignInLike form;
    EXPECT_EQ(form.Show(), 52) << c.script;
    korvex::sim::SetUiDriver(nullptr);
    EXPECT_TRUE(driver.TakeFailure());
    EXPECT_NE(err.str().find(c.error), std::string::npos) << err.str();
    std::string next;
    // The unindented line ended the form's input without being consumed, so it is still there as
    // the next command.
    EXPECT_EQ(console.ReadLine("", next), kxshell::Console::Read::kLine);
    EXPECT_EQ(next, "status");
  }
}

TEST_F(FormsDriversTest, AScriptAnswersQuestionsAheadOrOnAnIndentedLine) {
  std::istringstream in("  36\n  yes\nsignout\n");
  std::ostringstream out, err;
  kxshell::Console console(in, out, err, "test.kx");
  // Question 19201 is reported at this line, as no script line answers it. The bad answer "yes" is
  // reported at its own line, 2.
  console.SetCommandLine(4);
  kxshell::TerminalUiDriver driver(console);
  korvex::sim::SetUiDriver(&driver);
  auto ask = [](short id) { return KXActionMessageO(0, KX_SOURCE_CONTEXT(), nullptr, id, nullptr, false); };
  EXPECT_EQ(ask(19200), 36);
  EXPECT_FALSE(driver.TakeFailure());
  // The indented line is used up even though it is refused, and the caller gets 0.
  EXPECT_EQ(ask(19200), 0);  // "yes" is no answer
  EXPECT_TRUE(driver.TakeFailure());
  driver.PrepareAnswer(19200, 35, 2);
  EXPECT_EQ(ask(19200), 35);  // as often as it is asked, reading no line
  EXPECT_EQ(ask(19200), 35);
  // False again after the earlier failure: taking the failure also clears it, so each command is
  // judged by itself.
  EXPECT_FALSE(driver.TakeFailure());
  EXPECT_EQ(ask(19201), 0);  // not prepared, and the next line is not indented
  EXPECT_TRUE(driver.TakeFailure());
  korvex::sim::SetUiDriver(nullptr);
  EXPECT_NE(err.str().find("test.kx:2: error: \"yes\" does not answer question 19200"), std::string::npos) << err.str();
  EXPECT_NE(err.str().find("test.kx:4: error: question 19201 was asked and the script does not answer it"),
            std::string::npos)
      << err.str();
  EXPECT_NE(out.str().find("answer: 35 (\"answer 19200 35\", line 2)"), std::string::npos) << out.str();
  std::string next;
  EXPECT_EQ(console.ReadLine("", next), kxshell::Console::Read::kLine);
  EXPECT_EQ(next, "signout");
}

}  // namespace
}  // namespace kxtest
