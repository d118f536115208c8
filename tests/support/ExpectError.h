// ExpectError: an action must raise one class of exception, with an exact
// message or passing a check of the caught exception.
#pragma once

#include <gtest/gtest.h>

#include <concepts>
#include <string>

// AAction must raise E with AMessage.
template <class E, class F>
void ExpectError(F&& AAction, const std::string& AMessage) {
  try {
    AAction();
    ADD_FAILURE() << "nothing raised; expected \"" << AMessage << "\"";
  } catch (const E& e) {
    EXPECT_EQ(e.Message(), AMessage);
  }
}

// AAction must raise E; ACheck asserts what the exception carries.
template <class E, class F, class Check>
requires std::invocable<Check, const E&>
void ExpectError(F&& AAction, Check&& ACheck) {
  try {
    AAction();
    ADD_FAILURE() << "nothing raised";
  } catch (const E& e) {
    ACheck(e);
  }
}
