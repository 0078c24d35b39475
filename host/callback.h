// The host's callback functors: a callable object with no arguments that a
// caller passes to be notified of a change.
#pragma once

#include <functional>
#include <utility>
#include <vector>

class CBFunctor0 {
 public:
  CBFunctor0() = default;
  template <class F>
  CBFunctor0(F f) : m_f(std::move(f)) {}
  void operator()() const {
    if (m_f) m_f();
  }
  explicit operator bool() const { return static_cast<bool>(m_f); }

 private:
  std::function<void()> m_f;
};

// ---- Advisor sites ---------------------------------------------------------

// One value's list of the callbacks to run when the value changes: each form
// object bound to the value advises its callback here while it shows the
// value, and the value's owner calls NotifyAll after changing it.
class CSimpleAdvisorSite {
 public:
  void Advise(const CBFunctor0& changed) { m_advised.push_back(changed); }
  // Withdraws every callback advised.
  void Unadvise() { m_advised.clear(); }
  void NotifyAll() const {
    // A callback may advise or withdraw while it runs.
    std::vector<CBFunctor0> advised = m_advised;
    for (const CBFunctor0& changed : advised) changed();
  }
  bool HasAdvised() const { return !m_advised.empty(); }

 private:
  std::vector<CBFunctor0> m_advised;
};
