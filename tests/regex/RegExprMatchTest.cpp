// The matcher: one search per case, with the whole match and the groups.
#include <gtest/gtest.h>

#include <string>

#include "regex/RegExpr.h"

namespace {

// Match is "" for a case that finds nothing, because MatchedText(0) is compared even then.
struct TMatchCase {
  const char* Expression;
  std::string Input;
  const char* Modifiers;  // letters applied to the defaults, as in (?...)
  int64_t Pos;            // 1-based, -1 = not found
  const char* Match;
  const char* Groups;  // "n=text" separated by ';', "n=-" for unset
};

// This lets gtest name a failing parameter by its expression, modifier letters and input.
std::ostream& operator<<(std::ostream& os, const TMatchCase& c) {
  return os << "/" << c.Expression << "/" << c.Modifiers << " on \"" << c.Input << "\"";
}

class MatchTest : public testing::TestWithParam<TMatchCase> {};

// The test starts from the object's defaults (r s g) and applies the letters as an inline (?...)
// would, so "-s" clears only s.
TEST_P(MatchTest, FindsLeftmostMatchAndGroups) {
  const TMatchCase& c = GetParam();
  TRegExpr regex;
  uint32_t modifiers = regex.Modifiers();
  ASSERT_TRUE(TRegExpr::ApplyModifierLetters(c.Modifiers, modifiers));
  regex.SetModifiers(modifiers);
  regex.SetExpression(c.Expression);
  bool found = regex.Exec(c.Input);
  EXPECT_EQ(found, c.Pos != -1);
  EXPECT_EQ(regex.MatchPos(0), c.Pos);
  EXPECT_EQ(regex.MatchedText(0), c.Match);
  std::string groups = c.Groups;
  // For example, "1=a;2=-" splits into "1=a", which checks that group 1's text is "a", and "2=-",
  // which checks that group 2 is unset (MatchPos -1). "1=" expects a group that matched empty,
  // which differs from an unset one.
  while (!groups.empty()) {
    size_t end = groups.find(';');
    std::string item = groups.substr(0, end);
    groups = end == std::string::npos ? "" : groups.substr(end + 1);
    int n = std::stoi(item.substr(0, item.find('=')));
    std::string text = item.substr(item.find('=') + 1);
    if (text == "-") {
      EXPECT_EQ(regex.MatchPos(n), -1) << "group " << n;
    } else {
      EXPECT_EQ(regex.MatchedText(n), text) << "group " << n;
    }
  }
}

// With m on, the default pair makes CR LF one line break. That gives ^b at 4 and a$ at 1, with no
// line start or end between the CR and the LF.
const std::string CrLf = "a\r\nb";

// Alternatives are tried leftmost first ("a|ab" gives "a"), and a repeated group keeps its last
// pass ("(a|b)*" on "abba" leaves 1=a). "a{,3}" is read literally. With -s, "." does not cross the
// CR or the LF.
INSTANTIATE_TEST_SUITE_P(
    Basics, MatchTest,
    testing::Values(
        TMatchCase{"abc", "xxabcx", "", 3, "abc", ""}, TMatchCase{"abc", "ab", "", -1, "", ""},
        TMatchCase{"b*", "ab", "", 1, "", ""}, TMatchCase{"a|ab", "ab", "", 1, "a", ""},
        TMatchCase{"ab|a", "ab", "", 1, "ab", ""},
        TMatchCase{"(a|ab){2}c", "ababc", "", 1, "ababc", "1=ab"},
        TMatchCase{"(a|ab)*c", "ababc", "", 1, "ababc", "1=ab"},
        TMatchCase{"(ab)\\1*abc", "abababc", "", 1, "abababc", "1=ab"},
        TMatchCase{"(a)(b)?c", "ac", "", 1, "ac", "1=a;2=-"},
        TMatchCase{"(a|b)*", "abba", "", 1, "abba", "1=a"},
        TMatchCase{"(a*)(b)", "aab", "", 1, "aab", "1=aa;2=b"},
        TMatchCase{"x(a*)y", "xy", "", 1, "xy", "1="},
        TMatchCase{"(foo|bar|baz)+", "xbazfoo!", "", 2, "bazfoo", "1=foo"},
        TMatchCase{"(ab)*abx", "abababx", "", 1, "abababx", "1=ab"},
        TMatchCase{"a.c", "a\nc", "", 1, "a\nc", ""}, TMatchCase{"a.c", "a\nc", "-s", -1, "", ""},
        TMatchCase{"a.c", "abc", "-s", 1, "abc", ""},
        TMatchCase{"a.*c", "a\r\nbc", "-s", -1, "", ""},
        TMatchCase{"\\d+\\D", "ab12c", "", 3, "12c", ""},
        TMatchCase{"\\s\\S", "a\t b", "", 3, " b", ""},
        TMatchCase{"\\w+", "  _a1-", "", 3, "_a1", ""}, TMatchCase{"\\W", "ab-", "", 3, "-", ""},
        TMatchCase{"[^a-c]+", "abxyzc", "", 3, "xyz", ""},
        TMatchCase{"a\\x00", "ba", "", 2, "a", ""},
        TMatchCase{"\\x41\\x{42}\\t", "AB\t", "", 1, "AB\t", ""},
        TMatchCase{"a{,3}", "a{,3}", "", 1, "a{,3}", ""}, TMatchCase{"a{0}b", "ab", "", 2, "b", ""},
        TMatchCase{"a{2,}", "aaaa", "", 1, "aaaa", ""},
        TMatchCase{"(ab){1,3}", "ababab", "", 1, "ababab", "1=ab"},
        TMatchCase{"(ab){2}", "abab", "", 1, "abab", ""}));

INSTANTIATE_TEST_SUITE_P(LazyAndGreedy, MatchTest,
                         testing::Values(TMatchCase{"a+?", "aaa", "", 1, "a", ""},
                                         TMatchCase{"a*?b", "aab", "", 1, "aab", ""},
                                         TMatchCase{"a{2,3}?", "aaaa", "", 1, "aa", ""},
                                         TMatchCase{"a??b", "ab", "", 1, "ab", ""},
                                         TMatchCase{"(ab){1,3}?", "ababab", "", 1, "ab", ""},
                                         TMatchCase{"(ab)*?c", "ababc", "", 1, "ababc", "1=ab"},
                                         TMatchCase{"(a|b)+?b", "aab", "", 1, "aab", ""},
                                         TMatchCase{"(ab)??ab", "abab", "", 1, "ab", "1=-"},
                                         TMatchCase{"a+", "aaa", "-g", 1, "a", ""},
                                         TMatchCase{"a+?", "aaa", "-g", 1, "a", ""},
                                         TMatchCase{"<.+>", "<a><b>", "", 1, "<a><b>", ""},
                                         TMatchCase{"<.+?>", "<a><b>", "", 1, "<a>", ""}));

// Without m, $ matches only at the very end, not before a final \n. \b counts '_' as a word byte,
// so "_ab" has no boundary before a.
INSTANTIATE_TEST_SUITE_P(
    Anchors, MatchTest,
    testing::Values(
        TMatchCase{"^a", "ba", "", -1, "", ""}, TMatchCase{"a$", "a\n", "", -1, "", ""},
        TMatchCase{"a$", "ba", "", 2, "a", ""}, TMatchCase{"\\Aa", "aa", "", 1, "a", ""},
        TMatchCase{"a\\Z", "aa", "", 2, "a", ""}, TMatchCase{"\\bab\\b", "x ab y", "", 3, "ab", ""},
        TMatchCase{"\\bab\\b", "xab", "", -1, "", ""},
        TMatchCase{"\\bab\\b", "_ab", "", -1, "", ""}, TMatchCase{"a\\B", "ab a", "", 1, "a", ""},
        TMatchCase{"^b", CrLf, "m", 4, "b", ""}, TMatchCase{"a$", CrLf, "m", 1, "a", ""},
        TMatchCase{"\r$", CrLf, "m", -1, "", ""}, TMatchCase{"^\n", CrLf, "m", -1, "", ""},
        TMatchCase{"^b", "a\nb", "m", 3, "b", ""}, TMatchCase{"^b", "a\rb", "m", 3, "b", ""},
        TMatchCase{"^b", CrLf, "", -1, "", ""}));

// Under i, ASCII letters fold but \xE4 and \xC4 do not. An inline (?i) inside a group holds only
// to its close. x drops spaces and # comments, but a space inside [] still counts.
INSTANTIATE_TEST_SUITE_P(Case, MatchTest,
                         testing::Values(TMatchCase{"abc", "xABC", "i", 2, "ABC", ""},
                                         TMatchCase{"[a-c]", "xB", "i", 2, "B", ""},
                                         TMatchCase{"(a)\\1", "aA", "i", 1, "aA", ""},
                                         TMatchCase{"(a)\\1", "aA", "", -1, "", ""},
                                         TMatchCase{"((?i)a)a", "Aa", "", 1, "Aa", ""},
                                         TMatchCase{"((?i)a)a", "aa", "", 1, "aa", ""},
                                         TMatchCase{"((?i)a)a", "AA", "", -1, "", ""},
                                         TMatchCase{"a(?-i)b", "Ab", "i", 1, "Ab", ""},
                                         TMatchCase{"a(?-i)b", "AB", "i", -1, "", ""},
                                         TMatchCase{"\xE4", "\xC4", "i", -1, "", ""},
                                         TMatchCase{"a b", "ab", "x", 1, "ab", ""},
                                         TMatchCase{"a # note\nb", "ab", "x", 1, "ab", ""},
                                         TMatchCase{"[ ]", "a b", "x", 2, " ", ""}));

// Counted loops that follow or enclose one another: a failed entry gives
// back the counter it took over, and a lazy loop gives up its level while
// the rest of the expression runs.
INSTANTIATE_TEST_SUITE_P(
    CountedLoops, MatchTest,
    testing::Values(TMatchCase{"( (.|)){1}(\\s){2}", "  \n1a", "", 1, "  \n", "1= ;2=;3=\n"},
                    TMatchCase{"(a|ab){1}(c){2}", "abcc", "", 1, "abcc", "1=ab;2=c"},
                    TMatchCase{"((a)??b){2}", "bb", "", 1, "bb", "1=b;2=-"},
                    TMatchCase{"((a){1,2}?b){2}", "abaab", "", 1, "abaab", "1=aab;2=a"},
                    TMatchCase{"((a)*?b){3}c", "babbc", "", 1, "babbc", ""},
                    TMatchCase{"[b\\d]{0,2}[b\\d]{2,}b", "cb1b1", "", 2, "b1b", ""}));

// With r on by default, the range also admits 0xB8 although it lies outside 0xE0-0xFF, so all
// three bytes after x match.
TEST(MatchTest, CyrillicRangeMatchesYo) {
  TRegExpr regex;
  regex.SetExpression("[\\xE0-\\xFF]+");
  ASSERT_TRUE(regex.Exec("x\xE0\xB8\xFF"));
  EXPECT_EQ(regex.MatchLen(0), 3);
}

// Separators are read at search time: changing them changes the result with no new expression.
// Without a pair, CR and LF are separate breaks, so ^ holds at 3, between them.
TEST(MatchTest, LinePairAndSeparatorsAreReadAtEachSearch) {
  TRegExpr regex;
  regex.SetModifierByIndex(5, true);
  regex.SetExpression("^b");
  EXPECT_FALSE(regex.Exec("a;b"));
  regex.SetLineSeparatorBytes(";");
  EXPECT_TRUE(regex.Exec("a;b"));
  // Without a pair, CR LF is two line breaks: ^ matches between them.
  regex.SetLinePairedSeparator("");
  regex.SetLineSeparatorBytes("\r\n");
  regex.SetExpression("^\n");
  EXPECT_TRUE(regex.Exec("a\r\nb"));
  EXPECT_EQ(regex.MatchPos(0), 3);
}

// The word bytes are also read at each search. Once only 'b' is a word byte, 'a' is not, so a
// boundary appears before b.
TEST(MatchTest, WordBytesAreReadAtEachSearch) {
  TRegExpr regex;
  regex.SetExpression("\\bb");
  EXPECT_FALSE(regex.Exec("ab"));
  regex.SetWordBytes("b");
  EXPECT_TRUE(regex.Exec("ab"));
}

// Under i, the inverter supplies each byte's other case. Here only '1' maps to '2' and 'a' maps to
// itself, so "a2" matches and "A1" does not.
TEST(MatchTest, CustomCaseInverter) {
  TRegExpr regex;
  regex.SetCaseInverter([](uint8_t b) { return b == '1' ? uint8_t('2') : b; });
  regex.SetModifierByIndex(1, true);
  regex.SetExpression("a1");
  EXPECT_TRUE(regex.Exec("a2"));
  EXPECT_FALSE(regex.Exec("A1"));
}

// SearchFrom takes 1-based offsets. Length + 1 tries only the end, giving an empty match at 4, and
// anything past that misses with MatchPos -1. With ^, only offset 1 can match.
TEST(MatchTest, SearchOffsets) {
  TRegExpr regex;
  regex.SetExpression("a*");
  regex.SetInputString("baa");
  EXPECT_TRUE(regex.SearchFrom(2));
  EXPECT_EQ(regex.MatchedText(0), "aa");
  EXPECT_TRUE(regex.SearchFrom(4)) << "length + 1 tries the end only";
  EXPECT_EQ(regex.MatchPos(0), 4);
  EXPECT_EQ(regex.MatchLen(0), 0);
  EXPECT_FALSE(regex.SearchFrom(5));
  EXPECT_EQ(regex.MatchPos(0), -1);
  EXPECT_THROW(regex.SearchFrom(0), ERegExpr);

  regex.SetExpression("^a");
  regex.SetInputString("aa");
  EXPECT_TRUE(regex.SearchFrom(1));
  EXPECT_FALSE(regex.SearchFrom(2)) << "anchored: only from the first byte";
}

// An empty input has one position, its end at 1, where only an empty match can occur.
TEST(MatchTest, EmptyInputHasOnlyTheEndPosition) {
  TRegExpr regex;
  regex.SetExpression("x?");
  EXPECT_TRUE(regex.Exec(""));
  EXPECT_EQ(regex.MatchPos(0), 1);
  regex.SetExpression("x");
  EXPECT_FALSE(regex.Exec(""));
}

}  // namespace
