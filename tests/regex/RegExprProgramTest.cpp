// Program layouts and the start analysis, read back from the compiled
// bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/ExtractLinks.h"
#include "regex/RegExpr.h"
#include "regex/RegExprDisassembler.h"

namespace {

using namespace regexprogram;

// SetModifiers runs only when setModifiers is true, so the default calls compile with the object's
// initial modifiers. A failed Compile is recorded as a test failure, not thrown.
std::vector<uint8_t> Compiled(const std::string& expression, uint32_t modifiers = 0,
                              bool setModifiers = false) {
  TRegExpr regex;
  if (setModifiers) regex.SetModifiers(modifiers);
  regex.SetExpression(expression);
  EXPECT_TRUE(regex.Compile());
  return regex.Program();
}

// A byte-set node's operand is a 32-byte bitmap covering all 256 bytes. Any other class node
// carries three bytes, and each is added; [^ab] is stored as 'abb' in the table below.
TByteSet ClassOf(const std::vector<uint8_t>& p, size_t node) {
  TByteSet set;
  const uint8_t* operand = p.data() + Operand(node);
  if (p[node] == opByteSet) {
    std::memcpy(set.Bits.data(), operand, 32);
  } else {
    for (int i = 0; i < 3; ++i)
      set.Add(operand[i]);
  }
  return set;
}

// Lists members in ascending order from byte 1. Byte 0 is checked separately with Has(0).
std::string Members(const TByteSet& set) {
  std::string s;
  for (int b = 1; b < 256; ++b)
    if (set.Has(uint8_t(b))) s += char(b);
  return s;
}

TEST(ProgramTest, LinkPatternBytes) {
  std::vector<uint8_t> p = Compiled(std::string(LinkPattern));
  ASSERT_EQ(LinkPattern.size(), 44u);
  // Each entry reads offset:NAME>next. The offsets start at 1 because byte 0 holds the 0xD8
  // checked below.
  EXPECT_EQ(Disassemble(p),
            "1:ALT>82 6:ALT>18 11:LIT'h'>23 18:ALT>23 23:EMPTY>28 28:LIT'ttp://'>40 "
            "40:PLUS[45:SET#79]>82 82:END");
  // The END node at 82 takes five bytes, so 82 + 5 = 87.
  ASSERT_EQ(p.size(), 87u);
  EXPECT_EQ(p[0], 0xD8);
  // Links are little-endian offsets from the node itself.
  const uint8_t head[] = {0xD8, 6, 81, 0, 0, 0, 6, 12, 0, 0, 0};
  EXPECT_EQ(std::memcmp(p.data(), head, sizeof head), 0);
  // The set operand starts five bytes into the PLUS node at 40. Its 79 members match the SET#79
  // count.
  TByteSet set = ClassOf(p, 45);
  EXPECT_EQ(Members(set),
            "!$%&*+,-./0123456789:;=?@ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz~");
}

TEST(ProgramTest, LinkPatternStartAnalysis) {
  TRegExpr regex;
  regex.SetExpression(LinkPattern);
  ASSERT_TRUE(regex.Compile());
  const TStartAnalysis& start = regex.StartAnalysis();
  // The optional 'h' means a match may begin with 'h' or 't'. With two possible start bytes, there
  // is no single first literal byte.
  EXPECT_EQ(Members(start.StartByteSet), "ht");
  EXPECT_FALSE(start.StartByteSet.Has(0));
  EXPECT_EQ(start.FirstLiteralByte, 0);
  EXPECT_FALSE(start.AnchoredAtStart);
  EXPECT_EQ(start.RequiredLiteral, 0u);
  // The prefilter finds "ttp://" right at or one byte after the start.
  EXPECT_EQ(regex.Prefilter().Literal(), "ttp://");
  EXPECT_EQ(regex.Prefilter().LiteralMinOffset(), 0);
  // The offset range 0 to 1 comes from the optional 'h' that may come before the literal.
  EXPECT_EQ(regex.Prefilter().LiteralMaxOffset(), 1);
}

// One row pairs an expression with its expected disassembly under the default modifiers.
struct TLayoutCase {
  const char* Expression;
  const char* Program;
};

class LayoutTest : public testing::TestWithParam<TLayoutCase> {};

TEST_P(LayoutTest, Disassembly) {
  EXPECT_EQ(Disassemble(Compiled(GetParam().Expression)), GetParam().Program)
      << GetParam().Expression;
}

// Node sizes follow from the offsets: a three-byte class adds 3 bytes (6→14), and a bitmap set
// adds 32 (22→59). A SET's #n is its member count, 4 for [a-d]. "(ab)*" loops through BACK, while
// counted and lazy group loops use LOOPENTRY/LOOP, with 2147483646 as the unbounded maximum.
// Braces that do not form a quantifier, as in {,3}, {x and a lone {, stay literal text.
INSTANTIATE_TEST_SUITE_P(
    Table, LayoutTest,
    testing::Values(
        TLayoutCase{"a|", "1:ALT>13 6:LIT'a'>23 13:ALT>23 18:EMPTY>23 23:END"},
        TLayoutCase{"abc*", "1:ALT>26 6:LIT'ab'>14 14:STAR[19:LIT'c']>26 26:END"},
        TLayoutCase{"abc{2}", "1:ALT>34 6:LIT'ab'>14 14:RANGE2,2[27:LIT'c']>34 34:END"},
        TLayoutCase{"a|b", "1:ALT>13 6:LIT'a'>25 13:ALT>25 18:LIT'b'>25 25:END"},
        TLayoutCase{"a|b|cd",
                    "1:ALT>13 6:LIT'a'>38 13:ALT>25 18:LIT'b'>38 25:ALT>38 30:LIT'cd'>38 38:END"},
        TLayoutCase{"x(a|b*|)y|z",
                    "1:ALT>69 6:LIT'x'>13 13:OPEN1>18 18:ALT>30 23:LIT'a'>57 30:ALT>47 "
                    "35:STAR[40:LIT'b']>57 47:ALT>57 52:EMPTY>57 57:CLOSE1>62 62:LIT'y'>81 "
                    "69:ALT>81 74:LIT'z'>81 81:END"},
        TLayoutCase{"a+?", "1:ALT>18 6:PLUS?[11:LIT'a']>18 18:END"},
        TLayoutCase{"a??", "1:ALT>26 6:RANGE?0,1[19:LIT'a']>26 26:END"},
        TLayoutCase{"(a)?",
                    "1:ALT>43 6:ALT>33 11:OPEN1>16 16:ALT>28 21:LIT'a'>28 28:CLOSE1>38 "
                    "33:ALT>38 38:EMPTY>43 43:END"},
        TLayoutCase{"(ab)*",
                    "1:ALT>49 6:ALT>39 11:OPEN1>16 16:ALT>29 21:LIT'ab'>29 "
                    "29:CLOSE1>34 34:BACK>6 39:ALT>44 44:EMPTY>49 49:END"},
        TLayoutCase{"(ab)+",
                    "1:ALT>49 6:OPEN1>11 11:ALT>24 16:LIT'ab'>24 24:CLOSE1>29 "
                    "29:ALT>39 34:BACK>6 39:ALT>44 44:EMPTY>49 49:END"},
        TLayoutCase{"(ab){2,3}",
                    "1:ALT>51 6:LOOPENTRY>34 11:OPEN1>16 16:ALT>29 21:LIT'ab'>29 "
                    "29:CLOSE1>34 34:LOOP2,3@11>51 51:END"},
        TLayoutCase{"(ab)*?",
                    "1:ALT>51 6:LOOPENTRY>34 11:OPEN1>16 16:ALT>29 21:LIT'ab'>29 "
                    "29:CLOSE1>34 34:LOOP?0,2147483646@11>51 51:END"},
        TLayoutCase{"[abc][^ab][a-d]\\d\\W",
                    "1:ALT>101 6:TINY'abc'>14 14:TINYNOT'abb'>22 22:SET#4>59 59:DIGIT>64 "
                    "64:SET#193>101 101:END"},
        TLayoutCase{"\\x00", "1:ALT>13 6:LIT''>13 13:END"},
        TLayoutCase{"a{,3}", "1:ALT>23 6:LIT'a'>13 13:LIT'{,3}'>23 23:END"},
        TLayoutCase{"a{x", "1:ALT>21 6:LIT'a'>13 13:LIT'{x'>21 21:END"},
        TLayoutCase{"{", "1:ALT>13 6:LIT'{'>13 13:END"},
        TLayoutCase{"^a$\\b(?#c)(?i)b\\1",
                    "1:ALT>51 6:BOI>11 11:LIT'a'>18 18:EOI>23 23:BOUND>28 28:NOP>33 33:NOP>38 "
                    "38:LITI'b'>45 45:BREFI1>51 51:END"}));

// A leading ']' counts as a member. A '-' is literal at the end, after a range, after \d or when
// escaped. \D inside a class gives the plain letter, and repeated bytes collapse.
TEST(ProgramTest, ClassMembers) {
  struct {
    const char* Expression;
    const char* Members;
  } cases[] = {
      {"[]a]", "]a"},        {"[a-]", "-a"}, {"[a-c-e]", "-abce"}, {"[\\d-z]", "-0123456789z"},
      {"[\\n\\x41]", "\nA"}, {"[\\D]", "D"}, {"[a\\-z]", "-az"},   {"[#  ]", " #"},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> p = Compiled(c.Expression);
    // The first node after the top-level ALT at 1 sits at 6.
    EXPECT_EQ(Members(ClassOf(p, 6)), c.Members) << c.Expression;
  }
}

TEST(ProgramTest, CaseInsensitiveClassAddsTheOtherCase) {
  // With i set, the class also gets the upper-case forms of a to c.
  std::vector<uint8_t> p = Compiled("[a-c]", ModifierI | ModifierR | ModifierS | ModifierG, true);
  EXPECT_EQ(Members(ClassOf(p, 6)), "ABCabc");
}

TEST(ProgramTest, CyrillicRanges) {
  std::vector<uint8_t> lower = Compiled("[\\xE0-\\xFF]");
  TByteSet set = ClassOf(lower, 6);
  // 0xE0 to 0xFF is 32 bytes, and the r rule adds 0xB8 to make 33. The reversed range below covers
  // both cases, which gives 66 members.
  EXPECT_EQ(set.Count(), 33u);
  EXPECT_TRUE(set.Has(0xB8));
  TByteSet both = ClassOf(Compiled("[\\xE0-\\xDF]"), 6);
  EXPECT_EQ(both.Count(), 66u);
  EXPECT_TRUE(both.Has(0xA8));
  EXPECT_TRUE(both.Has(0xB8));
  // Without r the plain byte range applies, and the reversed one is an error.
  TByteSet plain = ClassOf(Compiled("[\\xE0-\\xFF]", ModifierS | ModifierG, true), 6);
  EXPECT_EQ(plain.Count(), 32u);
  TRegExpr regex;
  // Clearing index 2 acts like leaving r out of the set above, so the reversed range fails to
  // compile.
  regex.SetModifierByIndex(2, false);
  regex.SetExpression("[\\xE0-\\xDF]");
  EXPECT_THROW(regex.Compile(), ERegExpr);
}

TEST(ProgramTest, StartAnalysis) {
  struct {
    const char* Expression;
    uint8_t FirstLiteralByte;
    bool Anchored;
    const char* Required;
    const char* StartBytes;  // without NUL
    bool StartsAtEnd;
  } cases[] = {
      {"abc", 'a', false, "", "a", false},     {"^ab", 0, true, "", "a", false},
      {"x*abc", 0, false, "abc", "ax", false}, {"x*ab(cd)ef*", 0, false, "ab", "ax", false},
      {"x*abc|d", 0, false, "", "adx", false}, {"[ab]c", 0, false, "", "ab", false},
      {"a?$", 0, false, "", "a", true},        {"(?i)k", 0, false, "", "Kk", false},
      {"\\x00", 0, false, "", "", true},
  };
  // For example, in "x*abc" x* may be empty, so the start bytes are "ax" and "abc" is required.
  // Adding "|d" removes the required literal. "a?$" can match empty at the end, which sets Has(0),
  // and a literal NUL starts there as well.
  for (const auto& c : cases) {
    TRegExpr regex;
    regex.SetExpression(c.Expression);
    ASSERT_TRUE(regex.Compile());
    const TStartAnalysis& s = regex.StartAnalysis();
    EXPECT_EQ(s.FirstLiteralByte, c.FirstLiteralByte) << c.Expression;
    EXPECT_EQ(s.AnchoredAtStart, c.Anchored) << c.Expression;
    // RequiredLiteral is an offset into the program bytes, with 0 meaning none. The text is read
    // from that offset for RequiredLiteralLength bytes.
    std::string required =
        s.RequiredLiteral == 0
            ? ""
            : std::string(reinterpret_cast<const char*>(regex.Program().data() + s.RequiredLiteral),
                          size_t(s.RequiredLiteralLength));
    EXPECT_EQ(required, c.Required) << c.Expression;
    EXPECT_EQ(Members(s.StartByteSet), c.StartBytes) << c.Expression;
    EXPECT_EQ(s.StartByteSet.Has(0), c.StartsAtEnd) << c.Expression;
  }
}

TEST(ProgramTest, InlineModifiersEndWithTheirGroup) {
  // (?i) turns into a NOP, and only the 'a' inside the group becomes LITI. The 'a' after CLOSE1 is
  // plain again.
  EXPECT_EQ(Disassemble(Compiled("((?i)a)a")),
            "1:ALT>40 6:OPEN1>11 11:ALT>28 16:NOP>21 21:LITI'a'>28 28:CLOSE1>33 33:LIT'a'>40 "
            "40:END");
}

TEST(ProgramTest, ExtendedSyntaxSkipsBlanksAndComments) {
  std::vector<uint8_t> p = Compiled("a b # note\n c", ModifierX | ModifierS | ModifierG, true);
  // With x, the blanks and the "# note" line are dropped, so "a b" becomes LIT'ab'. Two NOP nodes
  // stay in the program at 14 and 19.
  EXPECT_EQ(Disassemble(p), "1:ALT>31 6:LIT'ab'>14 14:NOP>19 19:NOP>24 24:LIT'c'>31 31:END");
}

}  // namespace
