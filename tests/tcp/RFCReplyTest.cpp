// Numeric reply records: parsing, the code properties, display, copying.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/Exception.h"
#include "tcp/IdRFCReply.h"

namespace {

// Builds an owned TStrings from plain strings for the calls that take a TStrings.
std::unique_ptr<TStrings> Lines(const std::vector<std::string>& ALines) {
  auto lines = std::make_unique<TStrings>();
  for (const std::string& line : ALines) {
    lines->Add(line);
  }
  return lines;
}

// Copies the reply's text lines into a vector so they compare in one EXPECT_EQ.
std::vector<std::string> TextOf(const TIdRFCReply& AReply) {
  std::vector<std::string> lines;
  for (int i = 0; i < AReply.Text().Count(); ++i) {
    lines.push_back(AReply.Text()[i]);
  }
  return lines;
}

struct ParseCase {
  std::vector<std::string> Input;
  int Code;
  const char* TextCode;
  std::vector<std::string> Text;
};

TEST(ParseReplyLines, CodeAndText) {
  const ParseCase cases[] = {
      {{"250-first", "250-second", "250 last"}, 250, "250", {"first", "second", "last"}},
      {{"220 ready"}, 220, "220", {"ready"}},
      {{"220"}, 220, "220", {""}},
      {{" 42 x"}, 42, "42", {"x"}},
      {{"abc def"}, 0, "abc", {"def"}},
      {{"500-"}, 500, "500", {""}},
      {{}, 0, "", {}},
  };
  // A "-" after the code marks a continuation and the code with its separator is cut from the
  // text; a bare code gives one empty line, a leading space is dropped, a non-numeric code keeps
  // its text with NumericCode 0, and no lines clears everything.
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.Input.empty() ? "(none)" : c.Input[0]);
    TIdRFCReply reply;
    // The stale code and line must be gone after parsing, so ParseReplyLines replaces rather than
    // appends.
    reply.SetNumericCode(999);
    reply.Text().Add("stale");
    reply.ParseReplyLines(*Lines(c.Input));
    EXPECT_EQ(reply.NumericCode(), c.Code);
    EXPECT_EQ(reply.TextCode(), c.TextCode);
    EXPECT_EQ(TextOf(reply), c.Text);
  }
}

TEST(RFCReply, CodePropertiesFollowEachOther) {
  TIdRFCReply reply;
  reply.SetNumericCode(354);
  EXPECT_EQ(reply.TextCode(), "354");
  reply.SetNumericCode(0);  // not above 0: the text stays
  EXPECT_EQ(reply.TextCode(), "354");
  // A code that is not a number sets NumericCode to 0 while TextCode keeps "abc".
  reply.SetTextCode("abc");
  EXPECT_EQ(reply.NumericCode(), 0);
  reply.SetTextCode("421");
  EXPECT_EQ(reply.NumericCode(), 421);
  reply.SetTextCode("");  // empty: the number stays
  EXPECT_EQ(reply.NumericCode(), 421);
}

TEST(RFCReply, DisplayText) {
  TIdRFCReply reply;
  reply.SetTextCode("250");
  // With no text DisplayText is the code alone; with text it is the code, a space and only the
  // first line, giving "250 ok" here.
  EXPECT_EQ(reply.DisplayText(), "250");
  reply.SetText(*Lines({"ok", "more"}));
  EXPECT_EQ(reply.DisplayText(), "250 ok");
  EXPECT_EQ(reply.DisplayName(), "250 ok");
}

TEST(RFCReply, AssignCopiesEverything) {
  TIdRFCReply source;
  source.ParseReplyLines(*Lines({"550-no", "550 such"}));
  TIdRFCReply target;
  target.Text().Add("old");
  // The old line "old" is replaced, not kept ahead of the copied ones.
  target.Assign(&source);
  EXPECT_EQ(target.NumericCode(), 550);
  EXPECT_EQ(target.TextCode(), "550");
  EXPECT_EQ(TextOf(target), (std::vector<std::string>{"no", "such"}));
  // Assign copies the lines rather than sharing the list, so a later change to source leaves
  // target at two lines.
  source.Text().Add("later");
  EXPECT_EQ(target.Text().Count(), 2);

  TStrings other;
  // Assigning from an object that is not a reply raises EConvertError.
  EXPECT_THROW(target.Assign(&other), EConvertError);
}

TEST(RFCReply, ClearReply) {
  TIdRFCReply reply;
  reply.ParseReplyLines(*Lines({"250 ok"}));
  reply.ClearReply();
  EXPECT_EQ(reply.NumericCode(), 0);
  EXPECT_EQ(reply.TextCode(), "");
  EXPECT_EQ(reply.Text().Count(), 0);
}

}  // namespace
