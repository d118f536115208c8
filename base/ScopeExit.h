// TScopeExit: a clean-up that runs when its scope ends, on a return and on
// an exception alike, so that it is written once.
#pragma once

#include <exception>
#include <utility>

// Runs AAction at the end of a scope that was entered while
// AExceptionsAtStart exceptions were in flight. On a normal end a failing
// clean-up raises its exception; while an exception is already leaving the
// scope, a second one is dropped, so that the first failure, the cause,
// reaches the caller (and the program is not ended for it).
template <class F>
void RunAtScopeEnd(F& AAction, int AExceptionsAtStart) {
  if (std::uncaught_exceptions() == AExceptionsAtStart) {
    AAction();
    return;
  }
  try {
    AAction();
  } catch (...) {
  }
}

template <class F>
class TScopeExit {
 public:
  explicit TScopeExit(F AAction)
      : FAction(std::move(AAction)), FExceptionsAtStart(std::uncaught_exceptions()) {}
  ~TScopeExit() noexcept(false) { RunAtScopeEnd(FAction, FExceptionsAtStart); }
  TScopeExit(const TScopeExit&) = delete;
  TScopeExit& operator=(const TScopeExit&) = delete;

 private:
  F FAction;
  int FExceptionsAtStart;
};
