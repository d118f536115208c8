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
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "html/HtmlCharacterReferences.h"

// The order of the escaped script states matters: Escaped, EscapedDash, EscapedDashDash,
// EscapedLessThan and their double-escaped counterparts each form a consecutive run, which
// InEscapedRun relies on.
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

// Escaped script data (after "<!--") and double-escaped script data (after
// a "<script" inside it) scan alike; they differ only in the states they
// move between, two runs of four states in the same order.
enum TEscapedRole : uint8_t { erText, erDash, erDashDash, erLessThan };
using TState = THtmlTokenizer::TState;

// The state with ARole in the run that AState belongs to.
constexpr TState InEscapedRun(TState AState, TEscapedRole ARole) {
  // Any state at or after sScriptDataDoubleEscaped is taken to be in the double-escaped run, so
  // this is meaningful only for the eight run states. For example, sScriptDataEscapedDash with
  // erLessThan gives sScriptDataEscaped + 3, which is sScriptDataEscapedLessThan.
  TState text = AState >= THtmlTokenizer::sScriptDataDoubleEscaped
                    ? THtmlTokenizer::sScriptDataDoubleEscaped
                    : THtmlTokenizer::sScriptDataEscaped;
  return TState(int(text) + int(ARole));
}
// These checks fail to compile if the enumerators are reordered.
static_assert(InEscapedRun(THtmlTokenizer::sScriptDataEscapedDash, erLessThan) ==
              THtmlTokenizer::sScriptDataEscapedLessThan);
static_assert(InEscapedRun(THtmlTokenizer::sScriptDataDoubleEscapedLessThan, erDashDash) ==
              THtmlTokenizer::sScriptDataDoubleEscapedDashDash);

// Bit flags; a byte can carry several, and each scanning loop tests only the one class that stops
// it.
enum : uint8_t {
  cSpace = 1,
  cUpper = 2,
  cLower = 4,
  cTagNameStop = 8,
  cAttrNameStop = 16,
  cUnquotedStop = 32,
  cValueSpecial = 64,  // a value holding one of these is decoded
};

// The whole table is built at compile time.
struct TByteClasses {
  uint8_t Of[256] = {};
  constexpr TByteClasses() {
    // White space, CR included, ends tag names, attribute names and unquoted values.
    for (char c : {'\t', '\n', '\f', '\r', ' '})
      Of[uint8_t(c)] |= cSpace | cTagNameStop | cAttrNameStop | cUnquotedStop;
    // Capitals stop the name loops so each can be lowered on its own; they do not stop unquoted
    // values, which keep their case.
    for (int c = 'A'; c <= 'Z'; ++c)
      Of[c] |= cUpper | cTagNameStop | cAttrNameStop;
    for (int c = 'a'; c <= 'z'; ++c)
      Of[c] |= cLower;
    // NUL stops names so it can be replaced with U+FFFD.
    for (char c : {'/', '>', '\0'})
      Of[uint8_t(c)] |= cTagNameStop;
    for (char c : {'/', '>', '=', '\0'})
      Of[uint8_t(c)] |= cAttrNameStop;
    // In an unquoted value only white space and '>' end it; quotes, '<', '=' and '`' are kept as
    // part of the value.
    Of[uint8_t('>')] |= cUnquotedStop;
    // The bytes that AppendDecodedAttributeValue changes: references, CR and NUL.
    for (char c : {'&', '\r', '\0'})
      Of[uint8_t(c)] |= cValueSpecial;
  }
};
constexpr TByteClasses Classes;

inline bool Is(char c, uint8_t cls) {
  return Classes.Of[uint8_t(c)] & cls;
}
inline bool IsSpace(char c) {
  return Is(c, cSpace);
}
inline bool IsAlpha(char c) {
  return Is(c, cUpper | cLower);
}
// Only ASCII capitals change, e.g. 'Q' (0x51) becomes 'q' (0x71).
inline char Lower(char c) {
  return Is(c, cUpper) ? char(c + 32) : c;
}

