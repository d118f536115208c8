// The html5lib tokenizer suite, where it decides tags: each test's start
// and end tags (names, attributes, self-closing) must come out as listed.
// Text, comment and DOCTYPE tokens and parse errors are not compared: the
// tokenizer does not report them. The suite is read from the standards
// folder beside the checkout; without it the test says it skipped.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <variant>

#include "html/HtmlTokenizer.h"

namespace {

// Just enough JSON for the suite: objects keep their order.
struct TJson {
  // The alternatives follow the JSON kinds: numbers are doubles, and an object is a vector of
  // name/value pairs, so members keep their file order and duplicates are all kept.
  std::variant<std::nullptr_t, bool, double, std::string, std::vector<TJson>,
               std::vector<std::pair<std::string, TJson>>>
      Value;
  // Each accessor uses std::get, so asking a value for the wrong kind throws
  // std::bad_variant_access and fails the test.
  const std::string& Text() const { return std::get<std::string>(Value); }
  const std::vector<TJson>& Array() const { return std::get<std::vector<TJson>>(Value); }
  // Scans members in order and returns the first with this name, or null when none has it. On a
  // value that is not an object it throws like the accessors above.
  const TJson* Member(std::string_view AName) const {
    for (const auto& [name, value] : std::get<std::vector<std::pair<std::string, TJson>>>(Value))
      if (name == AName) return &value;
    return nullptr;
  }
};

// Reads one JSON value by recursive descent from FPos. Only the first character of each value is
// checked; colons and commas are stepped over by position, and running past the end throws
// std::out_of_range from at(). The text is held as a view, so the string given must outlive the
// reader.
class TJsonReader {
 public:
  explicit TJsonReader(std::string_view AText) : FText(AText) {}

  // The first character after blanks decides the kind, and anything unmatched is read as a number.
  // stod gets at most 32 characters and reports how many it used: for "1.5, 2" it parses "1.5",
  // used is 3, and FPos lands on the comma.
  TJson Read() {
    Skip();
    char c = FText.at(FPos);
    if (c == '{') return ReadObject();
    if (c == '[') return ReadArray();
    if (c == '"') return {ReadString()};
    if (FText.compare(FPos, 4, "true") == 0) return FPos += 4, TJson{true};
    if (FText.compare(FPos, 5, "false") == 0) return FPos += 5, TJson{false};
    if (FText.compare(FPos, 4, "null") == 0) return FPos += 4, TJson{nullptr};
    size_t used = 0;
    double number = std::stod(std::string(FText.substr(FPos, 32)), &used);
    FPos += used;
    return {number};
  }

  bool LoneSurrogate = false;

 private:
  // The byte goes through uint8_t so std::isspace never gets a negative value for bytes above 127.
  void Skip() {
    while (FPos < FText.size() && std::isspace(uint8_t(FText[FPos])))
      ++FPos;
  }
  // FPos starts on '{'. Each pass steps over an optional comma, reads the quoted name, skips the
  // colon without checking it and reads the value. The loop ends on '}', which is then consumed.
  TJson ReadObject() {
    std::vector<std::pair<std::string, TJson>> members;
    ++FPos;
    for (Skip(); FText.at(FPos) != '}'; Skip()) {
      if (FText[FPos] == ',') ++FPos, Skip();
      std::string name = ReadString();
      Skip();
      ++FPos;  // ':'
      members.emplace_back(std::move(name), Read());
    }
    ++FPos;
    return {std::move(members)};
  }
  // Same shape as ReadObject: a comma before an item is stepped over, and Read skips the blanks
  // after it.
  TJson ReadArray() {
    std::vector<TJson> items;
    ++FPos;
    for (Skip(); FText.at(FPos) != ']'; Skip()) {
      if (FText[FPos] == ',') ++FPos;
      items.push_back(Read());
    }
    ++FPos;
    return {std::move(items)};
  }
  // Always moves four characters, even where stoul stopped earlier at a non-hex character.
  uint32_t ReadHex4() {
    uint32_t value = uint32_t(std::stoul(std::string(FText.substr(FPos, 4)), nullptr, 16));
    FPos += 4;
    return value;
  }
  std::string ReadString() {
    std::string out;
    ++FPos;
    while (FText.at(FPos) != '"') {
      char c = FText[FPos++];
      if (c != '\\') {
        out += c;
        continue;
      }
      char e = FText.at(FPos++);
      if (e != 'u') {
        out += e == 'n'   ? '\n'
               : e == 't' ? '\t'
               : e == 'r' ? '\r'
               : e == 'f' ? '\f'
               : e == 'b' ? '\b'
                          : e;
        continue;
      }
      uint32_t code = ReadHex4();
      if (code >= 0xD800 && code <= 0xDBFF && FText.compare(FPos, 2, "\\u") == 0) {
        FPos += 2;
        code = 0x10000 + ((code - 0xD800) << 10) + (ReadHex4() - 0xDC00);
      } else if (code >= 0xD800 && code <= 0xDFFF) {
        LoneSurrogate = true;
      }
      AppendUtf8(out, code);
    }
    ++FPos;
    return out;
  }
  // Writes one to four bytes chosen by range. For example, 0xE9 is below 0x800, so it becomes
  // 0xC0|3 = 0xC3, then 0x80|0x29 = 0xA9.
  static void AppendUtf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
      out += char(code);
    } else if (code < 0x800) {
      out += char(0xC0 | (code >> 6));
      out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += char(0xE0 | (code >> 12));
      out += char(0x80 | ((code >> 6) & 0x3F));
      out += char(0x80 | (code & 0x3F));
    } else {
      out += char(0xF0 | (code >> 18));
      out += char(0x80 | ((code >> 12) & 0x3F));
      out += char(0x80 | ((code >> 6) & 0x3F));
      out += char(0x80 | (code & 0x3F));
    }
  }

  std::string_view FText;
  size_t FPos = 0;
};

