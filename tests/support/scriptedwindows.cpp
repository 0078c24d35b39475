/*
 * Replaces three entries of the bridge library with recording windows and offers lookups over the
 * host's open windows. A launch creates a record, keeps it in the fixture's list and hands it to
 * the new window, which adds list sizes on loading and refreshing and marks the record on closing.
 * Tests read the records, which stay valid after their windows are gone.
 */
#include "tests/support/scriptedwindows.h"

#include "paperdeck/doccenterdataprovider.h"

namespace kxtest {
namespace {

namespace sim = korvex::sim;

constexpr char kLibrary[] = "FeaturesBridgeLib";

class RecordingWindow : public sim::BridgeWindow {
 public:
  // `closingState` points into the ScriptedWindows, which must therefore outlive the window's
  // closing.
  RecordingWindow(std::shared_ptr<ScriptedWindows::Window> record, const std::string& entry,
                  const AttachmentsExistType* closingState)
      : m_record(std::move(record)), m_entry(entry), m_closingState(closingState) {}

  void Loaded() override { Read(); }
  void Refresh(const std::string& entry) override {
    m_record->refreshes.push_back(entry);
    Read();
  }
  void Closing() override {
    m_record->closed = true;
    // The state is read at closing time, so a test may still choose it while the dialog is open.
    if (m_entry == "LaunchAttachDialog" && *m_closingState != kAttachmentsNotDetermined) {
      DocManController::SetAttachmentsExistClosingState(*m_closingState);
    }
  }

 private:
  // Only the size is kept, so a list of 2 documents that grows to 3 before a refresh leaves counts
  // of 2, 3.
  void Read() {
    if (m_entry == "LaunchDocCenter") m_record->counts.push_back(DocCenterDataProvider::GetAllDocs(0).size());
    if (m_entry == "LaunchAttachDialog") {
      m_record->counts.push_back(DocCenterDataProvider::GetAttachDialogDocs(0).size());
    }
    if (m_entry == "LaunchMiniDocCenter") {
      m_record->counts.push_back(DocCenterDataProvider::GetMiniDocCenterDocs(0).size());
    }
  }

  std::shared_ptr<ScriptedWindows::Window> m_record;
  std::string m_entry;
  const AttachmentsExistType* m_closingState;
};

}  // namespace

ScriptedWindows::ScriptedWindows() {
  for (const char* entry : {"LaunchDocCenter", "LaunchAttachDialog", "LaunchMiniDocCenter"}) {
    // The callback keeps `this`, which is why the destructor has to unregister every entry set
    // here.
    sim::SetBridgeEntry(kLibrary, entry, [this, entry](const sim::BridgeLaunch& launch) {
      auto record = std::make_shared<Window>();
      record->launch = launch;
      m_made.push_back(record);
      return std::make_unique<RecordingWindow>(record, entry, &m_closingState);
    });
  }
}

ScriptedWindows::~ScriptedWindows() {
  for (const char* entry : {"LaunchDocCenter", "LaunchAttachDialog", "LaunchMiniDocCenter"}) {
    sim::SetBridgeEntry(kLibrary, entry, nullptr);
  }
}

HWND FrontWindow() {
  for (const sim::WindowInfo& w : sim::Windows()) {
    if (w.front) return w.handle;
  }
  return nullptr;
}

sim::WindowInfo WindowInfoOf(HWND window) {
  for (const sim::WindowInfo& w : sim::Windows()) {
    if (w.handle == window) return w;
  }
  return {};
}

bool FormOfWindow(HWND window, sim::FormView& form) {
  // The open forms and the windows come in the same order.
  std::vector<sim::WindowInfo> windows = sim::Windows();
  std::vector<sim::FormView> forms = sim::OpenForms();
  // Pairs window i with form i; the bound on both sizes guards against lists of unequal length.
  for (std::size_t i = 0; i < windows.size() && i < forms.size(); ++i) {
    if (windows[i].handle != window) continue;
    form = forms[i];
    return true;
  }
  return false;
}

const ScriptedWindows::Window* ScriptedWindows::Of(HWND window) const {
  for (const auto& made : m_made) {
    // Matches on the handle passed at launch, so a closed window's record can still be found.
    if (made->launch.window == window) return made.get();
  }
  return nullptr;
}

}  // namespace kxtest
