// The host's main frame and the callbacks waiting for it, the modal state,
// the host user whose settings apply, and the one-time messages.
#include "host/standin/hostui.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "host/hostuilib.h"
#include "host/sim.h"
#include "host/standin/forms.h"
#include "host/standin/hoststate.h"

class CMainFrame {};

namespace korvex::standin {
namespace {
std::mutex g_frameMutex;
std::vector<MainFrameCreatedCallback> g_waiting;
CMainFrame* g_frame = nullptr;

std::atomic<int> g_modalDepth{0};

std::mutex g_settingsMutex;
std::function<std::string()> g_userSource;
std::function<void(KXCommandMap&)> g_contextSource;

// One-time messages live in an INI file of the data folder: a section per
// host user, a key per message, the answer as its value.
std::string OneTimeMessageFile() {
  return (DataFolder() / "kxonetime.ini").string();
}

// The user's name as a section name: brackets and line breaks, which would
// end the section's header, become underscores.
std::string UserSection() {
  std::string name = CurrentHostUserName();
  for (char& c : name) {
    if (c == '[' || c == ']' || c == '\r' || c == '\n') c = '_';
  }
  return "User " + name;
}

}  // namespace

CMainFrame* CreateMainFrame() {
  std::vector<MainFrameCreatedCallback> waiting;
  CMainFrame* frame;
  {
    std::lock_guard<std::mutex> lock(g_frameMutex);
    if (g_frame == nullptr) {
      static CMainFrame theFrame;
      g_frame = &theFrame;
      waiting.swap(g_waiting);
    }
    frame = g_frame;
  }
  for (MainFrameCreatedCallback cb : waiting) cb(frame);
  return frame;
}

CMainFrame* MainFrame() {
  std::lock_guard<std::mutex> lock(g_frameMutex);
  return g_frame;
}

void EnterModalState() {
  ++g_modalDepth;
}

void LeaveModalState() {
  int depth = g_modalDepth.load();
  while (depth > 0 && !g_modalDepth.compare_exchange_weak(depth, depth - 1)) {
  }
}

void SetHostUserNameSource(std::function<std::string()> source) {
  std::lock_guard<std::mutex> lock(g_settingsMutex);
  g_userSource = std::move(source);
}

std::string CurrentHostUserName() {
  std::function<std::string()> source;
  {
    std::lock_guard<std::mutex> lock(g_settingsMutex);
    source = g_userSource;
  }
  if (source) return source();
  // By default the settings follow the current user of the open company file.
  return korvex::sim::CurrentUserName();
}

void SetCommandContextSource(std::function<void(KXCommandMap& map)> source) {
  std::lock_guard<std::mutex> lock(g_settingsMutex);
  g_contextSource = std::move(source);
}

void FillCommandContext(KXCommandMap& map) {
  std::function<void(KXCommandMap&)> source;
  {
    std::lock_guard<std::mutex> lock(g_settingsMutex);
    source = g_contextSource;
  }
  if (source) {
    source(map);
  } else if (FormWinTag* form = forms::ActiveForm()) {
    // By default the window in front, a form of the forms library, adds its
    // commands.
    forms::SendCommandContext(form, &map);
  }
}

}  // namespace korvex::standin

void TellMeWhenTheMainFrameIsCreated(MainFrameCreatedCallback callback) {
  if (callback == nullptr) return;
  CMainFrame* frame;
  {
    std::lock_guard<std::mutex> lock(korvex::standin::g_frameMutex);
    frame = korvex::standin::g_frame;
    if (frame == nullptr) korvex::standin::g_waiting.push_back(callback);
  }
  if (frame != nullptr) callback(frame);
}

HWND GetKXFrameWind() {
  return korvex::standin::HostFrameWindow();
}

bool InModalState() {
  return korvex::standin::g_modalDepth.load() > 0;
}

bool OneTimeMessageAsked(std::int32_t messageId, std::int32_t* answer) {
  char key[16];
  std::snprintf(key, sizeof key, "%d", static_cast<int>(messageId));
  char value[32] = {0};
  std::string file = korvex::standin::OneTimeMessageFile();
  std::string section = korvex::standin::UserSection();
  Util::_UtilGetPrivateProfileString(section.c_str(), key, "", value, sizeof value, file.c_str(), __FILE__, __LINE__);
  if (value[0] == 0) return false;
  if (answer != nullptr) *answer = static_cast<std::int32_t>(std::strtol(value, nullptr, 10));
  return true;
}

void SetOneTimeMessageAsked(std::int32_t messageId, std::int32_t answer) {
  char key[16];
  char value[16];
  std::snprintf(key, sizeof key, "%d", static_cast<int>(messageId));
  std::snprintf(value, sizeof value, "%d", static_cast<int>(answer));
  std::string file = korvex::standin::OneTimeMessageFile();
  std::string section = korvex::standin::UserSection();
  if (!Util::_UtilWritePrivateProfileString(section.c_str(), key, value, file.c_str(), __FILE__, __LINE__)) {
    KX_MESSAGE(Util::Ops::kLevelError, Util::Ops::kEventGeneral)
    ("One-time message %d could not be marked asked.", static_cast<int>(messageId));
  }
}
