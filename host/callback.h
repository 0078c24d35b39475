// The host's callback functors: a callable object with no arguments that a
// caller passes to be notified of a change.
#pragma once

#include <functional>
#include <utility>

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