// U+FFFD in UTF-8, written into names in place of NUL.
constexpr std::string_view Replacement = "\xEF\xBF\xBD";

}  // namespace

// The name limit is clamped so it can never exceed what the name buffer holds.
THtmlTokenizer::THtmlTokenizer(THtmlTokenSink& ASink, THtmlTokenizerLimits ALimits)
    : FSink(ASink), FLimits(ALimits), FState(sData) {
  if (FLimits.MaxNameBytes > THtmlNameBuffer::Capacity)
    FLimits.MaxNameBytes = THtmlNameBuffer::Capacity;
}

// All state lives in the members, so a tag, comment or raw-text end tag split across pieces
// continues in the next call. Kept names and values are copied into the tokenizer's own buffers,
// so an earlier piece need not outlive its call.
void THtmlTokenizer::Feed(std::string_view APiece) {
  Run(APiece.data(), APiece.data() + APiece.size());
}

void THtmlTokenizer::Finish() {
  // Every state that holds part of a tag drops it at the end of the input;
  // comments and text are never reported. Nothing else is pending.
  FState = sData;
  FKeptCount = 0;
}

// The sink calls this from OnTag, after EmitTag has set sData, so the state chosen here replaces
// it. The name is stored for the appropriate end tag check.
void THtmlTokenizer::SwitchTo(THtmlTextState AState, std::string_view ALastStartTag) {
  FTextState = AState;
  FLastStartTag.assign(ALastStartTag);
  switch (AState) {
    case THtmlTextState::Data:
      FState = sData;
      break;
    case THtmlTextState::Rcdata:
      FState = sRcdata;
      break;
    case THtmlTextState::Rawtext:
      FState = sRawtext;
      break;
    case THtmlTextState::ScriptData:
      FState = sScriptData;
      break;
    case THtmlTextState::Plaintext:
      FState = sPlaintext;
      break;
    case THtmlTextState::CdataSection:
      FState = sCdataSection;
      break;
  }
}

// Clearing FRawValues here ends the life of the previous tag's attribute views, so a sink must use
// a tag's values during OnTag.
void THtmlTokenizer::StartTag(bool AEndTag) {
  FEndTag = AEndTag;
  FSelfClosing = false;
  FWantsAttributes = false;
  FName.Clear();
  FKeptCount = 0;
  FRawValues.clear();
  FKeepValue = false;
}

inline void THtmlTokenizer::AppendNameByte(char c) {
  FName.Append(c, FLimits.MaxNameBytes);
}

inline void THtmlTokenizer::AppendNameBytes(const char* from, const char* to) {
  // Names are short: a loop costs less than a call to memcpy.
  for (; from < to; ++from)
    AppendNameByte(*from);
}

// The name is copied to FTagName because FName is reused for each attribute name. The sink's
// answer decides whether any attribute of this tag is kept.
void THtmlTokenizer::NameComplete() {
  FTagName = FName;
  FWantsAttributes = FSink.OnTagName(FEndTag, FTagName.Name());
}

void THtmlTokenizer::StartAttribute() {
  FName.Clear();
  FKeepValue = false;
}

// FKept is reused from tag to tag: FKeptCount is the number of live entries.
void THtmlTokenizer::AttributeNameComplete() {
  if (!FWantsAttributes) return;
  // Of duplicate attributes the first wins. An attribute the sink does not
  // want cannot shadow one it wants: the decision depends on the name only.
  for (size_t i = 0; i < FKeptCount; ++i)
    if (FKept[i].Name.SameAs(FName)) return;
  if (!FSink.WantsAttribute(FName.Name())) return;
  // A new slot is added only when every existing one is in use, so tags no larger than earlier
  // ones allocate nothing.
  if (FKeptCount == FKept.size()) FKept.emplace_back();
  // The value starts at the current end of FRawValues; only this last kept attribute receives
  // bytes until the next name completes.
  TKeptAttribute& kept = FKept[FKeptCount++];
  kept.Name = FName;
  kept.ValueStart = FRawValues.size();
  kept.ValueLength = 0;
  kept.TooLong = false;
  kept.NeedsDecoding = false;
  FKeepValue = true;
}

