// The tokenizer's state machine. Each state handles as many bytes as it can
// before it returns to the dispatch loop: text, comments and values are
// skipped with memchr, names are read in tight loops. "Reconsume" in the
// standard's words is a state change without advancing.
//
// CR is treated as the LF it becomes in the input stream's preprocessing:
// both are white space wherever white space decides something. Values are
// normalised when they are decoded (HtmlCharacterReferences).
#include "html/HtmlTokenizer.h"

#include <cstring>

#include "html/HtmlCharacterReferences.h"

enum THtmlTokenizer::TState : uint8_t {
  sData,
  sRcdata,
  sRawtext,
  sScriptData,
  sPlaintext,
  sTagOpen,
  sEndTagOpen,
  sTagName,
  // RCDATA, RAWTEXT, script data and escaped script data share the end tag
  // states; FTextState tells where they return.
  sRawLessThan,
  sRawEndTagOpen,
  sRawEndTagName,
  sScriptDataEscapeStart,
  sScriptDataEscapeStartDash,
  sScriptDataEscaped,
  sScriptDataEscapedDash,
  sScriptDataEscapedDashDash,
  sScriptDataEscapedLessThan,
  sScriptDataDoubleEscapeStart,
  sScriptDataDoubleEscaped,
  sScriptDataDoubleEscapedDash,
  sScriptDataDoubleEscapedDashDash,
  sScriptDataDoubleEscapedLessThan,
  sScriptDataDoubleEscapeEnd,
  sBeforeAttributeName,
  sAttributeName,
  sAfterAttributeName,
  sBeforeAttributeValue,
  sAttributeValueDoubleQuoted,
  sAttributeValueSingleQuoted,
  sAttributeValueUnquoted,
  sAfterAttributeValueQuoted,
  sSelfClosingStartTag,
  sMarkupDeclarationOpen,
  sBogusComment,
  sCommentStart,
  sCommentStartDash,
  sComment,
  sCommentEndDash,
  sCommentEnd,
  sCommentEndBang,
  sDoctype,
  sCdataSection,
  sCdataSectionBracket,
  sCdataSectionEnd,
};

namespace {

// The script data text state's own "escaped" variant returns here; it is
// not one of the public text states.
constexpr auto EscapedScript = THtmlTextState(255);

enum : uint8_t { cSpace = 1, cUpper = 2, cLower = 4, cTagNameStop = 8, cAttrNameStop = 16, cUnquotedStop = 32 };

struct TByteClasses {
  uint8_t Of[256] = {};
  constexpr TByteClasses() {
    for (char c : {'\t', '\n', '\f', '\r', ' '})
      Of[uint8_t(c)] |= cSpace | cTagNameStop | cAttrNameStop | cUnquotedStop;
    for (int c = 'A'; c <= 'Z'; ++c) Of[c] |= cUpper | cTagNameStop | cAttrNameStop;
    for (int c = 'a'; c <= 'z'; ++c) Of[c] |= cLower;
    for (char c : {'/', '>', '\0'}) Of[uint8_t(c)] |= cTagNameStop;
    for (char c : {'/', '>', '=', '\0'}) Of[uint8_t(c)] |= cAttrNameStop;
    Of[uint8_t('>')] |= cUnquotedStop;
  }
};
constexpr TByteClasses Classes;

inline bool Is(char c, uint8_t cls) { return Classes.Of[uint8_t(c)] & cls; }
inline bool IsSpace(char c) { return Is(c, cSpace); }
inline bool IsAlpha(char c) { return Is(c, cUpper | cLower); }
inline char Lower(char c) { return Is(c, cUpper) ? char(c + 32) : c; }

constexpr std::string_view Replacement = "\xEF\xBF\xBD";

}  // namespace

THtmlTokenizer::THtmlTokenizer(THtmlTokenSink& ASink, THtmlTokenizerLimits ALimits)
    : FSink(ASink), FLimits(ALimits), FState(sData) {}

void THtmlTokenizer::Feed(std::string_view APiece) { Run(APiece.data(), APiece.data() + APiece.size()); }

void THtmlTokenizer::Finish() {
  // Every state that holds part of a tag drops it at the end of the input;
  // comments and text are never reported. Nothing else is pending.
  FState = sData;
  FKeptCount = 0;
}

void THtmlTokenizer::SwitchTo(THtmlTextState AState, std::string_view ALastStartTag) {
  FTextState = AState;
  FLastStartTag.assign(ALastStartTag);
  switch (AState) {
    case THtmlTextState::Data: FState = sData; break;
    case THtmlTextState::Rcdata: FState = sRcdata; break;
    case THtmlTextState::Rawtext: FState = sRawtext; break;
    case THtmlTextState::ScriptData: FState = sScriptData; break;
    case THtmlTextState::Plaintext: FState = sPlaintext; break;
    case THtmlTextState::CdataSection: FState = sCdataSection; break;
  }
}

