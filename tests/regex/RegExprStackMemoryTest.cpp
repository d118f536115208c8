// The backtrack stack gives its memory back after a search that needed far
// more than usual, whether the search matched, failed or raised.
#include <gtest/gtest.h>
#include <malloc.h>

#include <string>

#include "regex/RegExpr.h"

namespace {

// Heap bytes in use (allocator arenas and mapped blocks).
size_t HeapInUse() {
  struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

TEST(StackMemoryTest, LargeSearchGivesStackBack) {
  std::string input;
  for (int i = 0; i < (4 << 20); ++i)
    input += "ab";  // 8 MiB: (a|b)* keeps about 24 bytes of stack per byte
  TRegExpr regex;
  regex.SetStepBudget(0);
  regex.SetExpression("(a|b)*");
  size_t before = HeapInUse();
  ASSERT_TRUE(regex.ExecInPlace(input));
  EXPECT_EQ(regex.MatchLen(0), int64_t(input.size()));
  EXPECT_LT(HeapInUse(), before + (size_t(8) << 20)) << "matched";

  regex.SetBacktrackLimit(size_t(64) << 20);
  EXPECT_THROW(regex.ExecInPlace(input + input), ERegExpr);
  EXPECT_LT(HeapInUse(), before + (size_t(8) << 20)) << "raised";
}

}  // namespace
