#include "http/IdHeaderList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

void Load(TIdHeaderList& AList, const std::vector<std::string>& ALines) {
  AList.Clear();
  for (const std::string& line : ALines)
    AList.Add(line);
}

std::vector<std::string> Lines(const TIdHeaderList& AList) {
  std::vector<std::string> lines;
  for (int i = 0; i < AList.Count(); ++i)
    lines.push_back(AList[i]);
  return lines;
}

struct LookupCase {
  const char* Label;
  std::vector<std::string> Lines;
  const char* Name;
  const char* Expected;
};

class HeaderLookup : public testing::TestWithParam<LookupCase> {};

TEST_P(HeaderLookup, HeaderValue) {
  TIdHeaderList list;
  Load(list, GetParam().Lines);
  EXPECT_EQ(list.HeaderValue(GetParam().Name), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HeaderLookup,
    testing::Values(
        LookupCase{"Absent", {"Host: a"}, "Server", ""},
        LookupCase{"CaseInsensitive", {"Content-Length: 42"}, "content-length", "42"},
        LookupCase{"NoBlankAfterColon", {"Content-Length:42"}, "Content-Length", "42"},
        LookupCase{"BlanksTrimmed", {"X:   v  \t"}, "X", "v"},
        LookupCase{"FirstWins", {"X: 1", "X: 2"}, "x", "1"},
        LookupCase{"Continuation", {"X: first  ", "   second ", "Y: y"}, "X", "first second"},
        LookupCase{"TabContinuation", {"X: a", "\tb", "\tc"}, "X", "a b c"},
        LookupCase{"EmptyLineEndsContinuation", {"X: a", "", " b"}, "X", "a"},
        LookupCase{"LineWithoutColonNeverMatches", {"Host a", "Host: b"}, "Host", "b"},
        LookupCase{"EmptyValue", {"X:"}, "X", ""},
        LookupCase{"ColonInValue", {"Location: http://h:80/"}, "Location", "http://h:80/"}),
    [](const testing::TestParamInfo<LookupCase>& info) { return info.param.Label; });

TEST(HeaderList, NameOfLineUpperCasesUnlessNamesMatchCase) {
  TIdHeaderList list;
  Load(list, {"Content-Type: text/html", "no colon here"});
  EXPECT_EQ(list.NameOfLine(0), "CONTENT-TYPE");
  EXPECT_EQ(list.NameOfLine(1), "");
  list.NamesMatchCase = true;
  EXPECT_EQ(list.NameOfLine(0), "Content-Type");
}

// A lookup finds the same names as NameOfLine, for any separator: one
// without letters, one with letters (found without regard to case unless
// names match case), and none at all.
TEST(HeaderList, LookupsFollowTheNameSeparator) {
  TIdHeaderList list;
  Load(list, {"a=1", "NameXvalue", "bxy"});
  list.NameSeparator = "= ";
  EXPECT_EQ(list.IndexOfHeader("A"), 0);
  EXPECT_EQ(list.IndexOfHeader("NameXvalue"), -1);
  list.NameSeparator = "x";
  EXPECT_EQ(list.IndexOfHeader("name"), 1);
  EXPECT_EQ(list.IndexOfHeader("b"), 2);
  list.NamesMatchCase = true;
  EXPECT_EQ(list.IndexOfHeader("name"), -1);
  EXPECT_EQ(list.IndexOfHeader("NAMEXVALUE"), -1);
  EXPECT_EQ(list.IndexOfHeader("b"), 2);
  list.NameSeparator = "  ";
  EXPECT_EQ(list.IndexOfHeader(""), 0);
}

TEST(HeaderList, ValueOfLineOutsideTheListIsEmpty) {
  TIdHeaderList list;
  Load(list, {"A: 1"});
  EXPECT_EQ(list.ValueOfLine(-1), "");
  EXPECT_EQ(list.ValueOfLine(1), "");
  EXPECT_EQ(list.IndexOfHeader("B"), -1);
}

// Joining stays linear in the number of continuation lines.
TEST(HeaderList, ManyContinuationLines) {
  TIdHeaderList list;
  list.Add("X: start");
  for (int i = 0; i < 100000; ++i)
    list.Add("  part  ");
  std::string value = list.HeaderValue("X");
  EXPECT_EQ(value.size(), 5 + 100000 * 5u);
  EXPECT_EQ(value.substr(0, 16), "start part part ");
}

TEST(HeaderList, WithoutJoinOnlyTheFirstLineCounts) {
  TIdHeaderList list;
  Load(list, {"X: a", " b"});
  list.JoinContinuationLines = false;
  EXPECT_EQ(list.HeaderValue("X"), "a");
}

TEST(HeaderList, ExtractHeaderValuesAppendsInOrder) {
  TIdHeaderList list;
  Load(list, {"Set-Cookie: a=1", "Host: h", "set-cookie: b=2", "SET-COOKIE: c=3", " d"});
  TStringList dest;
  dest.Add("kept");
  list.ExtractHeaderValues("Set-Cookie", &dest);
  ASSERT_EQ(dest.Count(), 4);
  EXPECT_EQ(dest[0], "kept");
  EXPECT_EQ(dest[1], "a=1");
  EXPECT_EQ(dest[2], "b=2");
  EXPECT_EQ(dest[3], "c=3 d");
  list.ExtractHeaderValues("Set-Cookie", nullptr);
}

TEST(HeaderList, SetHeaderValueReplacesInPlaceAndDropsOldContinuations) {
  TIdHeaderList list;
  Load(list, {"A: 1", "B: old", " more", "C: 3"});
  list.SetHeaderValue("b", "new");
  EXPECT_EQ(Lines(list), (std::vector<std::string>{"A: 1", "b: new", "C: 3"}));
}

TEST(HeaderList, SetHeaderValueAppendsANewName) {
  TIdHeaderList list;
  Load(list, {"A: 1"});
  list.SetHeaderValue("Z", "26");
  EXPECT_EQ(Lines(list), (std::vector<std::string>{"A: 1", "Z: 26"}));
}

TEST(HeaderList, EmptyValueDeletesTheLineAndItsContinuations) {
  TIdHeaderList list;
  Load(list, {"A: 1", "B: 2", "\tcont", "C: 3"});
  list.SetHeaderValue("B", "");
  EXPECT_EQ(Lines(list), (std::vector<std::string>{"A: 1", "C: 3"}));
  list.SetHeaderValue("Missing", "");
  EXPECT_EQ(list.Count(), 2);
}

TEST(HeaderList, WithoutSplittingTheLineIsReplacedWhole) {
  TIdHeaderList list;
  list.SplitLongLines = false;
  Load(list, {"B: old", " more"});
  std::string value(100, 'x');
  value += ", y";
  list.SetHeaderValue("B", value);
  EXPECT_EQ(Lines(list), (std::vector<std::string>{"B: " + value, " more"}));
}

TEST(HeaderList, LongValueIsFoldedIntoContinuationLines) {
  TIdHeaderList list;
  std::string value;
  for (int i = 0; i < 12; ++i)
    value += "word" + std::to_string(i) + ", ";
  value += "end";
  list.SetHeaderValue("Accept", value);
  ASSERT_GT(list.Count(), 1);
  for (int i = 0; i < list.Count(); ++i) {
    EXPECT_LE(list[i].size(), 78u) << list[i];
    if (i > 0) {
      EXPECT_TRUE(TIdHeaderList::IsContinuationLine(list[i])) << list[i];
    }
  }
  EXPECT_EQ(list.HeaderValue("Accept"), value);
}

TEST(HeaderList, SplitLineKeepsShortTextWhole) {
  TIdHeaderList list;
  EXPECT_EQ(list.SplitLine("Host: example.org"), (std::vector<std::string>{"Host: example.org"}));
  std::string unbreakable(200, 'z');
  EXPECT_EQ(list.SplitLine(unbreakable), (std::vector<std::string>{unbreakable}));
}

TEST(HeaderList, InsertSplitLinePutsThePiecesInOrder) {
  TIdHeaderList list;
  list.LineWidthLimit = 10;
  Load(list, {"A: 1", "placeholder", "C: 3"});
  list.InsertSplitLine("X: aaaa bbbbbbbb cccccccc", 1);
  EXPECT_EQ(Lines(list),
            (std::vector<std::string>{"A: 1", "X: aaaa", " bbbbbbbb", " cccccccc", "C: 3"}));
  EXPECT_EQ(list.HeaderValue("X"), "aaaa bbbbbbbb cccccccc");
}

}  // namespace