// A value may arrive in several calls across pieces. It is always at the end of FRawValues, so an
// overflow can cut FRawValues back to its start. For example, with a limit of 8, pieces of 5 and 5
// bytes: the first is kept, the second makes 10, which exceeds 8, so the value is dropped, marked
// TooLong, and later bytes are ignored.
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
  // Set before the sink runs so that a SwitchTo from OnTag wins.
  FState = sData;
  // Most values need no decoding and are handed out from FRawValues as
  // they are; the others are decoded into FDecoded, whose views are taken
  // once it no longer grows.
  FDecoded.clear();
  // Decoding finishes before any view into FDecoded is taken, because appending may reallocate it.
  for (size_t i = 0; i < FKeptCount; ++i) {
    TKeptAttribute& kept = FKept[i];
    std::string_view raw = std::string_view(FRawValues).substr(kept.ValueStart, kept.ValueLength);
    kept.Decoded = kept.NeedsDecoding;
    if (!kept.Decoded) continue;
    size_t before = FDecoded.size();
    AppendDecodedAttributeValue(FDecoded, raw);
    kept.DecodedStart = before;
    kept.DecodedLength = FDecoded.size() - before;
  }
  // FEmitted only grows; the span covers its first FKeptCount entries.
  if (FEmitted.size() < FKeptCount) FEmitted.resize(FKeptCount);
  for (size_t i = 0; i < FKeptCount; ++i) {
    const TKeptAttribute& kept = FKept[i];
    std::string_view value =
        kept.Decoded ? std::string_view(FDecoded).substr(kept.DecodedStart, kept.DecodedLength)
                     : std::string_view(FRawValues).substr(kept.ValueStart, kept.ValueLength);
    FEmitted[i] = {kept.Name.Name(), value, kept.TooLong};
  }
  THtmlTag tag{FEndTag, FSelfClosing, FTagName.Name(),
               std::span<const THtmlAttribute>(FEmitted.data(), FKeptCount)};
  // The kept count is cleared before the sink runs. The tag's views into FRawValues, FDecoded and
  // FEmitted stay valid until the next tag starts.
  FKeptCount = 0;
  FSink.OnTag(tag);
}

// Entered without consuming the current byte, which is then read again as text. Data, PLAINTEXT
// and CDATA text states all lead to sData; the private escaped value leads back to escaped script
// data.
void THtmlTokenizer::ReturnToText() {
  switch (FTextState) {
    case THtmlTextState::Rcdata:
      FState = sRcdata;
      break;
    case THtmlTextState::Rawtext:
      FState = sRawtext;
      break;
    case THtmlTextState::ScriptData:
      FState = sScriptData;
      break;
    default:
      FState = FTextState == EscapedScript ? sScriptDataEscaped : sData;
      break;
  }
}

// An end tag in RCDATA, RAWTEXT or script data counts only when it names
// the element that started the text ("an appropriate end tag").
void THtmlTokenizer::StartRawEndTag() {
  // Each "</" in raw text restarts the comparison with the last start tag's name.
  FMatched = 0;
  FMismatch = false;
}

// One byte of the name after "</" in raw text. True: the byte continues
// the name.
bool THtmlTokenizer::RawEndTagStep(char c) {
  // FMismatch is sticky. With last start tag "title", "</TITLEX" matches five bytes and then 'X'
  // sets the mismatch; "</tit>" stops with three matched, not five, so neither is appropriate.
  if (!IsAlpha(c)) return false;
  if (FMatched < FLastStartTag.size() && FLastStartTag[FMatched] == Lower(c))
    ++FMatched;
  else
    FMismatch = true;
  return true;
}

