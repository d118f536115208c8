// The object's interface: Exec/ExecNext sequences, the input and the
// expression setters, on-demand compiling and the result accessors.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "regex/RegExpr.h"
#include "tests/support/ExpectError.h"

namespace {

// Every match of expression over input as (position, text).
std::vector<std::pair<int64_t, std::string>> AllMatches(const std::string& expression,
                                                        const std::string& input) {
  // Each call uses a fresh object, so no registers or compiled program carry over from an earlier
  // call. MatchPos counts from 1, and the loop ends at the first search that fails.
  TRegExpr regex;
  regex.SetExpression(expression);
  std::vector<std::pair<int64_t, std::string>> matches;
  for (bool found = regex.Exec(input); found; found = regex.ExecNext())
    matches.emplace_back(regex.MatchPos(0), regex.MatchedText(0));
  return matches;
}

using Matches = std::vector<std::pair<int64_t, std::string>>;

TEST(ObjectTest, ExecNextSequences) {
  // Trace: the empty match at 1 moves the next search to 2, where b* takes "b". The search then
  // starts at 3, one past the last byte, where b* still matches empty.
  EXPECT_EQ(AllMatches("b*", "ab"), (Matches{{1, ""}, {2, "b"}, {3, ""}}))
      << "an empty match moves the next search one byte on";
  EXPECT_EQ(AllMatches("a", "aXa"), (Matches{{1, "a"}, {3, "a"}}));
  // The matches do not overlap, because each search starts after the previous match ends. That
  // leaves the fifth byte alone, and it cannot match "aa".
  EXPECT_EQ(AllMatches("aa", "aaaaa"), (Matches{{1, "aa"}, {3, "aa"}}));
  // An empty input still yields one empty match, at position 1.
  EXPECT_EQ(AllMatches("x*", ""), (Matches{{1, ""}}));
  // Only the b at 2 is found, because the b at 5 lies after the NUL.
  EXPECT_EQ(AllMatches("b", std::string("ab\0ab", 5)), (Matches{{2, "b"}}))
      << "the input ends at its first NUL";
}

TEST(ObjectTest, ExecNextRaisesWithoutCurrentMatch) {
  TRegExpr regex;
  // No Exec has run yet, so there is no current match to continue from.
  EXPECT_THROW(regex.ExecNext(), ERegExpr);
  regex.SetExpression("a");
  EXPECT_TRUE(regex.Exec("a"));
  // The next search starts at 2, past the end, and fails. That failure leaves no current match, so
  // the ExecNext below raises with number 1007.
  EXPECT_FALSE(regex.ExecNext());
  ExpectError<ERegExpr>([&] { regex.ExecNext(); },
                        [&](const ERegExpr& e) { EXPECT_EQ(e.ErrorNumber, 1007); });
}

TEST(ObjectTest, InputStopsAtNul) {
  TRegExpr regex;
  regex.SetExpression("b.*");
  EXPECT_TRUE(regex.Exec(std::string("abc\0def", 7)));
  EXPECT_EQ(regex.MatchedText(0), "bc");
  EXPECT_EQ(regex.InputString(), "abc");
}

TEST(ObjectTest, InPlaceInputBehavesLikeACopy) {
  // The text is "xab", a NUL, then "ab". The search and InputString both see only "xab".
  const std::string text("xab\0ab", 6);
  TRegExpr regex;
  regex.SetExpression("ab");
  ASSERT_TRUE(regex.ExecInPlace(text));
  EXPECT_EQ(regex.MatchPos(0), 2);
  EXPECT_EQ(regex.InputString(), "xab");
  EXPECT_FALSE(regex.ExecNext()) << "the input ends at its first NUL";
  // A plain Exec with a new input replaces the in-place one.
  ASSERT_TRUE(regex.Exec("zab"));
  EXPECT_EQ(regex.MatchPos(0), 2);
}

TEST(ObjectTest, SettingInputClearsRegisters) {
  TRegExpr regex;
  regex.SetExpression("(a)");
  ASSERT_TRUE(regex.Exec("a"));
  // Setting the input, even to the same text, resets every register to -1 and drops the current
  // match.
  regex.SetInputString("a");
  EXPECT_EQ(regex.MatchPos(0), -1);
  EXPECT_EQ(regex.MatchPos(1), -1);
  EXPECT_THROW(regex.ExecNext(), ERegExpr);
}

TEST(ObjectTest, SameExpressionDoesNotRecompile) {
  TRegExpr regex;
  regex.SetExpression("ab+");
  ASSERT_TRUE(regex.Exec("xabb"));
  // The buffer's address shows whether a recompile happened. The address stays equal through the
  // same expression and another Exec.
  const uint8_t* program = regex.Program().data();
  regex.SetExpression("ab+");
  EXPECT_EQ(regex.Program().data(), program);
  EXPECT_TRUE(regex.Exec("ab"));
  EXPECT_EQ(regex.Program().data(), program);
  regex.SetExpression("ab*");
  // A different expression empties the program. Compiling waits for the next search or Compile
  // call.
  EXPECT_TRUE(regex.Program().empty());
}

TEST(ObjectTest, EmptyExpressionIsNone) {
  TRegExpr regex;
  regex.SetExpression("a");
  ASSERT_TRUE(regex.Exec("a"));
  regex.SetExpression("");
  EXPECT_TRUE(regex.Program().empty());
  // The empty expression leaves no program, so the search raises with number 1003.
  ExpectError<ERegExpr>([&] { regex.Exec("a"); },
                        [&](const ERegExpr& e) { EXPECT_EQ(e.ErrorNumber, 1003); });
}

TEST(ObjectTest, CompileErrorsAppearAtTheFirstSearch) {
  TRegExpr regex;
  // Setting the expression only stores it, so the unbalanced group is reported by the search that
  // compiles it.
  EXPECT_NO_THROW(regex.SetExpression("(a"));
  EXPECT_THROW(regex.Exec("a"), ERegExpr);
}

TEST(ObjectTest, ModifierChangeRecompiles) {
  TRegExpr regex;
  regex.SetExpression("abc");
  EXPECT_FALSE(regex.Exec("ABC"));
  // Index 1 turns case-insensitive matching on, and clearing it again forces a new compile with
  // the old result.
  regex.SetModifierByIndex(1, true);
  EXPECT_TRUE(regex.Exec("ABC"));
  regex.SetModifierByIndex(1, false);
  EXPECT_FALSE(regex.Exec("ABC"));
}

TEST(ObjectTest, MatchedTextOutOfRange) {
  TRegExpr regex;
  EXPECT_EQ(regex.MatchedText(0), "") << "no input";
  regex.SetExpression("(a)|(b)");
  ASSERT_TRUE(regex.Exec("b"));
  EXPECT_EQ(regex.MatchedText(0), "b");
  // With "(a)|(b)" on "b", group 1 is unset, while group 2 holds "b" at 1 with length 1.
  EXPECT_EQ(regex.MatchedText(1), "") << "group that did not take part";
  EXPECT_EQ(regex.MatchPos(1), -1);
  EXPECT_EQ(regex.MatchLen(1), -1);
  EXPECT_EQ(regex.MatchedText(2), "b");
  EXPECT_EQ(regex.MatchPos(2), 1);
  EXPECT_EQ(regex.MatchLen(2), 1);
  // A negative index and indices past the group count behave like an unset group.
  for (int32_t n : {-1, 15, 100}) {
    EXPECT_EQ(regex.MatchedText(n), "");
    EXPECT_EQ(regex.MatchPos(n), -1);
  }
}

TEST(ObjectTest, FailedSearchLeavesNoRegisters) {
  TRegExpr regex;
  regex.SetExpression("(a)(b)c");
  // Groups 1 and 2 match "a" and "b" while the search tries position 1. Once the whole search
  // fails, all three registers still read -1.
  EXPECT_FALSE(regex.Exec("abd ab"));
  for (int32_t n = 0; n < 3; ++n)
    EXPECT_EQ(regex.MatchPos(n), -1) << n;
}

TEST(ObjectTest, UsableAfterSearchError) {
  TRegExpr regex;
  // Builds eleven nested groups, each repeated by {1}, around "a". The Exec of this expression
  // raises, and afterwards the object still takes a new expression and matches.
  std::string eleven = std::string(11, '(') + "a";
  for (int i = 0; i < 11; ++i)
    eleven += "){1}";
  regex.SetExpression(eleven);
  EXPECT_THROW(regex.Exec("a"), ERegExpr);
  EXPECT_EQ(regex.MatchPos(0), -1);
  regex.SetExpression("a");
  EXPECT_TRUE(regex.Exec("a"));
}

}  // namespace
