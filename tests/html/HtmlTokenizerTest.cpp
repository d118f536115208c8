// Tokenizer cases from the HTML standard's tokenization states, each fed
// whole and one byte at a time.
#include <gtest/gtest.h>

#include "html/HtmlTokenizer.h"
#include "tests/html/TagRecorder.h"

namespace {

using namespace std::literals;

// Input is a string_view so the sv literals keep embedded NUL bytes, and Expected is the
// TTagRecorder text. The defaults give plain Data-state tokenizing with no last start tag and
// foreign content off.
struct TTokenizerCase {
  std::string_view Input;
  const char* Expected;
  THtmlTextState Initial = THtmlTextState::Data;
  const char* LastStartTag = "";
  bool Foreign = false;
};

// A few expectations worth knowing. "<br / >" loses its self-closing flag because the slash is not
// right before '>'. "<a =x" names an attribute "=x". "< a>", "<1>", "</>" and "<?php" are not
// tags, and an unterminated tag at the end emits nothing. End tags keep their attributes in the
// recording. In a value, a named reference without a semicolon is left alone when a letter, digit
// or '=' follows, as in "&ampc" and "&amp=".
const TTokenizerCase Cases[] = {
    // Tags and attributes.
    {"<A HREF=x>", "<a href=\"x\">"},
    {"<a href=\"x\" HREF=y title>", "<a href=\"x\" title=\"\">"},
    {"<a href='x'title=y>", "<a href=\"x\" title=\"y\">"},
    {"<a href=x/>", "<a href=\"x/\">"},
    {"<br/><br / >", "<br/><br>"},
    {"<a =x b='>'>", "<a =x=\"\" b=\">\">"},
    {"<a b=\"c\"d>", "<a b=\"c\" d=\"\">"},
    {"<a b=x\"'<`=>", "<a b=\"x\"'<`=\">"},
    {"<a\0b>"sv,
     "<a\xEF\xBF\xBD"
     "b>"},
    {"< a><1></><?php <b> ?></ a><c>", "<c>"},
    {"<a href=x", ""},
    {"</p x=\">\">", "</p x=\">\">"},
    // Comments, bogus comments, DOCTYPE, CDATA.
    {"<!-- <a> --><b>", "<b>"},
    {"<!--><a><!---><b>", "<a><b>"},
    {"<!-- --!><a><!--a--!-><b>--><c>", "<a><c>"},
    {"<!-- -- ><b>--><c>", "<c>"},
    {"<!--<!-- <b> --><c>", "<c>"},
    {"<!DOCTYPE html \"x>y\"><a>", "<a>"},
    {"<!doctypex <b><a>", "<a>"},
    {"<!-x><a><!><b>", "<a><b>"},
    {"<![CDATA[<a>]]><b>", "<b>"},
    {"<![CDATA[<a>]]]><b>", "<b>", THtmlTextState::Data, "", true},
    {"<![cdata[<a>]]><b>", "<b>", THtmlTextState::Data, "", true},
    // Text states and their end tags.
    {"a<b></tit></titles></title x=\"</title>\">", "</title x=\"</title>\">",
     THtmlTextState::Rcdata, "title"},
    {"<a></STYLE ><b>", "</style><b>", THtmlTextState::Rawtext, "style"},
    {"<!--<script></script>--></script><a>", "</script><a>", THtmlTextState::ScriptData, "script"},
    {"<!--<script>--></script><a>", "</script><a>", THtmlTextState::ScriptData, "script"},
    {"<!--</script><a>", "</script><a>", THtmlTextState::ScriptData, "script"},
    {"<!--<script></script x><a></script>", "</script>", THtmlTextState::ScriptData, "script"},
    {"<!-<a></script/>", "</script/>", THtmlTextState::ScriptData, "script"},
    {"</plaintext><a>", "", THtmlTextState::Plaintext, "plaintext"},
    // Character references and the input stream's preprocessing in values.
    {"<a href=\"?a=1&amp;b=2&ampc=3&amp=4&lt&gt;&#x41;&#65&#x;&#0;&#x80;&#xD800;&#x110000;"
     "&notit;&notin;&noti&#X1F600&#1114111;&#129;\">",
     "<a href=\"?a=1&b=2&ampc=3&amp=4<>AA&#x;\xEF\xBF\xBD\xE2\x82\xAC\xEF\xBF\xBD\xEF\xBF\xBD"
     "&notit;\xE2\x88\x89&noti\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF\xC2\x81\">"},
    {"<a b=&amp c=&ampd>", "<a b=\"&\" c=\"&ampd\">"},
    {"<a b=\"&CounterClockwiseContourIntegral;&NotNestedGreaterGreater;&AMP\">",
     "<a b=\"\xE2\x88\xB3\xE2\xAA\xA2\xCC\xB8&\">"},
    {"<a href=\"a\r\nb\rc\0\">"sv, "<a href=\"a\nb\nc\xEF\xBF\xBD\">"},
};

// Uses a fresh recorder and tokenizer on each call. The state is set before the first Feed, input
// goes in APieceSize bytes at a time, and Finish ends the input before the text is read.
std::string Tokenize(const TTokenizerCase& ACase, size_t APieceSize) {
  TTagRecorder recorder;
  THtmlTokenizer tokenizer(recorder, TTagRecorder::Limits);
  tokenizer.SwitchTo(ACase.Initial, ACase.LastStartTag);
  tokenizer.SetForeignContent(ACase.Foreign);
  std::string_view input = ACase.Input;
  for (size_t pos = 0; pos < input.size(); pos += APieceSize)
    tokenizer.Feed(input.substr(pos, APieceSize));
  tokenizer.Finish();
  return recorder.Text;
}

// Every case must give the same text when fed whole and when fed byte by byte.
TEST(HtmlTokenizer, TagsAsTheStandardTokenizesThem) {
  for (size_t i = 0; i < std::size(Cases); ++i) {
    SCOPED_TRACE(testing::Message() << "case " << i << ": " << Cases[i].Input);
    EXPECT_EQ(Cases[i].Expected, Tokenize(Cases[i], SIZE_MAX));
    EXPECT_EQ(Cases[i].Expected, Tokenize(Cases[i], 1));
  }
}

// The limits are name length, then value length. The tag name "abcdefg" and the attribute name
// "hrefhref" are both cut to four bytes. The nine-byte value is over eight and comes out empty,
// while the eight-byte value is kept whole.
TEST(HtmlTokenizer, LongNamesAndValuesAreBounded) {
  TTagRecorder recorder;
  THtmlTokenizer tokenizer(recorder, {4, 8});
  tokenizer.Feed("<abcdefg hrefhref=123456789 src=12345678>");
  tokenizer.Finish();
  EXPECT_EQ("<abcd href=\"\" src=\"12345678\">", recorder.Text);
}

}  // namespace
