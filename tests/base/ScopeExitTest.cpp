#include "base/ScopeExit.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

TEST(ScopeExitTest, RunsOnceOnReturnAndOnException) {
  int runs = 0;
  {
    TScopeExit cleanUp([&] { ++runs; });
  }
  EXPECT_EQ(runs, 1);
  EXPECT_THROW(
      {
        TScopeExit cleanUp([&] { ++runs; });
        throw std::runtime_error("body");
      },
      std::runtime_error);
  EXPECT_EQ(runs, 2);
}

// A failing clean-up after a normal end is the failure; after a failed body
// the body's exception is the one that leaves.
TEST(ScopeExitTest, TheFirstFailureLeavesTheScope) {
  try {
    {
      TScopeExit cleanUp([] { throw std::runtime_error("clean-up"); });
    }
    ADD_FAILURE() << "the clean-up did not raise";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "clean-up");
  }
  try {
    TScopeExit cleanUp([] { throw std::runtime_error("clean-up"); });
    throw std::logic_error("body");
  } catch (const std::logic_error& e) {
    EXPECT_EQ(std::string(e.what()), "body");
  }
}

}  // namespace
