// The busy animation of FeaturesLib.  The host is headless here: what the
// animation would show goes to the sim's observer (the shell prints it as a
// progress line), and the stop button is pressed through the sim.
#include <algorithm>
#include <mutex>
#include <vector>

#include "host/featureslib.h"
#include "host/sim.h"

// The running animations, innermost last, and the locks around them.
struct CSessionAnimRegistry {
  // Guards `running` and the animations' stop handlers.
  static std::mutex& Mutex() {
    // Where both locks are needed, StopMutex is taken first; the opposite order in one place could
    // deadlock.
    static std::mutex m;
    return m;
  }
  // Held while a stop handler runs, so that withdrawing it waits for it.
  static std::mutex& StopMutex() {
    static std::mutex m;
    return m;
  }
  static std::vector<CSessionAnim*>& Running() {
    static std::vector<CSessionAnim*> r;
    return r;
  }
  // The caller must hold Mutex(), as the vector may change on another thread.
  static CSessionAnim* Innermost() { return Running().empty() ? nullptr : Running().back(); }
  // Lets code outside CSessionAnim, such as PressAnimationStop, reach the handler.
  static CBFunctor0& StopHandlerOf(CSessionAnim* animation) { return animation->m_onStop; }
  static void SetRunning(CSessionAnim* animation, bool running) { animation->m_running = running; }
  static bool IsRunning(const CSessionAnim* animation) { return animation->m_running; }
};

namespace {

// Recursive, so an observer that causes another event on the same thread does not block itself.
std::recursive_mutex g_observerMutex;
std::function<void(const korvex::sim::AnimationEvent&)> g_observer;

void Tell(korvex::sim::AnimationEvent::Kind kind, int style, const char* text) {
  // Held during the observer's call, so events arrive one at a time.
  std::lock_guard<std::recursive_mutex> lock(g_observerMutex);
  if (!g_observer) return;
  korvex::sim::AnimationEvent event;
  event.kind = kind;
  event.style = style;
  event.text = text ? text : "";
  g_observer(event);
}

void TellPhase(const char* phase) {
  Tell(korvex::sim::AnimationEvent::Kind::kPhase, 0, phase);
}

}  // namespace

CSessionAnim::CSessionAnim(int style) : m_style(style) {}

CSessionAnim::~CSessionAnim() {
  // Waits for a stop handler that is still running. Taking the animation off the list then keeps
  // Innermost() from returning a destroyed object.
  std::lock_guard<std::mutex> stopLock(CSessionAnimRegistry::StopMutex());
  std::lock_guard<std::mutex> lock(CSessionAnimRegistry::Mutex());
  auto& running = CSessionAnimRegistry::Running();
  running.erase(std::remove(running.begin(), running.end(), this), running.end());
}

// Runs `work` on the calling thread and returns when it is done. No lock is held around work(), so
// it can register a stop handler or run a nested animation.
void CSessionAnim::DoAnimation(const CBFunctor0& work) {
  {
    std::lock_guard<std::mutex> lock(CSessionAnimRegistry::Mutex());
    if (CSessionAnimRegistry::IsRunning(this)) return;  // already showing: the work is running
    CSessionAnimRegistry::SetRunning(this, true);
    CSessionAnimRegistry::Running().push_back(this);
  }
  Tell(korvex::sim::AnimationEvent::Kind::kStarted, m_style, nullptr);
  work();
  {
    // Once this lock is held no stop handler is running, so none outlasts DoAnimation and whatever
    // it refers to in the caller.
    std::lock_guard<std::mutex> stopLock(CSessionAnimRegistry::StopMutex());
    std::lock_guard<std::mutex> lock(CSessionAnimRegistry::Mutex());
    auto& running = CSessionAnimRegistry::Running();
    // Removed by value, not popped, since an animation started later on another thread may still
    // be last.
    running.erase(std::remove(running.begin(), running.end(), this), running.end());
    CSessionAnimRegistry::SetRunning(this, false);
    // Dropped so that the next run of this animation does not begin with an old handler.
    m_onStop = CBFunctor0();
  }
  Tell(korvex::sim::AnimationEvent::Kind::kFinished, m_style, nullptr);
}

bool CSessionAnim::AdviseUserStopped(const CBFunctor0& onStop) {
  std::lock_guard<std::mutex> lock(CSessionAnimRegistry::Mutex());
  CSessionAnim* animation = CSessionAnimRegistry::Innermost();
  if (animation == nullptr) return false;
  // The handler belongs to the innermost animation and replaces the one set before; with no
  // animation running nothing is stored.
  CSessionAnimRegistry::StopHandlerOf(animation) = onStop;
  return true;
}

void CSessionAnim::UnadviseUserStopped() {
  // Waits for a running handler, so after the return the caller may destroy what the handler uses.
  // The handler itself must not call this: PressAnimationStop holds this non-recursive mutex
  // around it.
  std::lock_guard<std::mutex> stopLock(CSessionAnimRegistry::StopMutex());
  std::lock_guard<std::mutex> lock(CSessionAnimRegistry::Mutex());
  // Clears the handler of whichever animation is innermost now, so nested animations started since
  // the matching advise must have ended.
  CSessionAnim* animation = CSessionAnimRegistry::Innermost();
  if (animation != nullptr) CSessionAnimRegistry::StopHandlerOf(animation) = CBFunctor0();
}

void CSessionAnim::OnLookingUpName() {
  TellPhase("Looking up name");
}
void CSessionAnim::OnContactingHost() {
  TellPhase("Contacting host");
}
void CSessionAnim::OnUploadingData() {
  TellPhase("Uploading data");
}
void CSessionAnim::OnDownloadingData() {
  TellPhase("Downloading data");
}
void CSessionAnim::OnCancelling() {
  TellPhase("Cancelling");
}

void CSessionAnim::UpdateStatusText(const char* text) {
  Tell(korvex::sim::AnimationEvent::Kind::kStatusText, 0, text);
}

namespace korvex::sim {

void SetAnimationObserver(std::function<void(const AnimationEvent&)> observer) {
  // Also waits until an observer call on another thread has finished; an empty function turns the
  // events off.
  std::lock_guard<std::recursive_mutex> lock(g_observerMutex);
  g_observer = std::move(observer);
}

bool PressAnimationStop() {
  // Kept until the handler returns, which is what the withdrawing calls wait on.
  std::lock_guard<std::mutex> stopLock(CSessionAnimRegistry::StopMutex());
  CBFunctor0 handler;
  int style = 0;
  {
    std::lock_guard<std::mutex> lock(CSessionAnimRegistry::Mutex());
    CSessionAnim* animation = CSessionAnimRegistry::Innermost();
    if (animation == nullptr || !CSessionAnimRegistry::StopHandlerOf(animation)) return false;
    // Copied so that Mutex can be released before the call; the handler may then use functions
    // that take it, such as AdviseUserStopped.
    handler = CSessionAnimRegistry::StopHandlerOf(animation);
    style = animation->GetStyle();
  }
  Tell(AnimationEvent::Kind::kStopPressed, style, nullptr);
  handler();
  return true;
}

}  // namespace korvex::sim