// Ordinary bytes are taken in runs. Capitals are lowered and NUL becomes U+FFFD, one byte at a
// time. White space, '/' or '>' completes the name and is consumed. At the end of the piece the
// state stays sTagName, so the next Feed goes on with the same name.
const char* THtmlTokenizer::RunTagName(const char* p, const char* end) {
  while (p < end) {
    const char* run = p;
    while (p < end && !Is(*p, cTagNameStop))
      ++p;
    AppendNameBytes(run, p);
    if (p == end) break;
    char c = *p;
    if (Is(c, cUpper)) {
      AppendNameByte(char(c + 32));
      ++p;
    } else if (c == '\0') {
      for (char r : Replacement)
        AppendNameByte(r);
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

// '=' is consumed on the way to the value. White space, '/' and '>' are left for
// sAfterAttributeName to read again, so p is returned rather than p + 1.
const char* THtmlTokenizer::RunAttributeName(const char* p, const char* end) {
  while (p < end) {
    const char* run = p;
    while (p < end && !Is(*p, cAttrNameStop))
      ++p;
    AppendNameBytes(run, p);
    if (p == end) break;
    char c = *p;
    if (Is(c, cUpper)) {
      AppendNameByte(char(c + 32));
      ++p;
    } else if (c == '\0') {
      for (char r : Replacement)
        AppendNameByte(r);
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

// Without a closing quote in this piece, the whole rest belongs to the value and the state stays
// the same for the next piece.
const char* THtmlTokenizer::RunQuotedValue(const char* p, const char* end, char AQuote) {
  const char* close = static_cast<const char*>(std::memchr(p, AQuote, size_t(end - p)));
  const char* stop = close ? close : end;
  if (FKeepValue) {
    AppendValue(p, stop);
    MarkSpecials(p, stop);
  }
  if (!close) return end;
  FState = sAfterAttributeValueQuoted;
  return close + 1;
}

// Whether the kept value needs decoding at all: most do not, and are then
// handed out as they came.
void THtmlTokenizer::MarkSpecials(const char* from, const char* to) {
  // NeedsDecoding is sticky per attribute, so once a special byte is found, later pieces of the
  // value are not scanned.
  TKeptAttribute& kept = FKept[FKeptCount - 1];
  if (kept.NeedsDecoding) return;
#if defined(__SSE2__)
  // Sixteen bytes at a time: values are the bulk of a tag's bytes.
  const __m128i amp = _mm_set1_epi8('&'), cr = _mm_set1_epi8('\r'), nul = _mm_setzero_si128();
  // Each 16-byte block is compared with '&', CR and NUL at once; the leftover tail is checked one
  // byte at a time with the same class.
  for (; to - from >= 16; from += 16) {
    __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    __m128i hits =
        _mm_or_si128(_mm_cmpeq_epi8(chunk, amp),
                     _mm_or_si128(_mm_cmpeq_epi8(chunk, cr), _mm_cmpeq_epi8(chunk, nul)));
    if (_mm_movemask_epi8(hits)) {
      kept.NeedsDecoding = true;
      return;
    }
  }
#endif
  for (; from < to; ++from)
    if (Is(*from, cValueSpecial)) {
      kept.NeedsDecoding = true;
      return;
    }
}

// White space ends the value and is consumed; '>' ends the tag. At the end of the piece the value
// continues in the next call.
const char* THtmlTokenizer::RunUnquotedValue(const char* p, const char* end) {
  const char* run = p;
  while (p < end && !Is(*p, cUnquotedStop))
    ++p;
  if (FKeepValue) {
    AppendValue(run, p);
    MarkSpecials(run, p);
  }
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
      // Text is skipped up to the next '<'; a piece without one ends in sData.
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
      // Once in PLAINTEXT nothing more is a tag: every remaining byte is ignored until SwitchTo
      // changes the state.
      case sPlaintext:
        return;
      // Except for '!' and '/', the byte is read again in the new state. For example, in "<<a" the
      // second '<' goes back to sData and starts the tag.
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
      // "</>" is dropped entirely; any other non-letter starts a bogus comment that reads this
      // byte again.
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
      // '!' is special only in script data, where it may begin "<!--".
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
        // The name must match the last start tag in full and be followed by white space, '/' or
        // '>'; otherwise the bytes are text, and the current byte is read again there.
        bool appropriate = !FMismatch && FMatched == FLastStartTag.size();
        if (!appropriate || !(IsSpace(c) || c == '/' || c == '>')) {
          ReturnToText();
          break;
        }
        StartTag(true);
        // The name is taken from the stored start tag, already lower case, since the bytes matched
        // it ignoring case.
        for (char n : FLastStartTag)
          AppendNameByte(n);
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
      // After "<!--" the text state becomes the private escaped value, so a failed end tag inside
      // returns to escaped script data. Entering at DashDash lets "<!-->" end the escape at once.
      case sScriptDataEscapeStartDash:
        if (c == '-') {
          FState = sScriptDataEscapedDashDash;
          FTextState = EscapedScript;
          ++p;
        } else {
          FState = sScriptData;
        }
        break;
      // Escaped text is skipped up to the next '-' or '<'.
      case sScriptDataEscaped:
      case sScriptDataDoubleEscaped:
        while (p < end && *p != '-' && *p != '<')
          ++p;
        if (p == end) return;
        FState = InEscapedRun(FState, *p == '-' ? erDash : erLessThan);
        ++p;
        break;
      case sScriptDataEscapedDash:
      case sScriptDataEscapedDashDash:
      case sScriptDataDoubleEscapedDash:
      case sScriptDataDoubleEscapedDashDash:
        // '-' moves to DashDash of the same run. '>' right after "--" ends any escape and goes
        // back to plain script data. Anything else returns to the run's text.
        if (c == '-') {
          FState = InEscapedRun(FState, erDashDash);
        } else if (c == '<') {
          FState = InEscapedRun(FState, erLessThan);
        } else if (c == '>' && FState == InEscapedRun(FState, erDashDash)) {
          FState = sScriptData;
          FTextState = THtmlTextState::ScriptData;
        } else {
          FState = InEscapedRun(FState, erText);
        }
        ++p;
        break;
      // A letter is not consumed: it is the first byte compared with "script" in
      // sScriptDataDoubleEscapeStart.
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
          // For example, inside escaped script "<script>" matches six bytes and enters double
          // escaping, "<scripts " mismatches and stays escaped, and "</script>" in double-escaped
          // text returns to escaped.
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
          // Any other byte ends the comparison without a switch and is read again as text.
          FState = isStart ? sScriptDataEscaped : sScriptDataDoubleEscaped;
        }
        break;
      }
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
      // '/' and '>' are read again in sAfterAttributeName, which handles them.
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
          // The previous attribute ends with no value; this byte is read again as the first byte
          // of a new name.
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
          // A byte right after the closing quote, as in a="1"b, starts the next attribute and is
          // read again.
          FState = sBeforeAttributeName;
        }
        break;
      case sSelfClosingStartTag:
        if (c == '>') {
          FSelfClosing = true;
          EmitTag();
          ++p;
        } else {
          // A '/' not followed by '>' is ignored, and the byte is read again as a possible
          // attribute name.
          FState = sBeforeAttributeName;
        }
        break;
      case sMarkupDeclarationOpen: {
        // The bytes after "<!" are collected across pieces and compared at each step with prefixes
        // of "--", of "doctype" ignoring case, and of "[CDATA[" exactly. The length stays at or
        // below 7, since every full match leaves the state. For example, "<!DOC" waits for more,
        // while "<!DOX" becomes a bogus comment.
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
          // CDATA sections exist only in foreign content; in HTML the same bytes are a bogus
          // comment.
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
      // "<!-->" and "<!--->" end the comment immediately; any other byte is read again as comment
      // text.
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
        // A byte other than '-' is read again as comment text.
        FState = c == '-' ? sCommentEnd : sComment;
        if (c == '-') ++p;
        break;
      // Extra dashes stay here, so "--->" still ends the comment; "--!" may end it with "--!>".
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
        // CDATA text is skipped up to ']'. "]]>" ends the section, and extra ']' bytes stay in
        // sCdataSectionEnd.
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
