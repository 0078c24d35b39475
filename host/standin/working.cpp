// HostToolsLib's working display.  The host runs headless here, so the
// display is a state that the sim's observer (the shell's progress line, a
// test) follows, and its cancel button is pressed by the sim: at once from
// any thread, or on a given progress report.
#include <atomic>
#include <mutex>

#include "host/hosttoolslib.h"
#include "host/sim.h"

namespace korvex::standin {
namespace {

struct WorkingDisplay {
  std::mutex mutex;
  sim::WorkingDisplayState state;
  std::int32_t total = 0;
  std::int32_t done = 0;
  int abortAfter = 0;  // progress reports left until the cancel button is pressed
  std::function<void(const sim::WorkingDisplayState&)> observer;
};

WorkingDisplay& Display() {
  static WorkingDisplay display;
  return display;
}

std::atomic<bool> g_userAborted{false};

int PercentOf(std::int32_t done, std::int32_t total) {
  if (total <= 0 || done >= total) return 100;
  if (done <= 0) return 0;
  return static_cast<int>(static_cast<std::int64_t>(done) * 100 / total);
}

// Calls the observer outside the lock, so that it may read the display or
// press the cancel button.
void Notify(std::unique_lock<std::mutex>& lock) {
  WorkingDisplay& d = Display();
  auto observer = d.observer;
  sim::WorkingDisplayState state = d.state;
  lock.unlock();
  if (observer) observer(state);
}

void Report(std::int32_t done) {
  WorkingDisplay& d = Display();
  std::unique_lock<std::mutex> lock(d.mutex);
  d.done = done;
  int percent = PercentOf(done, d.total);
  bool changed = percent != d.state.percent;
  d.state.percent = percent;
  if (d.abortAfter > 0 && --d.abortAfter == 0) g_userAborted = true;
  if (changed) Notify(lock);
}

}  // namespace
}  // namespace korvex::standin

using korvex::standin::Display;

void DoWorking(HINSTANCE instance, std::int32_t total, short table, short textId, int /*flags*/) {
  Util::TString title;
  // A missing entry leaves the title empty; the display shows no text then.
  Util::GetResourceManager()->LoadString(instance, table, textId, title, 319);
  korvex::standin::g_userAborted = false;
  auto& d = Display();
  std::unique_lock<std::mutex> lock(d.mutex);
  d.total = total;
  d.done = 0;
  d.state.shown = true;
  d.state.title = title.c_str();
  d.state.percent = 0;
  korvex::standin::Notify(lock);
}

void PercentValue(std::int32_t done, bool /*redrawNow*/) {
  korvex::standin::Report(done);
}

void Percent(std::int32_t step, bool /*redrawNow*/) {
  std::int32_t done;
  {
    std::lock_guard<std::mutex> lock(Display().mutex);
    done = Display().done + step;
  }
  korvex::standin::Report(done);
}

bool UserAborted() {
  return korvex::standin::g_userAborted;
}

void SetUserAborted(bool aborted) {
  korvex::standin::g_userAborted = aborted;
}

void SetWorkingClientTitleString(const char* title) {
  auto& d = Display();
  std::unique_lock<std::mutex> lock(d.mutex);
  d.state.title = title ? title : "";
  korvex::standin::Notify(lock);
}

void EndWorking() {
  auto& d = Display();
  std::unique_lock<std::mutex> lock(d.mutex);
  if (!d.state.shown) return;
  d.state.shown = false;
  korvex::standin::Notify(lock);
}

namespace korvex::sim {

void SetWorkingObserver(std::function<void(const WorkingDisplayState&)> observer) {
  std::lock_guard<std::mutex> lock(standin::Display().mutex);
  standin::Display().observer = std::move(observer);
}

WorkingDisplayState CurrentWorkingDisplay() {
  std::lock_guard<std::mutex> lock(standin::Display().mutex);
  return standin::Display().state;
}

void AbortWorkingAfter(int nth) {
  std::lock_guard<std::mutex> lock(standin::Display().mutex);
  standin::Display().abortAfter = nth > 0 ? nth : 0;
}

void PressWorkingCancel() {
  standin::g_userAborted = true;
}

}  // namespace korvex::sim
