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
