// A UI driver for tests: it answers forms and messages from queues the test
// fills, records what was shown, and fails the test on a form or message
// that nothing expected, or on an expectation left unused.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/sim.h"

namespace kxtest {

class ScriptedUiDriver : public korvex::sim::UiDriver {
 public:
  using FormScript = std::function<void(korvex::sim::FormView& form)>;

  struct ShownForm {
    int formId = 0;
    bool modal = false;
    std::string snapshot;  // the form as it opened
    int closingId = -1;    // -1 while it is open
  };

  // Installs itself as the host's driver; the destructor puts the previous
  // one back and fails the test for every expectation left unused.
  ScriptedUiDriver();
  ~ScriptedUiDriver() override;
  ScriptedUiDriver(const ScriptedUiDriver&) = delete;
  ScriptedUiDriver& operator=(const ScriptedUiDriver&) = delete;

  // The next opening of form `formId` is expected; `script` acts on it as the
  // user (a modal form: at once, and it must have closed when the script
  // returns; a modeless form: at its next turn in DriveModelessForms).
  // Expectations of one form are used in the order given.
  ScriptedUiDriver& ExpectForm(int formId, FormScript script = {});
  // Any number of openings of the modeless form `formId` are expected from
  // now on, each left to the test (no script acts on it).
  ScriptedUiDriver& AllowModelessForm(int formId);
  // The same with a script that clicks `objectId`.
  ScriptedUiDriver& ExpectFormClick(int formId, int objectId);
  // The next message of host number (or action template) `number` is
  // expected and answered with `answer`.
  ScriptedUiDriver& ExpectMessage(int number, int answer = 0);
  // The next message shown by this exact text is expected.
  ScriptedUiDriver& ExpectMessageText(const std::string& text, int answer = 0);

  // The next open-file dialog is expected and answered with the files
  // `paths` (none: the user cancels it).
  ScriptedUiDriver& ExpectFileDialog(std::vector<std::string> paths);

  // Fails the test for each expectation left unused, then forgets them.
  void VerifyAllUsed();

  // Forgets the forms and messages shown so far (expectations stay).
  void ForgetShown() {
    m_forms.clear();
    m_messages.clear();
  }

  const std::vector<ShownForm>& Forms() const { return m_forms; }
  const std::vector<korvex::sim::ShownMessage>& Messages() const { return m_messages; }
  // The open-file dialogs shown, as the module set them up.
  const std::vector<korvex::sim::OpenFileDialog>& FileDialogs() const { return m_fileDialogs; }
  // The numbers of the messages shown, in order (-1 for one shown by text).
  std::vector<int> MessageNumbers() const;

  int AnswerMessage(const korvex::sim::ShownMessage& message) override;
  void FormOpened(korvex::sim::FormView& form) override;
  void RunModalForm(korvex::sim::FormView& form) override;
  void DriveForm(korvex::sim::FormView& form) override;
  void FormClosed(int formId, int closingId) override;
  bool ChooseFiles(const korvex::sim::OpenFileDialog& dialog, std::vector<std::string>& paths) override;

 private:
  korvex::sim::UiDriver* m_previous = nullptr;
  std::map<int, std::deque<FormScript>> m_formQueue;
  std::set<int> m_allowed;
  std::map<std::uint64_t, FormScript> m_modelessScripts;  // by form serial
  std::map<int, std::deque<int>> m_messageQueue;
  std::map<std::string, std::deque<int>> m_textQueue;
  std::vector<ShownForm> m_forms;
  std::vector<korvex::sim::ShownMessage> m_messages;
  std::deque<std::vector<std::string>> m_fileQueue;
  std::vector<korvex::sim::OpenFileDialog> m_fileDialogs;
};

}  // namespace kxtest
