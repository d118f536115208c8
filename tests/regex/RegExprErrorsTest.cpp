// Compile errors (code, position, message), search errors, the error
// table, the modifiers and the pair separator setter.
#include <gtest/gtest.h>

#include <string>

#include "regex/RegExpr.h"
#include "tests/support/ExpectError.h"

namespace {

// One row of the compile-error table; Message is the bare table text, and the test itself appends
// " (pos N)" from Position before comparing.
struct TCompileErrorCase {
  const char* Expression;
  int32_t Code;
  int32_t Position;
  const char* Message;
};

class CompileErrorTest : public testing::TestWithParam<TCompileErrorCase> {};

// SetExpression alone raises nothing here; the compile and its error come from the first Exec. The
// checks then confirm that the object keeps the code in LastError, holds no program, and reports
// position 0 once the compile has ended.
TEST_P(CompileErrorTest, RaisesCodeAtPosition) {
  const TCompileErrorCase& c = GetParam();
  TRegExpr regex;
  regex.SetExpression(c.Expression);
  ExpectError<ERegExpr>([&] { regex.Exec("some input"); },
                        [&](const ERegExpr& e) {
                          EXPECT_EQ(e.ErrorNumber, c.Code);
                          EXPECT_EQ(e.ErrorPosition, c.Position);
                          EXPECT_EQ(e.Message(), std::string(c.Message) + " (pos " +
                                                     std::to_string(c.Position) + ")");
                        });
  EXPECT_EQ(regex.LastError(), c.Code);
  EXPECT_TRUE(regex.Program().empty()) << "a failed compile leaves no program";
  EXPECT_EQ(regex.CompileErrorPosition(), 0) << "the position is only set during a compile";
}

// It is built at namespace scope before the suite is instantiated, so the c_str() pointer stored
// in the table stays valid while the tests run. It holds fifteen "(a)" groups, one more than
// FourteenGroupsCompile shows is accepted.
const std::string FifteenGroups = [] {
  std::string s;
  for (int i = 0; i < 15; ++i)
    s += "(a)";
  return s;
}();

// The same text can come with different codes: an unclosed "(" gives 103 while a stray ")" gives
// 104. An unfinished "(?i" reports 127, the same code as an unknown letter.
INSTANTIATE_TEST_SUITE_P(
    Table, CompileErrorTest,
    testing::Values(
        TCompileErrorCase{FifteenGroups.c_str(), 102, 43, "TRegExpr(comp): ParseReg Too Many ()"},
        TCompileErrorCase{"(a", 103, 2, "TRegExpr(comp): ParseReg Unmatched ()"},
        TCompileErrorCase{"a(b|c", 103, 5, "TRegExpr(comp): ParseReg Unmatched ()"},
        TCompileErrorCase{"a)", 104, 1, "TRegExpr(comp): ParseReg Unmatched ()"},
        TCompileErrorCase{"^{", 106, 1, "TRegExpr(comp): *+ Operand Could Be Empty"},
        TCompileErrorCase{"\\b*", 106, 2, "TRegExpr(comp): *+ Operand Could Be Empty"},
        TCompileErrorCase{"(a|)+", 106, 4, "TRegExpr(comp): *+ Operand Could Be Empty"},
        TCompileErrorCase{"(a{0,2})*", 106, 8, "TRegExpr(comp): *+ Operand Could Be Empty"},
        TCompileErrorCase{"a**", 107, 2, "TRegExpr(comp): Nested *?+"},
        TCompileErrorCase{"a*??", 107, 3, "TRegExpr(comp): Nested *?+"},
        TCompileErrorCase{"a{2}{3}", 107, 4, "TRegExpr(comp): Nested *?+"},
        TCompileErrorCase{"\\xg1", 108, 2, "TRegExpr(comp): Bad Hex Digit"},
        TCompileErrorCase{"\\x{1g}", 108, 4, "TRegExpr(comp): Bad Hex Digit"},
        TCompileErrorCase{"[z-a]", 109, 3, "TRegExpr(comp): Invalid [] Range"},
        TCompileErrorCase{"[a\\", 110, 3, "TRegExpr(comp): Parse Atom Trailing \\"},
        TCompileErrorCase{"[a-\\", 110, 4, "TRegExpr(comp): Parse Atom Trailing \\"},
        TCompileErrorCase{"\\x", 111, 2, "TRegExpr(comp): No Hex Code After \\x"},
        TCompileErrorCase{"\\x1", 111, 3, "TRegExpr(comp): No Hex Code After \\x"},
        TCompileErrorCase{"\\x{12", 111, 5, "TRegExpr(comp): No Hex Code After \\x"},
        TCompileErrorCase{"\\x{100}", 112, 5, "TRegExpr(comp): Hex Code After \\x Is Too Big"},
        TCompileErrorCase{"[", 113, 1, "TRegExpr(comp): Unmatched []"},
        TCompileErrorCase{"[]", 113, 2, "TRegExpr(comp): Unmatched []"},
        TCompileErrorCase{"*a", 115, 1, "TRegExpr(comp): ?+*{ Follows Nothing"},
        TCompileErrorCase{"a|+", 115, 3, "TRegExpr(comp): ?+*{ Follows Nothing"},
        TCompileErrorCase{"a\\", 116, 2, "TRegExpr(comp): Trailing \\"},
        TCompileErrorCase{"a{123456789}", 122, 11, "TRegExpr(comp): BRACES Argument Too Big"},
        TCompileErrorCase{"a{2,1}", 124, 5, "TRegExpr(comp): BRACE Min Param Greater then Max"},
        TCompileErrorCase{"(?#x", 125, 4, "TRegExpr(comp): Unclosed (?#Comment)"},
        TCompileErrorCase{"(?q)", 127, 3, "TRegExpr(comp): Urecognized Modifier"},
        TCompileErrorCase{"(?i", 127, 3, "TRegExpr(comp): Urecognized Modifier"}));

// Index 6 is x (see the defaults order i r s g m x below), so the space is skipped. The error is
// still 106, an empty operand, at position 2.
TEST(CompileErrorTest, SkippedSpaceBeforeStarIsAnEmptyOperand) {
  TRegExpr regex;
  regex.SetModifierByIndex(6, true);
  regex.SetExpression("a *");
  ExpectError<ERegExpr>([&] { regex.Exec("a"); },
                        [&](const ERegExpr& e) {
                          EXPECT_EQ(e.ErrorNumber, 106);
                          EXPECT_EQ(e.ErrorPosition, 2);
                        });
}

// Fourteen groups are the most that compile; group 14 matches the last a at 1-based position 14.
TEST(CompileErrorTest, FourteenGroupsCompile) {
  std::string expression;
  for (int i = 0; i < 14; ++i)
    expression += "(a)";
  TRegExpr regex;
  regex.SetExpression(expression);
  EXPECT_TRUE(regex.Exec(std::string(14, 'a')));
  EXPECT_EQ(regex.MatchPos(14), 14);
}

// A failed compile leaves no program, so every Exec compiles the broken expression again and
// throws again. A new SetExpression replaces it, and MatchPos is 1-based, which puts "a" in "ba"
// at 2.
TEST(CompileErrorTest, ObjectStaysUsableAfterAnError) {
  TRegExpr regex;
  regex.SetExpression("(a");
  EXPECT_THROW(regex.Exec("a"), ERegExpr);
  EXPECT_THROW(regex.Exec("a"), ERegExpr) << "the broken expression is compiled again";
  regex.SetExpression("a");
  EXPECT_TRUE(regex.Exec("ba"));
  EXPECT_EQ(regex.MatchPos(0), 2);
}

// Name picks the branch of the lambda below that provokes the error.
struct TSearchErrorCase {
  const char* Name;
  int32_t Code;
  const char* Message;
};

// Errors raised outside a compile carry position 0 and no "(pos N)" suffix. Code 1013 has no text
// of its own, so its message is "Unknown error".
TEST(SearchErrorTest, CodesAndMessagesWithoutPosition) {
  const TSearchErrorCase cases[] = {
      {"no expression", 1003, "TRegExpr(exec): Not Assigned Expression Property"},
      {"no input", 1005, "TRegExpr(exec): No Input String Specified"},
      {"offset 0", 1006, "TRegExpr(exec): Offset Must Be Greater Then 0"},
      {"ExecNext first", 1007, "TRegExpr(exec): ExecNext Without Exec[Pos]"},
      {"ExecNext after a miss", 1007, "TRegExpr(exec): ExecNext Without Exec[Pos]"},
      {"eleven loops", 1014, "TRegExpr(exec): Loop Stack Exceeded"},
      {"bad modifier index", 1013, "Unknown error"},
  };
  for (const TSearchErrorCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case uses a fresh object so that one case's expression or input cannot change the next.
    TRegExpr regex;
    std::string name = c.Name;
    ExpectError<ERegExpr>(
        [&] {
          if (name == "no expression") {
            regex.Exec("x");
          } else if (name == "no input") {
            regex.SetExpression("a");
            // SearchFrom needs SetInputString first; Exec passes the input itself.
            regex.SearchFrom(1);
          } else if (name == "offset 0") {
            regex.SetExpression("a");
            regex.SetInputString("a");
            // Offsets are 1-based, so 0 is rejected.
            regex.SearchFrom(0);
          } else if (name == "ExecNext first") {
            regex.ExecNext();
          } else if (name == "ExecNext after a miss") {
            regex.SetExpression("a");
            // A miss leaves nothing to continue from, so ExecNext fails exactly as if no search
            // had run.
            EXPECT_FALSE(regex.Exec("b"));
            regex.ExecNext();
          } else if (name == "eleven loops") {
            // Eleven nested "(...){1}" counted loops, one more than TenNestedLoopsAreAllowed
            // accepts. It compiles, and the search raises 1014.
            std::string expression = std::string(11, '(') + "a";
            for (int i = 0; i < 11; ++i)
              expression += "){1}";
            regex.SetExpression(expression);
            regex.Exec("a");
          } else {
            // Modifier indices run from 1 to 6, so 7 is out of range.
            regex.ModifierByIndex(7);
          }
        },
        [&](const ERegExpr& e) {
          EXPECT_EQ(e.ErrorNumber, c.Code);
          EXPECT_EQ(e.ErrorPosition, 0);
          EXPECT_EQ(e.Message(), c.Message);
        });
  }
}

// Ten nested counted loops is the deepest nesting that searches without error.
TEST(SearchErrorTest, TenNestedLoopsAreAllowed) {
  std::string expression = std::string(10, '(') + "a";
  for (int i = 0; i < 10; ++i)
    expression += "){1}";
  TRegExpr regex;
  regex.SetExpression(expression);
  EXPECT_TRUE(regex.Exec("a"));
}

// Code 0 reads "No errors". Any code without an entry, including 117, 1013, negatives and gaps
// such as 999 and 3000, reads "Unknown error". Only the first 60 characters of 126's long text are
// compared.
TEST(ErrorTableTest, TextsOfCodes) {
  TRegExpr regex;
  EXPECT_EQ(regex.ErrorText(0), "No errors");
  EXPECT_EQ(regex.ErrorText(104), "TRegExpr(comp): ParseReg Unmatched ()");
  EXPECT_EQ(regex.ErrorText(126).substr(0, 60),
            "TRegExpr(comp): If you want take part in beta-testing BRACES");
  EXPECT_EQ(regex.ErrorText(1015), "TRegExpr(exec): Loop Without LoopEntry !");
  EXPECT_EQ(regex.ErrorText(2000), "TRegExpr(misc): Bad p-code imported");
  for (int32_t code : {117, 1013, -1, 999, 3000})
    EXPECT_EQ(regex.ErrorText(code), "Unknown error");
}

// Indices 1 to 6 map to i r s g m x. A new object has r, s and g on, and the bit mask from
// Modifiers agrees with the per-index reads.
TEST(ModifierTest, DefaultsOfANewObject) {
  TRegExpr regex;
  const bool expected[] = {false, true, true, true, false, false};  // i r s g m x
  for (int32_t index = 1; index <= 6; ++index)
    EXPECT_EQ(regex.ModifierByIndex(index), expected[index - 1]) << index;
  EXPECT_EQ(regex.Modifiers(), uint32_t(ModifierR | ModifierS | ModifierG));
  EXPECT_THROW(regex.ModifierByIndex(0), ERegExpr);
  EXPECT_THROW(regex.SetModifierByIndex(7, true), ERegExpr);
}

// The process-wide default is copied when the object is built. Restoring it right after
// construction leaves this object with i on and keeps later tests from inheriting it.
TEST(ModifierTest, ProcessWideDefaultsAreCopiedAtConstruction) {
  TRegExpr::DefaultModifierI = true;
  TRegExpr changed;
  TRegExpr::DefaultModifierI = false;
  EXPECT_TRUE(changed.ModifierByIndex(1));
  changed.SetExpression("abc");
  EXPECT_TRUE(changed.Exec("xABC"));
}

// Letters before a '-' set their bits and letters after it clear them, in either case ("IsX"); in
// "i-s-g" both s and g are cleared. An unknown letter returns false, but letters already read stay
// applied ("iq" leaves I). An empty string or a lone '-' changes nothing.
TEST(ModifierTest, ApplyModifierLetters) {
  struct {
    const char* Letters;
    uint32_t Before;
    bool Ok;
    uint32_t After;
  } cases[] = {
      {"i", 0, true, ModifierI},
      {"IsX", 0, true, ModifierI | ModifierS | ModifierX},
      {"-g", ModifierG | ModifierR, true, ModifierR},
      {"m-ir", ModifierI | ModifierR, true, ModifierM},
      {"", ModifierS, true, ModifierS},
      {"-", ModifierS, true, ModifierS},
      {"iq", 0, false, ModifierI},
      {"i-s-g", ModifierS | ModifierG, true, ModifierI},
  };
  for (const auto& c : cases) {
    uint32_t modifiers = c.Before;
    EXPECT_EQ(TRegExpr::ApplyModifierLetters(c.Letters, modifiers), c.Ok) << c.Letters;
    EXPECT_EQ(modifiers, c.After) << c.Letters;
  }
}

// The pair must be empty or two different bytes, and the default is CR LF. A rejected value raises
// 128 with a "(pos 0)" suffix and leaves the previous pair in place.
TEST(LinePairedSeparatorTest, Setter) {
  TRegExpr regex;
  EXPECT_EQ(regex.LinePairedSeparator(), "\r\n");
  regex.SetLinePairedSeparator("\r\n");
  regex.SetLinePairedSeparator("");
  EXPECT_EQ(regex.LinePairedSeparator(), "");
  regex.SetLinePairedSeparator("ab");
  EXPECT_EQ(regex.LinePairedSeparator(), "ab");
  for (const char* bad : {"aa", "abc", "a"}) {
    SCOPED_TRACE(bad);
    ExpectError<ERegExpr>(
        [&] { regex.SetLinePairedSeparator(bad); },
        [&](const ERegExpr& e) {
          EXPECT_EQ(e.ErrorNumber, 128);
          EXPECT_EQ(e.ErrorPosition, 0);
          EXPECT_EQ(e.Message(),
                    "TRegExpr(comp): LinePairedSeparator must countain two different chars or no "
                    "chars at all (pos 0)");
        });
  }
  EXPECT_EQ(regex.LinePairedSeparator(), "ab");
}

// Setting the pair the program was built with keeps the program, while a different pair discards
// it so the next search compiles again.
TEST(LinePairedSeparatorTest, ChangingThePairDiscardsTheProgram) {
  TRegExpr regex;
  regex.SetExpression("a");
  ASSERT_TRUE(regex.Compile());
  regex.SetLinePairedSeparator("\r\n");
  EXPECT_FALSE(regex.Program().empty()) << "the same pair changes nothing";
  regex.SetLinePairedSeparator("\n\r");
  EXPECT_TRUE(regex.Program().empty());
}

}  // namespace
