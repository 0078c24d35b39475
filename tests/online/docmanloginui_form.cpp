// The sign-in form as the user sees it: its texts and links, the remembered
// user ID, the checks of OK and Work Offline.
#include <gtest/gtest.h>

#include "host/docprefslib.h"
#include "host/sim.h"
#include "online/docmanloginui.h"
#include "online/docmanutil.h"
#include "tests/support/onlinefixture.h"

namespace kxtest {
namespace {

using korvex::sim::FormSnapshot;
using korvex::sim::FormView;

// Runs the sign-in form through scripts. One m_ui serves the whole test, so what was typed in one
// showing is still there in the next.
class DocManLoginUITest : public OnlineTest {
 protected:
  // Shows the form with the remembered user ID loaded; `script` acts as the
  // user.  Returns the closing id.
  short ShowForm(bool allowWorkOffline, ScriptedUiDriver::FormScript script) {
    // The script is queued before Show, which returns only once the script has closed the form.
    // The user ID is loaded in between because the field, the box and the first focus depend on
    // it.
    Driver().ExpectForm(kSignInForm, std::move(script));
    m_ui.LoadRememberedUserID();
    return m_ui.Show(allowWorkOffline);
  }

  static void SetPreference(const char* name, const char* value) {
    ASSERT_TRUE(DBPreferences::SetUserDBPreference(name, value).Succeeded());
  }
  static std::string Preference(const char* name) {
    Util::TString value;
    // "(none)" stands for a failed read and keeps it apart from a stored empty text.
    if (DBPreferences::GetUserDBPreference(name, value).Failed()) return "(none)";
    return value.c_str();
  }

  // Gives the id of the first object that has the focus, or 0 when none has it.
  static int Focused(const FormSnapshot& shown) {
    for (const auto& o : shown.objects) {
      if (o.focused) return o.id;
    }
    return 0;
  }

