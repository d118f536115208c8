// Cases that used to take time out of proportion to their input, and the
// line-end positions the start analysis used to skip.
#include <gtest/gtest.h>

#include <string>

#include "regex/RegExpr.h"

namespace {

TEST(LinearTest, LongAlternationCompiles) {
  // Each '|' used to walk the whole chain of alternatives again: 160 KB
  // took seconds. Now it is linear; the test timeout is the only bound.
  std::string expression = "a";
  while (expression.size() < 160000)
    expression += "|a";
  expression += "|b";
  TRegExpr regex;
  regex.SetExpression(expression);
  ASSERT_TRUE(regex.Compile());
  ASSERT_TRUE(regex.Exec("xb"));
  EXPECT_EQ(regex.MatchPos(0), 2);
}

TEST(LinearTest, MissingRequiredLiteralEndsTheSearch) {
  // Every start position used to fail slowly ((?-s).* runs to the line
  // end and backs off); the step budget shows that no position is tried.
  const std::string input(40 * 1024, 'a');
  const char* expressions[] = {"(?-s).*x",     "(?-s).*?x",   "(?-s)(.)*x",   "(?i)(?-s).*X",
                               "(?-s)(.|b)*y", "a+(?-s).*xy", "(?-s)(.){0,}x"};
  for (const char* expression : expressions) {
    SCOPED_TRACE(expression);
    TRegExpr regex;
    regex.SetStepBudget(100000);
    regex.SetExpression(expression);
    EXPECT_FALSE(regex.Exec(input));
  }
  // The literal is looked for from each position on: x at the start does
  // not help the positions after it.
  TRegExpr regex;
  regex.SetStepBudget(100000);
  regex.SetExpression("(?-s)b.*x");
  EXPECT_FALSE(regex.Exec("xb" + input));
  // Case-insensitive literals are found in either case.
  regex.SetStepBudget(TRegExpr::DefaultStepBudget);
  regex.SetExpression("(?i)(?-s).*X");
  ASSERT_TRUE(regex.Exec(input + "x"));
  EXPECT_EQ(regex.MatchLen(0), int64_t(input.size()) + 1);
}

TEST(LinearTest, LoopsWhosePassesMatchEmptyEnd) {
  // The body matches empty (a back reference to an empty capture) though
  // it claims width. Every kind of loop stops repeating an empty pass, so
  // x is found at once instead of after 2^31 passes.
  const char* expressions[] = {"(()\\2)*?x", "(()\\2){0,}x",  "(()\\2)*x",
                               "(()\\2)+?x", "(()\\2){1,}?x", "(()\\2){2,}x"};
  for (const char* expression : expressions) {
    SCOPED_TRACE(expression);
    TRegExpr regex;
    regex.SetStepBudget(100000);
    regex.SetExpression(expression);
    ASSERT_TRUE(regex.Exec("yx"));
    EXPECT_EQ(regex.MatchPos(0), 2);
    EXPECT_EQ(regex.MatchedText(0), "x");
  }
}

TEST(LinearTest, LineEndBeforeEverySeparator) {
  struct {
    const char* Expression;
    std::string Input;
    bool ObjectM;                // modifier m of the object
    const char* LineSeparators;  // nullptr: the defaults
    int64_t Pos;
  } cases[] = {
      {"(?m)$", "a\nb", false, nullptr, 2},  // m switched on inline
      {"$", "a\nb", true, nullptr, 2},       // m of the object
      {"x(?m)$|(?m)$", "a\nb", false, nullptr, 2},
      {"$", "a\r\nb", true, "\n", 2},  // the pair's head is no separator
      {"(?m)$", "a\r\nb", false, "\n", 2},
      {"(?m)b$", "ab\r\nb", false, nullptr, 2},
      {"(?-m)$", "a\nb", true, nullptr, 4},  // m switched off inline
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Expression);
    TRegExpr regex;
    regex.SetModifierByIndex(5, c.ObjectM);
    if (c.LineSeparators) regex.SetLineSeparatorBytes(c.LineSeparators);
    regex.SetExpression(c.Expression);
    ASSERT_TRUE(regex.Exec(c.Input));
    EXPECT_EQ(regex.MatchPos(0), c.Pos);
  }
}

TEST(LinearTest, LineEndFollowsSeparatorsChangedAfterCompile) {
  TRegExpr regex;
  regex.SetExpression("(?m)$");
  ASSERT_TRUE(regex.Exec("a;b"));
  EXPECT_EQ(regex.MatchPos(0), 4);
  regex.SetLineSeparatorBytes(";");
  ASSERT_TRUE(regex.Exec("a;b"));
  EXPECT_EQ(regex.MatchPos(0), 2);
}

}  // namespace
