// The two UI drivers: the scripted one fails a test on what it did not
// expect; the terminal one runs forms and messages from a script stream.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <sstream>

#include "host/hostformslib.h"
#include "shell/terminaldriver.h"
#include "tests/host/forms_fixture.h"

namespace kxtest {
namespace {

using korvex::sim::FormView;

class FormsDriversTest : public HostTest {};

TEST_F(FormsDriversTest, TheScriptedDriverFailsOnWhatItDidNotExpect) {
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
  driver.ExpectMessage(2216).ExpectMessage(19200, 35).ExpectMessage(19200, 36).ExpectMessageText("Name is Empty");
  KXWarnMsgO3(0, KX_SOURCE_CONTEXT(), static_cast<short>(2216), false);
  EXPECT_EQ(KXActionMessageO(0, KX_SOURCE_CONTEXT(), nullptr, 19200, nullptr, false), 35);
  KXWarnMsgO3(0, KX_SOURCE_CONTEXT(), "Name is Empty", false);
  EXPECT_EQ(KXActionMessageO(0, KX_SOURCE_CONTEXT(), nullptr, 19200, nullptr, false), 36);
  EXPECT_EQ(driver.MessageNumbers(), (std::vector<int>{2216, 19200, -1, 19200}));
}

// A form like the sign-in form: a user id, a password, a check box, and an
// OK that keeps the form open while the user id is empty.
struct SignInLike {
  Util::TString user;
  Util::TString password;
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
    if (self == nullptr || event != kFormEvtObjClick || id != 51) return 0;
    if (self->user.IsEmpty()) {
      KXWarnMsgO3(0, KX_SOURCE_CONTEXT(), static_cast<short>(2216), false);
      FormWinSelectObj(form, 101, 2);
      return kFormClickKeepOpen;
    }
    return 0;
  }

  short Show() {
    short closingId = 52;
    FormWinCreate(TestFormsInstance(), 510, &Proc, this, 0, nullptr, 0, 0, 0, true, &closingId,
                  {FOInitBinder(&userBinder), FOInitBinder(&passwordBinder), FOInitCheckBox(&remember)}, 0);
    return closingId;
  }
};

TEST_F(FormsDriversTest, TheTerminalDriverRunsAFormAndAMessageFromAScript) {
  std::istringstream in(
      "click Sign In\n"
      "\n"                // the answer to warning 2216
      "set 102 inline\n"  // refused: a password is typed on its own line
      "set 102\n"
      "pa55 word\n"
      "set \"Delete this attachment from this %s?\" alice smith\n"
      "untick Remember my User ID\n"
      "frobnicate\n"
      "click 100\n"
      "enter\n");
  std::ostringstream out;
  kxshell::TerminalUiDriver driver(in, out, false);
  korvex::sim::SetUiDriver(&driver);
  SignInLike form;
  short closingId = form.Show();
  korvex::sim::SetUiDriver(nullptr);

  EXPECT_EQ(closingId, 51);
  EXPECT_EQ(form.user, "alice smith");  // a label names the edit after it
  EXPECT_EQ(form.password, "pa55 word");
  EXPECT_FALSE(form.remember);
  std::string shown = out.str();
  EXPECT_EQ(shown.find("pa55"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("inline"), std::string::npos) << shown;
  EXPECT_NE(shown.find("[warning 2216]"), std::string::npos);
  EXPECT_NE(shown.find("102 password = \"********\""), std::string::npos) << shown;
  EXPECT_NE(shown.find("unknown command \"frobnicate\""), std::string::npos);
  EXPECT_NE(shown.find("not done: object 100 is a text"), std::string::npos);
  EXPECT_NE(shown.find("form 510 closed by 51"), std::string::npos);
}

TEST_F(FormsDriversTest, TheTerminalDriverClosesAFormWhenTheScriptEnds) {
  std::istringstream in("set 101 bob\n");
  std::ostringstream out;
  kxshell::TerminalUiDriver driver(in, out, false);
  korvex::sim::SetUiDriver(&driver);
  SignInLike form;
  EXPECT_EQ(form.Show(), 52);
  // A message after the end of the input takes its default answer.
  EXPECT_EQ(KXActionMessageO(0, KX_SOURCE_CONTEXT(), nullptr, 19200, nullptr, false), 0);
  korvex::sim::SetUiDriver(nullptr);
  EXPECT_EQ(form.user, "bob");
  EXPECT_NE(out.str().find("input ended"), std::string::npos);
}

TEST_F(FormsDriversTest, TheTerminalDriverAnswersActionMessagesByNumber) {
  std::istringstream in("yes\n36\n");
  std::ostringstream out;
  kxshell::TerminalUiDriver driver(in, out, false);
  korvex::sim::SetUiDriver(&driver);
  EXPECT_EQ(KXActionMessageO(0, KX_SOURCE_CONTEXT(), nullptr, 19200, nullptr, false), 36);
  korvex::sim::SetUiDriver(nullptr);
  EXPECT_NE(out.str().find("an answer is a number"), std::string::npos);
}

}  // namespace
}  // namespace kxtest