void THtmlTokenizer::StartTag(bool AEndTag) {
  FEndTag = AEndTag;
  FSelfClosing = false;
  FWantsAttributes = false;
  FName.clear();
  FNameTruncated = false;
  FKeptCount = 0;
  FRawValues.clear();
  FKeepValue = false;
}

inline void THtmlTokenizer::AppendNameByte(char c) {
  if (FName.size() < FLimits.MaxNameBytes)
    FName += c;
  else
    FNameTruncated = true;
}

void THtmlTokenizer::NameComplete() {
  FTagName.swap(FName);
  FTagNameTruncated = FNameTruncated;
  FWantsAttributes = FSink.OnTagName(FEndTag, {FTagName, FTagNameTruncated});
}

void THtmlTokenizer::StartAttribute() {
  FName.clear();
  FNameTruncated = false;
  FKeepValue = false;
}

void THtmlTokenizer::AttributeNameComplete() {
  if (!FWantsAttributes) return;
  // Of duplicate attributes the first wins. An attribute the sink does not
  // want cannot shadow one it wants: the decision depends on the name only.
  for (size_t i = 0; i < FKeptCount; ++i)
    if (FKept[i].Name == FName && !FKept[i].NameTruncated && !FNameTruncated) return;
  if (!FSink.WantsAttribute({FName, FNameTruncated})) return;
  if (FKeptCount == FKept.size()) FKept.emplace_back();
  TKeptAttribute& kept = FKept[FKeptCount++];
  kept.Name.assign(FName);
  kept.NameTruncated = FNameTruncated;
  kept.ValueStart = FRawValues.size();
  kept.ValueLength = 0;
  kept.TooLong = false;
  FKeepValue = true;
}

void THtmlTokenizer::AppendValue(const char* from, const char* to) {
  if (!FKeepValue || from == to) return;
  TKeptAttribute& kept = FKept[FKeptCount - 1];
  size_t length = size_t(to - from);
  if (kept.TooLong || kept.ValueLength + length > FLimits.MaxAttributeValueBytes) {
    kept.TooLong = true;
    FRawValues.resize(kept.ValueStart);
    kept.ValueLength = 0;
    return;
  }
  FRawValues.append(from, length);
  kept.ValueLength += length;
}

void THtmlTokenizer::EmitTag() {
  FState = sData;
  // Decode every value first: the views into FDecoded are taken once it
  // no longer grows.
  FDecoded.clear();
  for (size_t i = 0; i < FKeptCount; ++i) {
    TKeptAttribute& kept = FKept[i];
    size_t before = FDecoded.size();
    AppendDecodedAttributeValue(FDecoded,
                                std::string_view(FRawValues).substr(kept.ValueStart, kept.ValueLength));
    kept.DecodedLength = FDecoded.size() - before;
  }
  FEmitted.resize(FKeptCount);
  size_t start = 0;
  for (size_t i = 0; i < FKeptCount; ++i) {
    const TKeptAttribute& kept = FKept[i];
    FEmitted[i] = {{kept.Name, kept.NameTruncated},
                   std::string_view(FDecoded).substr(start, kept.DecodedLength),
                   kept.TooLong};
    start += kept.DecodedLength;
  }
  THtmlTag tag{FEndTag, FSelfClosing, {FTagName, FTagNameTruncated},
               std::span<const THtmlAttribute>(FEmitted.data(), FKeptCount)};
  FKeptCount = 0;
  FSink.OnTag(tag);
}

void THtmlTokenizer::ReturnToText() {
  switch (FTextState) {
    case THtmlTextState::Rcdata: FState = sRcdata; break;
    case THtmlTextState::Rawtext: FState = sRawtext; break;
    case THtmlTextState::ScriptData: FState = sScriptData; break;
    default: FState = FTextState == EscapedScript ? sScriptDataEscaped : sData; break;
  }
}

// An end tag in RCDATA, RAWTEXT or script data counts only when it names
// the element that started the text ("an appropriate end tag").
void THtmlTokenizer::StartRawEndTag() {
  FMatched = 0;
  FMismatch = false;
}

// One byte of the name after "</" in raw text. True: the byte continues
// the name.
bool THtmlTokenizer::RawEndTagStep(char c) {
  if (!IsAlpha(c)) return false;
  if (FMatched < FLastStartTag.size() && FLastStartTag[FMatched] == Lower(c))
    ++FMatched;
  else
    FMismatch = true;
  return true;
}