// Tags in the suite's own notation, one line each.
class TTagLines : public THtmlTokenSink {
 public:
  // Every tag name and attribute is accepted, so nothing the tokenizer offers is left out of the
  // comparison.
  bool OnTagName(bool, const THtmlName&) override { return true; }
  bool WantsAttribute(const THtmlName&) override { return true; }
  // End tags are written as kind and name only, matching ExpectedTags, which reads nothing else
  // for them. Start tags list attributes in tag order and end with " /" when self-closing.
  void OnTag(const THtmlTag& ATag) override {
    std::string line =
        std::string(ATag.EndTag ? "EndTag " : "StartTag ") + std::string(ATag.Name.Text);
    if (!ATag.EndTag) {
      for (const THtmlAttribute& attribute : ATag.Attributes)
        line += " [" + std::string(attribute.Name.Text) + "=" + std::string(attribute.Value) + "]";
      if (ATag.SelfClosing) line += " /";
    }
    Lines += line + "\n";
  }
  std::string Lines;
};

// Each suite token is an array: kind, name, then, for start tags, an attribute object and an
// optional self-closing flag. Only StartTag and EndTag produce lines; Character, Comment and
// DOCTYPE tokens fall through the continue. Attributes come out in object order, which the reader
// keeps.
std::string ExpectedTags(const TJson& AOutput) {
  std::string lines;
  for (const TJson& token : AOutput.Array()) {
    const std::vector<TJson>& parts = token.Array();
    const std::string& kind = parts[0].Text();
    if (kind == "EndTag") lines += "EndTag " + parts[1].Text() + "\n";
    if (kind != "StartTag") continue;
    std::string line = "StartTag " + parts[1].Text();
    for (const auto& [name, value] :
         std::get<std::vector<std::pair<std::string, TJson>>>(parts[2].Value))
      line += " [" + name + "=" + value.Text() + "]";
    // The flag is read only when a fourth element exists; without one the tag counts as not
    // self-closing.
    if (parts.size() > 3 && std::get<bool>(parts[3].Value)) line += " /";
    lines += line + "\n";
  }
  return lines;
}

// Translates the suite's state names. at() throws std::out_of_range on an unlisted name, so an
// unknown state fails the test instead of running as Data.
THtmlTextState StateNamed(const std::string& AName) {
  static const std::map<std::string, THtmlTextState> States = {
      {"Data state", THtmlTextState::Data},
      {"PLAINTEXT state", THtmlTextState::Plaintext},
      {"RCDATA state", THtmlTextState::Rcdata},
      {"RAWTEXT state", THtmlTextState::Rawtext},
      {"Script data state", THtmlTextState::ScriptData},
      {"CDATA section state", THtmlTextState::CdataSection}};
  return States.at(AName);
}

TEST(Html5libTokenizer, TagsMatchTheSuite) {
  std::filesystem::path dir = LINKGRAB_HTML5LIB_TOKENIZER_DIR;
  if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "no html5lib tokenizer tests at " << dir;
  size_t compared = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    // Only .test files are read; anything else in the folder is passed over.
    if (entry.path().extension() != ".test") continue;
    std::ifstream file(entry.path());
    std::stringstream text;
    text << file.rdbuf();
    std::string json = text.str();
    TJsonReader reader(json);
    TJson suite = reader.Read();
    const TJson* tests = suite.Member("tests");
    if (!tests) continue;
    for (const TJson& test : tests->Array()) {
      const TJson* doubleEscaped = test.Member("doubleEscaped");
      // The reader undoes escapes only once, so tests flagged doubleEscaped are left out.
      if (doubleEscaped && std::get<bool>(doubleEscaped->Value)) continue;
      std::string expected = ExpectedTags(*test.Member("output"));
      // Without initialStates a test runs once, in the Data state; with it, once per listed state.
      std::vector<std::string> states = {"Data state"};
      if (const TJson* initial = test.Member("initialStates")) {
        states.clear();
        for (const TJson& state : initial->Array())
          states.push_back(state.Text());
      }
      // The last start tag name decides which end tag closes RCDATA, RAWTEXT and script data.
      // Without it an empty name is passed.
      const TJson* last = test.Member("lastStartTag");
      for (const std::string& state : states) {
        SCOPED_TRACE(entry.path().filename().string() + ": " + test.Member("description")->Text() +
                     " (" + state + ")");
        const std::string& input = test.Member("input")->Text();
        // With SIZE_MAX, substr returns the whole input in one Feed. With 1, the input goes in a
        // byte at a time, so a tag split across calls must give the same lines.
        for (size_t piece : {SIZE_MAX, size_t(1)}) {
          TTagLines lines;
          // Both limits are 1 << 20 = 1048576 bytes, so no name or value in the suite is cut.
          THtmlTokenizer tokenizer(lines, {size_t(1) << 20, size_t(1) << 20});
          tokenizer.SwitchTo(StateNamed(state), last ? last->Text() : "");
          for (size_t pos = 0; pos < input.size(); pos += piece)
            tokenizer.Feed(std::string_view(input).substr(pos, piece));
          tokenizer.Finish();
          EXPECT_EQ(expected, lines.Lines) << "input: " << input;
        }
        // Counts each test-and-state pair once, whichever piece sizes were run.
        ++compared;
      }
    }
  }
  // This floor makes a folder that is present but yields few tests fail, rather than pass with
  // nothing checked.
  EXPECT_GT(compared, 1000u);
}

}  // namespace
