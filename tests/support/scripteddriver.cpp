/*
 * Plays the user for the host's forms, messages and file dialogs by taking answers from first-in,
 * first-out queues that the test fills beforehand. Each callback records what was shown, then uses
 * up one expectation or adds a test failure and falls back to a harmless answer so the run can go
 * on. A modal form runs its script inside RunModalForm; a modeless one has its script set aside by
 * FormOpened and run by a later DriveForm.
 */
#include "tests/support/scripteddriver.h"

#include <gtest/gtest.h>

namespace kxtest {

using korvex::sim::FormView;
using korvex::sim::ShownMessage;

// The current driver is read in the initializer, before this one takes its place.
ScriptedUiDriver::ScriptedUiDriver() : m_previous(korvex::sim::GetUiDriver()) {
  korvex::sim::SetUiDriver(this);
}

ScriptedUiDriver::~ScriptedUiDriver() {
  korvex::sim::SetUiDriver(m_previous);
  VerifyAllUsed();
}

ScriptedUiDriver& ScriptedUiDriver::ExpectForm(int formId, FormScript script) {
  m_formQueue[formId].push_back(std::move(script));
  return *this;
}

ScriptedUiDriver& ScriptedUiDriver::AllowModelessForm(int formId) {
  m_allowed.insert(formId);
  return *this;
}

ScriptedUiDriver& ScriptedUiDriver::ExpectFormClick(int formId, int objectId) {
  // The object id is captured by value, since the click happens only when the form is driven.
  return ExpectForm(formId, [objectId](FormView& form) { EXPECT_TRUE(form.Click(objectId)) << form.LastError(); });
}

ScriptedUiDriver& ScriptedUiDriver::ExpectMessage(int number, int answer) {
  m_messageQueue[number].push_back(answer);
  return *this;
}

ScriptedUiDriver& ScriptedUiDriver::ExpectMessageText(const std::string& text, int answer) {
  m_textQueue[text].push_back(answer);
  return *this;
}

ScriptedUiDriver& ScriptedUiDriver::ExpectFileDialog(std::vector<std::string> paths) {
  m_fileQueue.push_back(std::move(paths));
  return *this;
}

bool ScriptedUiDriver::ChooseFiles(const korvex::sim::OpenFileDialog& dialog, std::vector<std::string>& paths) {
  m_fileDialogs.push_back(dialog);
  if (m_fileQueue.empty()) {
    // ADD_FAILURE is not fatal, so the call still returns, with the dialog answered as cancelled.
    ADD_FAILURE() << "unexpected open-file dialog \"" << dialog.title << "\"";
    return false;
  }
  paths = std::move(m_fileQueue.front());
  m_fileQueue.pop_front();
  // An expectation with an empty path list was used up, yet counts as the user cancelling.
  return !paths.empty();
}

void ScriptedUiDriver::VerifyAllUsed() {
  for (auto& [id, queue] : m_formQueue) {
    if (!queue.empty()) ADD_FAILURE() << queue.size() << " expected opening(s) of form " << id << " did not happen";
  }
  for (auto& [number, queue] : m_messageQueue) {
    if (!queue.empty()) ADD_FAILURE() << queue.size() << " expected message(s) " << number << " were not shown";
  }
  for (auto& [text, queue] : m_textQueue) {
    if (!queue.empty()) ADD_FAILURE() << "the expected message \"" << text << "\" was not shown";
  }
  if (!m_fileQueue.empty()) ADD_FAILURE() << m_fileQueue.size() << " expected open-file dialog(s) were not shown";
  // Emptying the queues keeps the destructor from reporting the same leftovers again after a test
  // has called this itself.
  m_formQueue.clear();
  m_fileQueue.clear();
  m_messageQueue.clear();
  m_textQueue.clear();
}

std::vector<int> ScriptedUiDriver::MessageNumbers() const {
  std::vector<int> numbers;
  for (const ShownMessage& m : m_messages) {
    numbers.push_back(m.hostMessage >= 0 ? m.hostMessage : m.templateId);
  }
  return numbers;
}

int ScriptedUiDriver::AnswerMessage(const ShownMessage& message) {
  m_messages.push_back(message);
  // A host message number wins, then the template id of an action message; otherwise -1 selects
  // the lookup by text. With hostMessage -1 and templateId 40, an action message gives 40, while
  // another kind gives -1.
  int number = message.hostMessage >= 0                      ? message.hostMessage
               : message.kind == ShownMessage::Kind::kAction ? message.templateId
                                                             : -1;
  if (number >= 0) {
    auto it = m_messageQueue.find(number);
    if (it != m_messageQueue.end() && !it->second.empty()) {
      int answer = it->second.front();
      it->second.pop_front();
      return answer;
    }
  } else {
    auto it = m_textQueue.find(message.text);
    if (it != m_textQueue.end() && !it->second.empty()) {
      int answer = it->second.front();
      it->second.pop_front();
      return answer;
    }
  }
  ADD_FAILURE() << "unexpected message " << number << ": \"" << message.text << "\" (from " << message.function << ")";
  // Reached with a number or text whose queue is absent or used up; the caller still gets an
  // answer, 0.
  return 0;
}

void ScriptedUiDriver::FormOpened(FormView& form) {
  ShownForm shown;
  shown.formId = form.FormId();
  shown.modal = form.IsModal();
  shown.snapshot = form.Text();
  // Recorded before the checks, so that unexpected forms are listed too.
  m_forms.push_back(shown);
  if (shown.modal) return;  // RunModalForm takes its expectation
  if (m_allowed.count(shown.formId) != 0) return;
  auto it = m_formQueue.find(shown.formId);
  if (it == m_formQueue.end() || it->second.empty()) {
    ADD_FAILURE() << "unexpected form " << shown.formId << ":\n" << shown.snapshot;
    return;
  }
  // Keyed by serial rather than form id, so two open copies of one form each keep their own
  // script.
  m_modelessScripts[form.serial()] = std::move(it->second.front());
  it->second.pop_front();
}

void ScriptedUiDriver::RunModalForm(FormView& form) {
  int id = form.FormId();
  auto it = m_formQueue.find(id);
  if (it == m_formQueue.end() || it->second.empty()) {
    ADD_FAILURE() << "unexpected form " << id << ":\n" << form.Text();
    // Closed here because no script will do it.
    form.CloseWindow();
    return;
  }
  // Taken off the queue before it runs, so a script that opens the same form again meets the next
  // expectation, not its own.
  FormScript script = std::move(it->second.front());
  it->second.pop_front();
  if (script) script(form);
  if (form.IsOpen()) {
    ADD_FAILURE() << "the script of modal form " << id << " left it open:\n" << form.Text();
    form.CloseWindow();
  }
}

void ScriptedUiDriver::DriveForm(FormView& form) {
  auto it = m_modelessScripts.find(form.serial());
  if (it == m_modelessScripts.end()) return;
  FormScript script = std::move(it->second);
  // Erased before the call, so the script runs for one turn only and later turns leave the form
  // alone.
  m_modelessScripts.erase(it);
  if (script) script(form);
}

void ScriptedUiDriver::FormClosed(int formId, int closingId) {
  // Searches from the newest record back for one still open. If form 7 was opened twice and
  // neither has closed, the first close marks the second opening.
  for (auto it = m_forms.rbegin(); it != m_forms.rend(); ++it) {
    if (it->formId == formId && it->closingId == -1) {
      it->closingId = closingId;
      break;
    }
  }
}

}  // namespace kxtest
