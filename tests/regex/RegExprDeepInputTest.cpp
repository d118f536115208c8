// Long inputs against patterns whose matching state grows with the input:
// the matcher keeps that state on the heap, so nothing here may overflow
// the native stack, and its size limit ends a runaway with an error.
#include <gtest/gtest.h>

#include <string>

#include "regex/RegExpr.h"
#include "tests/support/ExpectError.h"

namespace {

constexpr size_t TenMiB = size_t(10) << 20;

std::string Repeat(const std::string& unit, size_t bytes) {
  std::string s;
  s.reserve(bytes + unit.size());
  while (s.size() < bytes)
    s += unit;
  return s;
}

TEST(DeepInputTest, LoopsOverTenMiBMatchTheWholeInput) {
  struct {
    const char* Expression;
    const char* Tail;  // appended to 10 MiB of "ab"
  } cases[] = {
      {"(a|b)*", ""},
      {"(ab)*c", "c"},
      {"(a|b)*abx", "abx"},  // runs to the end, then gives back passes one by one
      {"(ab)*?c", "c"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Expression);
    const std::string input = Repeat("ab", TenMiB) + c.Tail;
    TRegExpr regex;
    regex.SetExpression(c.Expression);
    ASSERT_TRUE(regex.Exec(input));
    EXPECT_EQ(regex.MatchLen(0), int64_t(input.size()));
  }
}

TEST(DeepInputTest, AlternativeLoopKeepsTheLastPass) {
  std::string input = Repeat("ab", TenMiB);
  TRegExpr regex;
  regex.SetExpression("(a|b)*");
  ASSERT_TRUE(regex.Exec(input));
  EXPECT_EQ(regex.MatchedText(1), "b");
}

TEST(DeepInputTest, GroupLoopWithoutItsLiteralFails) {
  std::string input = Repeat("ab", TenMiB) + "d";
  TRegExpr regex;
  regex.SetExpression("(ab)*c");
  EXPECT_FALSE(regex.Exec(input)) << "no c: the required literal ends the search at once";
}

TEST(DeepInputTest, LimitEndsRunawayWithError) {
  std::string input = Repeat("ab", TenMiB);
  TRegExpr regex;
  regex.SetBacktrackLimit(size_t(1) << 20);
  regex.SetExpression("(a|b)*");
  ExpectError<ERegExpr>(
      [&] { regex.Exec(input); },
      [&](const ERegExpr& e) {
        EXPECT_EQ(e.ErrorNumber, reeBacktrackLimitExceeded);
        EXPECT_EQ(e.Message(),
                  "TRegExpr(exec): Backtrack Limit Exceeded (pattern and input need too much "
                  "backtracking state)");
      });
  regex.SetBacktrackLimit(TRegExpr::DefaultBacktrackLimit);
  EXPECT_TRUE(regex.Exec("abab")) << "the object stays usable";
}

TEST(DeepInputTest, LoopPassWithoutProgressFails) {
  // The group may match empty (\1 of an empty capture) yet claims width,
  // so nothing at compile time stops the loop from going round in place.
  // A second empty pass in a row fails instead of looping forever.
  TRegExpr regex;
  regex.SetExpression("(a?)(\\1)*x");
  EXPECT_FALSE(regex.Exec("b"));
  ASSERT_TRUE(regex.Exec("bx"));
  EXPECT_EQ(regex.MatchPos(0), 2);
  EXPECT_EQ(regex.MatchedText(2), "");
  regex.SetExpression("(a)(\\1)*x");
  ASSERT_TRUE(regex.Exec("aaax"));
  EXPECT_EQ(regex.MatchedText(0), "aaax");
}

TEST(DeepInputTest, LazyLoopWithoutProgressStops) {
  // A lazy counted loop allows 2^31 passes, and each empty one would
  // leave a choice; the second empty pass fails instead, so the search
  // ends without coming near the stack limit.
  TRegExpr regex;
  regex.SetBacktrackLimit(size_t(1) << 20);
  regex.SetExpression("(a?)(\\1)*?x");
  EXPECT_FALSE(regex.Exec("b"));
  ASSERT_TRUE(regex.Exec("bx"));
  EXPECT_EQ(regex.MatchPos(0), 2);
}

}  // namespace