const char* THtmlTokenizer::RunTagName(const char* p, const char* end) {
  while (p < end) {
    const char* run = p;
    while (p < end && !Is(*p, cTagNameStop)) ++p;
    for (const char* q = run; q < p; ++q) AppendNameByte(*q);
    if (p == end) break;
    char c = *p;
    if (Is(c, cUpper)) {
      AppendNameByte(char(c + 32));
      ++p;
    } else if (c == '\0') {
      for (char r : Replacement) AppendNameByte(r);
      ++p;
    } else {
      NameComplete();
      if (c == '>') {
        EmitTag();
      } else {
        FState = c == '/' ? sSelfClosingStartTag : sBeforeAttributeName;
      }
      return p + 1;
    }
  }
  return p;
}

const char* THtmlTokenizer::RunAttributeName(const char* p, const char* end) {
  while (p < end) {
    char c = *p;
    if (!Is(c, cAttrNameStop)) {
      AppendNameByte(c);
      ++p;
    } else if (Is(c, cUpper)) {
      AppendNameByte(char(c + 32));
      ++p;
    } else if (c == '\0') {
      for (char r : Replacement) AppendNameByte(r);
      ++p;
    } else {
      AttributeNameComplete();
      if (c == '=') {
        FState = sBeforeAttributeValue;
        return p + 1;
      }
      FState = sAfterAttributeName;
      return p;
    }
  }
  return p;
}

const char* THtmlTokenizer::RunQuotedValue(const char* p, const char* end, char AQuote) {
  const char* close = static_cast<const char*>(std::memchr(p, AQuote, size_t(end - p)));
  if (!close) {
    AppendValue(p, end);
    return end;
  }
  AppendValue(p, close);
  FState = sAfterAttributeValueQuoted;
  return close + 1;
}

const char* THtmlTokenizer::RunUnquotedValue(const char* p, const char* end) {
  const char* run = p;
  while (p < end && !Is(*p, cUnquotedStop)) ++p;
  AppendValue(run, p);
  if (p == end) return p;
  if (*p == '>')
    EmitTag();
  else
    FState = sBeforeAttributeName;
  return p + 1;
}

