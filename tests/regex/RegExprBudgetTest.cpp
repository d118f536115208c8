// Patterns whose backtracking grows exponentially or polynomially with
// the input: every search ends, with its result where the memo applies and
// with the step budget's error where it cannot.
#include <gtest/gtest.h>

#include <string>

#include "regex/RegExpr.h"
#include "tests/regex/FuzzedExpression.h"
#include "tests/support/ExpectError.h"

namespace {

std::string Times(size_t n, const std::string& unit) {
  std::string s;
  for (size_t i = 0; i < n; ++i)
    s += unit;
  return s;
}

struct TShape {
  const char* Expression;
  std::string Input;
  int64_t Pos;     // 1-based match position, -1 = not found, 0 = budget error
  int64_t Length;  // of the match
};

std::ostream& operator<<(std::ostream& os, const TShape& c) {
  return os << "/" << c.Expression << "/ on " << c.Input.size() << " bytes";
}

class ShapeTest : public testing::TestWithParam<TShape> {};

TEST_P(ShapeTest, SearchEnds) {
  const TShape& c = GetParam();
  TRegExpr regex;
  regex.SetExpression(c.Expression);
  // Where the memo cannot apply, a smaller budget keeps the test short;
  // the default ends such a search the same way, only later.
  if (c.Pos == 0) regex.SetStepBudget(1000000);
  try {
    bool found = regex.Exec(c.Input);
    ASSERT_NE(c.Pos, 0) << "no budget error";
    EXPECT_EQ(found, c.Pos > 0);
    EXPECT_EQ(regex.MatchPos(0), c.Pos);
    EXPECT_EQ(regex.MatchLen(0), c.Pos > 0 ? c.Length : -1);
  } catch (const ERegExpr& e) {
    ASSERT_EQ(c.Pos, 0) << e.Message();
    EXPECT_EQ(e.ErrorNumber, reeStepBudgetExceeded);
  }
}

INSTANTIATE_TEST_SUITE_P(Exponential, ShapeTest,
                         testing::Values(TShape{"(x+x+)+y", Times(28, "x") + "zy", -1, 0},
                                         TShape{"(x+x+)+y", Times(10000, "x") + "zy", -1, 0},
                                         TShape{"(x+x+)+y", Times(28, "x") + "y", 1, 29},
                                         TShape{"(x+x+)+?y", Times(28, "x") + "zy", -1, 0},
                                         TShape{"(.*a){12}c", Times(28, "a") + "bc", -1, 0},
                                         TShape{"(.*a){12}c", Times(28, "a") + "c", 1, 29},
                                         TShape{"(.*?a){12,}?c", Times(40, "a") + "bc", -1, 0},
                                         TShape{"(a|aa)*b", Times(60, "a") + "cb", 62, 1},
                                         TShape{"(a+)+b", Times(60, "a") + "cb", -1, 0},
                                         TShape{"(a|ab|b)*c", Times(40, "ab") + "dc", 82, 1},
                                         TShape{"(\\w+\\s?)*$", Times(40, "ab ") + "!", 122, 0},
                                         // A back reference rules the memo out: the budget ends it.
                                         TShape{"(x+x+)+\\1y", Times(40, "x") + "zy", 0, 0}));

INSTANTIATE_TEST_SUITE_P(
    Polynomial, ShapeTest,
    testing::Values(TShape{"a*a*a*a*a*b", Times(3000, "a") + "cb", 3002, 1},
                    TShape{"(.*)(.*)(.*)(.*)=\\d", Times(3000, "x") + "=", -1, 0},
                    TShape{"\\d+\\d+\\d+\\d+x", Times(3000, "1") + "ax", -1, 0},
                    TShape{"[^=]*[^=]*[^=]*=[^=]*[^=]*x", Times(3000, "y") + "=" + Times(3000, "y"),
                           -1, 0}));

// The fuzz target's layout: one byte of modifiers, the expression, 0xFF,
// the subject. A 124-byte expression of optional atoms that once ran for
// minutes against this 9-byte subject.
TEST(BudgetTest, FuzzedExpressionEnds) {
  const TFuzzedExpression fuzzed = FuzzedOptionalAtoms();
  TRegExpr regex;
  regex.SetModifiers(fuzzed.Modifiers);
  regex.SetExpression(fuzzed.Expression);
  std::string subject = fuzzed.Subject;
  ASSERT_EQ(subject.size(), 9u);
  // Every atom is optional but the byte 0xD4 (x is on, so the line feeds
  // around it are skipped), which the subject lacks.
  EXPECT_FALSE(regex.Exec(subject));
  // With it, every position before it is tried in earnest.
  ASSERT_TRUE(regex.Exec(subject + "\xD4"));
  EXPECT_EQ(regex.MatchPos(0), 10);
  EXPECT_EQ(regex.MatchLen(0), 1);
}

TEST(BudgetTest, BudgetErrorAndSwitch) {
  TRegExpr regex;
  EXPECT_EQ(regex.StepBudget(), TRegExpr::DefaultStepBudget);
  // Back references keep the memo away, so this one grows as 2^n.
  regex.SetExpression("(x+x+)+\\1y");
  const std::string input = Times(24, "x") + "zy";
  regex.SetStepBudget(10000);
  ExpectError<ERegExpr>(
      [&] { regex.Exec(input); },
      [&](const ERegExpr& e) {
        EXPECT_EQ(e.ErrorNumber, reeStepBudgetExceeded);
        EXPECT_EQ(e.Message(),
                  "TRegExpr(exec): Step Budget Exceeded (pattern and input need too many matcher "
                  "steps)");
        EXPECT_EQ(e.ErrorPosition, 0);
      });
  EXPECT_EQ(regex.LastError(), reeStepBudgetExceeded);
  EXPECT_EQ(regex.MatchPos(0), -1);
  // Switched off, the same search runs to its end.
  regex.SetStepBudget(0);
  EXPECT_FALSE(regex.Exec(Times(16, "x") + "zy"));
  EXPECT_TRUE(regex.Exec("xxxxy"));
}

TEST(BudgetTest, MemoIsWhatEndsExponentialShapes) {
  const std::string input = Times(30, "x") + "zy";
  TRegExpr regex;
  regex.SetExpression("(x+x+)+y");
  regex.SetStepBudget(100000);
  EXPECT_FALSE(regex.Exec(input));
  EXPECT_TRUE(regex.Memoized());
  regex.SetMemoization(TRegExpr::tmNever);
  ExpectError<ERegExpr>(
      [&] { regex.Exec(input); },
      [&](const ERegExpr& e) { EXPECT_EQ(e.ErrorNumber, reeStepBudgetExceeded); });
  EXPECT_FALSE(regex.Memoized());
}

TEST(BudgetTest, LongLiteralsAndAlternationsCount) {
  // Few nodes, much work each: a 2,000-byte literal compared at 38,000
  // positions, 1,000 alternatives passed over at 40,000 positions, or a
  // required literal of 2,001 bytes looked for at 40,000 positions.
  std::string alternation;
  for (int i = 0; i < 1000; ++i)
    alternation += "c" + std::to_string(i) + "|";
  struct {
    std::string Expression;
    std::string Input;
  } cases[] = {
      {"(?i)" + Times(2000, "a") + "b", Times(40000, "a") + "b"},
      {"(" + alternation + "b)\\d", Times(40000, "b") + "y1"},
      {"(?i)x?" + Times(1000, "a") + "b" + Times(1000, "a"), Times(40000, "a")},
  };
  for (const auto& c : cases) {
    TRegExpr regex;
    regex.SetStepBudget(1000000);
    regex.SetExpression(c.Expression);
    try {
      regex.Exec(c.Input);
      ADD_FAILURE() << "no error: " << c.Expression.substr(0, 20);
    } catch (const ERegExpr& e) {
      EXPECT_EQ(e.ErrorNumber, reeStepBudgetExceeded);
    }
  }
}

TEST(BudgetTest, EverySearchHasItsOwnBudget) {
  // Each ExecNext is a new search: a budget far below the total work of
  // the scan still lets every single search finish.
  TRegExpr regex;
  regex.SetExpression("a[bc]+");
  regex.SetStepBudget(50);
  const std::string input = Times(2000, "abcbc x ");
  int found = 0;
  for (bool ok = regex.Exec(input); ok; ok = regex.ExecNext())
    ++found;
  EXPECT_EQ(found, 2000);
}

}  // namespace
