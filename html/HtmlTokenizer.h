// A streaming HTML tokenizer that reports tags: names, the attributes its
// sink asks for, and the self-closing flag.
//
// It follows the HTML standard's tokenization states wherever they decide
// what is a tag or an attribute value (text, RCDATA, RAWTEXT, script data
// with its escaped states, PLAINTEXT, comments, bogus comments, DOCTYPE,
// CDATA sections) and skips the rest: text, comments and the values nobody
// asked for are never copied. The input comes in pieces split anywhere;
// the tokenizer keeps only the current tag's name (up to a limit), the
// current attribute's name, the kept values and a few bytes of lookahead.
//
// Switching into RCDATA, RAWTEXT and the other text states is the tree
// builder's decision (HtmlTreeState): the sink calls SwitchTo from OnTag.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The text states a tag can switch the tokenizer into.
enum class THtmlTextState { Data, Rcdata, Rawtext, ScriptData, Plaintext, CdataSection };

// A tag or attribute name, lower-cased; Truncated when it was longer than
// the tokenizer keeps (THtmlTokenizerLimits::MaxNameBytes).
struct THtmlName {
  std::string_view Text;
  bool Truncated = false;
};

struct THtmlAttribute {
  THtmlName Name;
  std::string_view Value;  // character references decoded; empty when TooLong
  bool TooLong = false;    // longer than MaxAttributeValueBytes: the value was dropped
};

struct THtmlTag {
  bool EndTag = false;
  bool SelfClosing = false;
  THtmlName Name;
  std::span<const THtmlAttribute> Attributes;  // the kept ones, in source order, first of duplicates
};

class THtmlTokenSink {
 public:
  virtual ~THtmlTokenSink() = default;
  // A tag's name is complete. True: ask WantsAttribute about its attributes.
  virtual bool OnTagName(bool AEndTag, const THtmlName& AName) = 0;
  // Whether to keep the value of this attribute of the current tag.
  virtual bool WantsAttribute(const THtmlName& AName) = 0;
  // A tag is complete. The views are valid during the call only.
  virtual void OnTag(const THtmlTag& ATag) = 0;
};

struct THtmlTokenizerLimits {
  // Bytes of a name that are kept; longer names are marked Truncated. The
  // link rules compare names against short known ones.
  size_t MaxNameBytes = 32;
  // A kept value longer than this is dropped (a page controls it).
  size_t MaxAttributeValueBytes = size_t(1) << 20;
};

class THtmlTokenizer {
 public:
  explicit THtmlTokenizer(THtmlTokenSink& ASink, THtmlTokenizerLimits ALimits = {});

  void Feed(std::string_view APiece);
  // The end of the input: a tag still open is dropped, as the standard's EOF rules do.
  void Finish();

  // Continue in AState; ALastStartTag is the name whose end tag leaves
  // RCDATA, RAWTEXT and script data.
  void SwitchTo(THtmlTextState AState, std::string_view ALastStartTag = {});
  // Whether the adjusted current node is outside the HTML namespace (where
  // "<![CDATA[" opens a CDATA section rather than a bogus comment).
  void SetForeignContent(bool AForeign) { FForeignContent = AForeign; }

  enum TState : uint8_t;

 private:
  struct TKeptAttribute {
    std::string Name;
    bool NameTruncated = false;
    size_t ValueStart = 0;
    size_t ValueLength = 0;
    size_t DecodedLength = 0;
    bool TooLong = false;
  };

  void Run(const char* p, const char* end);
  const char* RunTagName(const char* p, const char* end);
  const char* RunAttributeName(const char* p, const char* end);
  const char* RunQuotedValue(const char* p, const char* end, char AQuote);
  const char* RunUnquotedValue(const char* p, const char* end);

  void StartTag(bool AEndTag);
  void AppendNameByte(char c);
  void NameComplete();
  void StartAttribute();
  void AttributeNameComplete();
  void AppendValue(const char* from, const char* to);
  void EmitTag();
  void StartRawEndTag();
  void ReturnToText();
  bool RawEndTagStep(char c);

  THtmlTokenSink& FSink;
  THtmlTokenizerLimits FLimits;
  TState FState;
  THtmlTextState FTextState = THtmlTextState::Data;  // where raw-text end tag states return
  bool FForeignContent = false;

  // The current tag.
  bool FEndTag = false;
  bool FSelfClosing = false;
  bool FWantsAttributes = false;
  std::string FName;  // the tag's name while it is read, then the current attribute's
  bool FNameTruncated = false;
  std::string FTagName;
  bool FTagNameTruncated = false;
  bool FKeepValue = false;  // the current attribute's value is kept
  std::vector<TKeptAttribute> FKept;
  size_t FKeptCount = 0;
  std::string FRawValues;  // the kept values' raw bytes, one after the other
  std::string FDecoded;
  std::vector<THtmlAttribute> FEmitted;

  // Raw-text end tags and "script" in script data: how much of the
  // expected name has matched so far.
  std::string FLastStartTag;
  size_t FMatched = 0;
  bool FMismatch = false;
  // "<!" lookahead: "--", "DOCTYPE" or "[CDATA[".
  char FLookahead[8] = {};
  size_t FLookaheadLength = 0;
};