void THtmlTokenizer::Run(const char* p, const char* end) {
  while (p < end) {
    char c = *p;
    switch (FState) {
      case sData: {
        const char* lt = static_cast<const char*>(std::memchr(p, '<', size_t(end - p)));
        if (!lt) return;
        FState = sTagOpen;
        p = lt + 1;
        break;
      }
      case sRcdata:
      case sRawtext:
      case sScriptData: {
        const char* lt = static_cast<const char*>(std::memchr(p, '<', size_t(end - p)));
        if (!lt) return;
        FState = sRawLessThan;
        p = lt + 1;
        break;
      }
      case sPlaintext:
        return;
      case sTagOpen:
        if (c == '!') {
          FState = sMarkupDeclarationOpen;
          FLookaheadLength = 0;
          ++p;
        } else if (c == '/') {
          FState = sEndTagOpen;
          ++p;
        } else if (IsAlpha(c)) {
          StartTag(false);
          FState = sTagName;
        } else if (c == '?') {
          FState = sBogusComment;
        } else {
          FState = sData;
        }
        break;
      case sEndTagOpen:
        if (IsAlpha(c)) {
          StartTag(true);
          FState = sTagName;
        } else if (c == '>') {
          FState = sData;
          ++p;
        } else {
          FState = sBogusComment;
        }
        break;
      case sTagName:
        p = RunTagName(p, end);
        break;
      case sRawLessThan:
        if (c == '/') {
          StartRawEndTag();
          FState = sRawEndTagOpen;
          ++p;
        } else if (c == '!' && FTextState == THtmlTextState::ScriptData) {
          FState = sScriptDataEscapeStart;
          ++p;
        } else {
          ReturnToText();
        }
        break;
      case sRawEndTagOpen:
        if (IsAlpha(c))
          FState = sRawEndTagName;
        else
          ReturnToText();
        break;
      case sRawEndTagName: {
        if (RawEndTagStep(c)) {
          ++p;
          break;
        }
        bool appropriate = !FMismatch && FMatched == FLastStartTag.size();
        if (!appropriate || !(IsSpace(c) || c == '/' || c == '>')) {
          ReturnToText();
          break;
        }
        StartTag(true);
        FName.assign(FLastStartTag);
        NameComplete();
        if (c == '>')
          EmitTag();
        else
          FState = c == '/' ? sSelfClosingStartTag : sBeforeAttributeName;
        ++p;
        break;
      }
      case sScriptDataEscapeStart:
        if (c == '-') {
          FState = sScriptDataEscapeStartDash;
          ++p;
        } else {
          FState = sScriptData;
        }
        break;
      case sScriptDataEscapeStartDash:
        if (c == '-') {
          FState = sScriptDataEscapedDashDash;
          FTextState = EscapedScript;
          ++p;
        } else {
          FState = sScriptData;
        }
        break;
      case sScriptDataEscaped:
        while (p < end && *p != '-' && *p != '<') ++p;
        if (p == end) return;
        FState = *p == '-' ? sScriptDataEscapedDash : sScriptDataEscapedLessThan;
        ++p;
        break;
      case sScriptDataEscapedDash:
      case sScriptDataEscapedDashDash:
        if (c == '-') {
          FState = sScriptDataEscapedDashDash;
        } else if (c == '<') {
          FState = sScriptDataEscapedLessThan;
        } else if (c == '>' && FState == sScriptDataEscapedDashDash) {
          FState = sScriptData;
          FTextState = THtmlTextState::ScriptData;
        } else {
          FState = sScriptDataEscaped;
        }
        ++p;
        break;
      case sScriptDataEscapedLessThan:
        if (c == '/') {
          StartRawEndTag();
          FState = sRawEndTagOpen;
          ++p;
        } else if (IsAlpha(c)) {
          FMatched = 0;
          FMismatch = false;
          FState = sScriptDataDoubleEscapeStart;
        } else {
          FState = sScriptDataEscaped;
        }
        break;
      case sScriptDataDoubleEscapeStart:
      case sScriptDataDoubleEscapeEnd: {
        // The name after "<" or "</" is compared with "script".
        static constexpr std::string_view Script = "script";
        bool isStart = FState == sScriptDataDoubleEscapeStart;
        if (IsSpace(c) || c == '/' || c == '>') {
          bool isScript = !FMismatch && FMatched == Script.size();
          if (isStart)
            FState = isScript ? sScriptDataDoubleEscaped : sScriptDataEscaped;
          else
            FState = isScript ? sScriptDataEscaped : sScriptDataDoubleEscaped;
          ++p;
        } else if (IsAlpha(c)) {
          if (FMatched < Script.size() && Script[FMatched] == Lower(c))
            ++FMatched;
          else
            FMismatch = true;
          ++p;
        } else {
          FState = isStart ? sScriptDataEscaped : sScriptDataDoubleEscaped;
        }
        break;
      }
      case sScriptDataDoubleEscaped:
        while (p < end && *p != '-' && *p != '<') ++p;
        if (p == end) return;
        FState = *p == '-' ? sScriptDataDoubleEscapedDash : sScriptDataDoubleEscapedLessThan;
        ++p;
        break;
      case sScriptDataDoubleEscapedDash:
      case sScriptDataDoubleEscapedDashDash:
        if (c == '-') {
          FState = sScriptDataDoubleEscapedDashDash;
        } else if (c == '<') {
          FState = sScriptDataDoubleEscapedLessThan;
        } else if (c == '>' && FState == sScriptDataDoubleEscapedDashDash) {
          FState = sScriptData;
          FTextState = THtmlTextState::ScriptData;
        } else {
          FState = sScriptDataDoubleEscaped;
        }
        ++p;
        break;
      case sScriptDataDoubleEscapedLessThan:
        if (c == '/') {
          FMatched = 0;
          FMismatch = false;
          FState = sScriptDataDoubleEscapeEnd;
          ++p;
        } else {
          FState = sScriptDataDoubleEscaped;
        }
        break;
      case sBeforeAttributeName:
        if (IsSpace(c)) {
          ++p;
        } else if (c == '/' || c == '>') {
          FState = sAfterAttributeName;
        } else {
          StartAttribute();
          if (c == '=') {
            // "=" where a name should start is the first byte of the name.
            AppendNameByte(c);
            ++p;
          }
          FState = sAttributeName;
        }
        break;
      case sAttributeName:
        p = RunAttributeName(p, end);
        break;
      case sAfterAttributeName:
        if (IsSpace(c)) {
          ++p;
        } else if (c == '/') {
          FState = sSelfClosingStartTag;
          ++p;
        } else if (c == '=') {
          FState = sBeforeAttributeValue;
          ++p;
        } else if (c == '>') {
          EmitTag();
          ++p;
        } else {
          StartAttribute();
          FState = sAttributeName;
        }
        break;
      case sBeforeAttributeValue:
        if (IsSpace(c)) {
          ++p;
        } else if (c == '"') {
          FState = sAttributeValueDoubleQuoted;
          ++p;
        } else if (c == '\'') {
          FState = sAttributeValueSingleQuoted;
          ++p;
        } else if (c == '>') {
          EmitTag();
          ++p;
        } else {
          FState = sAttributeValueUnquoted;
        }
        break;
      case sAttributeValueDoubleQuoted:
        p = RunQuotedValue(p, end, '"');
        break;
      case sAttributeValueSingleQuoted:
        p = RunQuotedValue(p, end, '\'');
        break;
      case sAttributeValueUnquoted:
        p = RunUnquotedValue(p, end);
        break;
      case sAfterAttributeValueQuoted:
        if (IsSpace(c)) {
          FState = sBeforeAttributeName;
          ++p;
        } else if (c == '/') {
          FState = sSelfClosingStartTag;
          ++p;
        } else if (c == '>') {
          EmitTag();
          ++p;
        } else {
          FState = sBeforeAttributeName;
        }
        break;
      case sSelfClosingStartTag:
        if (c == '>') {
          FSelfClosing = true;
          EmitTag();
          ++p;
        } else {
          FState = sBeforeAttributeName;
        }
        break;
      case sMarkupDeclarationOpen: {
        FLookahead[FLookaheadLength++] = c;
        std::string_view seen(FLookahead, FLookaheadLength);
        std::string_view doctype = std::string_view("doctype").substr(0, FLookaheadLength);
        bool dashes = std::string_view("--").substr(0, FLookaheadLength) == seen;
        bool isDoctype = FLookaheadLength <= 7 && doctype.size() == FLookaheadLength;
        for (size_t i = 0; isDoctype && i < FLookaheadLength; ++i)
          isDoctype = Lower(FLookahead[i]) == doctype[i];
        bool cdata = std::string_view("[CDATA[").substr(0, FLookaheadLength) == seen;
        if (dashes && FLookaheadLength == 2) {
          FState = sCommentStart;
        } else if (isDoctype && FLookaheadLength == 7) {
          FState = sDoctype;
        } else if (cdata && FLookaheadLength == 7) {
          FState = FForeignContent ? sCdataSection : sBogusComment;
        } else if (!dashes && !isDoctype && !cdata) {
          // The bytes before this one cannot be '>', so only this one
          // needs to be seen again by the bogus comment.
          FState = sBogusComment;
          break;
        }
        ++p;
        break;
      }
      case sBogusComment:
      case sDoctype: {
        // Every DOCTYPE state ends the token at the first '>'.
        const char* gt = static_cast<const char*>(std::memchr(p, '>', size_t(end - p)));
        if (!gt) return;
        FState = sData;
        p = gt + 1;
        break;
      }
      case sCommentStart:
      case sCommentStartDash:
        if (c == '-') {
          FState = FState == sCommentStart ? sCommentStartDash : sCommentEnd;
          ++p;
        } else if (c == '>') {
          FState = sData;
          ++p;
        } else {
          FState = sComment;
        }
        break;
      case sComment: {
        // The comment's "<!--" states only report nesting errors; the
        // comment ends where the dash states say.
        const char* dash = static_cast<const char*>(std::memchr(p, '-', size_t(end - p)));
        if (!dash) return;
        FState = sCommentEndDash;
        p = dash + 1;
        break;
      }
      case sCommentEndDash:
        FState = c == '-' ? sCommentEnd : sComment;
        if (c == '-') ++p;
        break;
      case sCommentEnd:
        if (c == '>') {
          FState = sData;
          ++p;
        } else if (c == '!') {
          FState = sCommentEndBang;
          ++p;
        } else if (c == '-') {
          ++p;
        } else {
          FState = sComment;
        }
        break;
      case sCommentEndBang:
        if (c == '-') {
          FState = sCommentEndDash;
          ++p;
        } else if (c == '>') {
          FState = sData;
          ++p;
        } else {
          FState = sComment;
        }
        break;
      case sCdataSection: {
        const char* bracket = static_cast<const char*>(std::memchr(p, ']', size_t(end - p)));
        if (!bracket) return;
        FState = sCdataSectionBracket;
        p = bracket + 1;
        break;
      }
      case sCdataSectionBracket:
        FState = c == ']' ? sCdataSectionEnd : sCdataSection;
        if (c == ']') ++p;
        break;
      case sCdataSectionEnd:
        if (c == ']') {
          ++p;
        } else if (c == '>') {
          FState = sData;
          ++p;
        } else {
          FState = sCdataSection;
        }
        break;
    }
  }
}