  DocManLoginUI m_ui;
};

TEST_F(DocManLoginUITest, FirstSignInEverShowsTheTickedBoxAnEmptyUserIdAndTheTexts) {
  FormSnapshot shown;
  // The snapshot is taken before the click, while the form is still open; the checks then work on
  // that copy after the form is gone.
  EXPECT_EQ(ShowForm(false, [&](FormView& form) { shown = form.Snapshot(), form.Click(52); }), 52);

  EXPECT_EQ(shown.title, "Attached Documents Sign-in");
  EXPECT_TRUE(shown.modal);
  EXPECT_EQ(shown.Find(102)->value, "");
  // The box is ticked although no preference was stored, so remembering is the default.
  EXPECT_EQ(shown.Find(105)->value, "1");
  EXPECT_EQ(Focused(shown), 102);
  EXPECT_EQ(shown.Find(51)->title, "Sign In");
  EXPECT_EQ(shown.Find(108)->title, "Sign in with your Norvane Account to access the Attached Documents feature.");
  // Both links share this part. In the address after it the "&" is written as %26, because a plain
  // one would end the url value and start another parameter of the browser command.
  const std::string prefix = "kxw:browser?HideURL=y&showToolbar=y&browserSize=fullClient&center=y&modal=y&title=";
  EXPECT_EQ(shown.Find(106)->command,
            prefix + "Forgot%20User%20ID?&url=" + Server().BaseUrl() + "/db/main?a=ForgotHalvoroUserID%26what=");
  EXPECT_EQ(shown.Find(107)->command,
            prefix + "Forgot%20Password?&url=" + Server().BaseUrl() + "/db/main?a=ForgotHalvoroPassword%26what=");
  EXPECT_EQ(DocManLoginUI::GetLastUserID(), "");
}

TEST_F(DocManLoginUITest, WorkOfflineIsShownOnlyWhenTheCallerAllowsIt) {
  FormSnapshot with, without;
  EXPECT_EQ(ShowForm(true, [&](FormView& form) { with = form.Snapshot(), form.Click(114); }), 114);
  // Escape gives the same closing id, 52, as a click on object 52 does.
  EXPECT_EQ(ShowForm(false, [&](FormView& form) { without = form.Snapshot(), form.PressEscape(); }), 52);

  for (int id : {112, 113, 114}) {
    EXPECT_TRUE(with.Find(id)->visible) << id;
    EXPECT_FALSE(without.Find(id)->visible) << id;
  }
  EXPECT_EQ(with.Find(113)->title,
            "Alternatively, you may choose to Work Offline, which allows you to only view attachments that were "
            "previously attached locally.");
  // The form gets shorter when the Work Offline part is hidden, so no empty space is left in its
  // place.
  EXPECT_LT(without.height, with.height);
}

TEST_F(DocManLoginUITest, RememberedUserIdFillsTheFieldAndSendsTheFocusToThePassword) {
  SetPreference("DocManShouldRememberUserID", "true");
  SetPreference("DocManUserID", "someone@example.com");
  FormSnapshot shown;
  ShowForm(false, [&](FormView& form) { shown = form.Snapshot(), form.Click(52); });
  EXPECT_EQ(shown.Find(102)->value, "someone@example.com");
  EXPECT_EQ(shown.Find(105)->value, "1");
  // With the user ID already filled in, the password is the first thing missing, so the focus
  // starts there and not on 102.
  EXPECT_EQ(Focused(shown), 104);
  EXPECT_EQ(DocManLoginUI::GetLastUserID(), "someone@example.com");
}

// A user ID is stored, but the box preference decides: the field stays empty, the box shows "0"
// and the focus falls back to the user ID.
TEST_F(DocManLoginUITest, UserIdIsNotReadWhenItIsNotToBeRemembered) {
  SetPreference("DocManShouldRememberUserID", "false");
  SetPreference("DocManUserID", "someone@example.com");
  FormSnapshot shown;
  ShowForm(false, [&](FormView& form) { shown = form.Snapshot(), form.Click(52); });
  EXPECT_EQ(shown.Find(102)->value, "");
  EXPECT_EQ(shown.Find(105)->value, "0");
  EXPECT_EQ(Focused(shown), 102);
}

// Three tries on one open form. A password alone gives 2216 and focus on 102, a user ID alone
// gives 2217 and focus on 104, and both together close the form with 51.
TEST_F(DocManLoginUITest, OkNeedsAUserIdAndAPassword) {
  Driver().ExpectMessage(2216).ExpectMessage(2217);
  short closing = ShowForm(false, [](FormView& form) {
    EXPECT_TRUE(form.Type(104, "secret"));
    EXPECT_TRUE(form.Click(51));
    EXPECT_TRUE(form.IsOpen());
    EXPECT_EQ(Focused(form.Snapshot()), 102);

    EXPECT_TRUE(form.Type(102, "me@example.com"));
    // Empties the password typed for the first try, so that now only the user ID is filled in.
    EXPECT_TRUE(form.Type(104, ""));
    EXPECT_TRUE(form.Click(51));
    EXPECT_TRUE(form.IsOpen());
    EXPECT_EQ(Focused(form.Snapshot()), 104);

    EXPECT_TRUE(form.Type(104, "secret"));
    EXPECT_TRUE(form.Click(51));
  });
  EXPECT_EQ(closing, 51);
  EXPECT_EQ(Driver().MessageNumbers(), (std::vector<int>{2216, 2217}));
  EXPECT_EQ(m_ui.GetUserID(), "me@example.com");
  EXPECT_EQ(m_ui.GetPassword(), "secret");
}

// Saving is a separate step after Show and uses the form's last contents, even when the form was
// closed with 52.
TEST_F(DocManLoginUITest, SavingTheUserIdFollowsTheBox) {
  ShowForm(false, [](FormView& form) {
    form.Type(102, "first@example.com");
    form.Click(52);
  });
  m_ui.SaveRememberedUserID();
  EXPECT_EQ(Preference("DocManShouldRememberUserID"), "true");
  EXPECT_EQ(Preference("DocManUserID"), "first@example.com");

  // Unticked: the stored user ID stays, but is no longer read.
  ShowForm(false, [](FormView& form) {
    form.Type(102, "second@example.com");
    form.Tick(105, false);
    form.Click(52);
  });
  m_ui.SaveRememberedUserID();
  EXPECT_EQ(Preference("DocManShouldRememberUserID"), "false");
  EXPECT_EQ(Preference("DocManUserID"), "first@example.com");
  EXPECT_EQ(DocManLoginUI::GetLastUserID(), "second@example.com");
  m_ui.LoadRememberedUserID();
  EXPECT_EQ(DocManLoginUI::GetLastUserID(), "second@example.com");  // the field keeps what was typed
}

TEST_F(DocManLoginUITest, ForgotLinksRunTheBrowserCommand) {
  ShowForm(false, [](FormView& form) {
    EXPECT_TRUE(form.Click(107)) << form.LastError();
    // Following the link leaves the sign-in form open, so the script still has to close it.
    form.Click(52);
  });
  auto commands = korvex::sim::ExecutedCommands();
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].command, "kxw:browser");
  // rfind with position 0 finds the text only at the very start, so this is a prefix check that
  // ignores whatever follows in the address.
  EXPECT_EQ(commands[0].address.rfind(Server().BaseUrl() + "/db/main?a=ForgotHalvoroPassword", 0), 0u)
      << commands[0].address;
}

// Local storage switched off: Work Offline is never offered.
TEST_F(DocManLoginUITest, NoWorkOfflineWithoutLocalStorage) {
  // Set before the form is shown. The caller below allows Work Offline, so the hidden objects can
  // only be due to this switch.
  SetDebugIni("DocManLocalStorageEnabled", "N");
  FormSnapshot shown;
  ShowForm(true, [&](FormView& form) { shown = form.Snapshot(), form.Click(52); });
  EXPECT_FALSE(shown.Find(114)->visible);
  EXPECT_FALSE(shown.Find(113)->visible);
}

}  // namespace
}  // namespace kxtest
