// Loops whose passes can match empty (a back reference to an empty
// capture, or \x00 at the end): every loop kind stops going round in
// place, so each search ends at once with the match a single empty pass
// gives, far from the backtracking limit.
#include <gtest/gtest.h>

#include <string>

#include "regex/RegExpr.h"

namespace {

struct TEmptyLoopCase {
  const char* Expression;
  const char* Input;
  int64_t Pos;  // -1 = not found
  int64_t Length;
  int64_t Group1Pos;  // -1 = unset
};

std::ostream& operator<<(std::ostream& os, const TEmptyLoopCase& c) {
  return os << "/" << c.Expression << "/ on \"" << c.Input << "\"";
}

class EmptyLoopTest : public testing::TestWithParam<TEmptyLoopCase> {};

TEST_P(EmptyLoopTest, EndsAtOnce) {
  const TEmptyLoopCase& c = GetParam();
  TRegExpr regex;
  // Far below what an unguarded loop would need (2^31 passes).
  regex.SetBacktrackLimit(size_t(1) << 16);
  regex.SetStepBudget(100000);
  regex.SetExpression(c.Expression);
  EXPECT_EQ(regex.Exec(c.Input), c.Pos != -1);
  EXPECT_EQ(regex.MatchPos(0), c.Pos);
  if (c.Pos != -1) {
    EXPECT_EQ(regex.MatchLen(0), c.Length);
  }
  EXPECT_EQ(regex.MatchPos(1), c.Group1Pos);
}

INSTANTIATE_TEST_SUITE_P(
    AllLoopKinds, EmptyLoopTest,
    testing::Values(
        // Lazy and greedy counted loops, the alternative loop of a greedy
        // *, and a greedy + (alternative loop, one pass required). The
        // lazy * leaves the loop before any pass.
        TEmptyLoopCase{"(()\\2)*?x", "yx", 2, 1, -1}, TEmptyLoopCase{"(()\\2){0,}x", "yx", 2, 1, 2},
        TEmptyLoopCase{"(()\\2)*x", "yx", 2, 1, 2}, TEmptyLoopCase{"(()\\2)+x", "yx", 2, 1, 2},
        TEmptyLoopCase{"(()\\2)+?x", "yx", 2, 1, 2}, TEmptyLoopCase{"(()\\2){1,}?x", "yx", 2, 1, 2},
        // Passes up to the minimum are made even when empty.
        TEmptyLoopCase{"(()\\2){3}x", "x", 1, 1, 1}, TEmptyLoopCase{"(()\\2){2,}x", "yx", 2, 1, 2},
        TEmptyLoopCase{"(()\\2){2,5}?x", "yx", 2, 1, 2},
        // No x: every position fails, each at once.
        TEmptyLoopCase{"(()\\2){0,}x", "yyyy", -1, 0, -1},
        TEmptyLoopCase{"(()\\2)*?x", "yyyy", -1, 0, -1},
        // \x00 matches empty only at the end of the input; the empty pass
        // there is undone, so the group keeps the last a.
        TEmptyLoopCase{"(\\x00|a){0,}$", "aa", 1, 2, 2},
        TEmptyLoopCase{"(\\x00|a)*?$", "aa", 1, 2, 2},
        // A pass that consumes goes on as usual after an empty one.
        TEmptyLoopCase{"(a|()\\2)*?b", "aab", 1, 3, 2}));

}  // namespace
