// TRegExpr: construction, settings, errors and the operations callers use.
#include "regex/RegExpr.h"

#include <cstring>

#include "base/CaseText.h"
#include "regex/RegExprCompiler.h"
#include "regex/RegExprMatcher.h"

using namespace regexprogram;

uint8_t InvertCaseByLocale(uint8_t b) {
  // ASCII only, by design: see the declaration.
  char upper = UpCaseChar(char(b));
  if (upper != char(b)) return uint8_t(upper);
  return uint8_t(LowCaseChar(char(b)));
}

namespace {

std::string WithoutNul(std::string_view bytes) {
  std::string result;
  for (char c : bytes)
    if (c != 0) result += c;
  return result;
}

TByteSet SetOf(const std::string& bytes) {
  TByteSet set;
  for (char c : bytes)
    set.Add(uint8_t(c));
  return set;
}

}  // namespace

TRegExpr::TRegExpr()
    : FMatcher(std::make_unique<TRegExprMatcher>(TRegExprMatcherProgram{
          FProgram, FPrefilter, FInvertTable, [this](int32_t code) { RaiseError(code); }})) {
  const bool defaults[] = {DefaultModifierI, DefaultModifierR, DefaultModifierS, DefaultModifierG,
                           DefaultModifierM};
  for (int32_t index = 1; index <= 5; ++index)
    SetModifierByIndex(index, defaults[index - 1]);
  SetSpaceBytes(DefaultSpaceBytes);
  SetWordBytes(DefaultWordBytes);
  FCaseInverter = DefaultCaseInverter ? DefaultCaseInverter : InvertCaseByLocale;
  SetLineSeparatorBytes(DefaultLineSeparatorBytes);
  SetLinePairedSeparator(DefaultLinePairedSeparator);
  // Where the matcher puts a match, and the byte sets it reads: members
  // whose addresses never change.
  TRegExprSearchArgs& args = FMatcher->Args();
  args.MatchStart = FStartP;
  args.MatchEnd = FEndP;
  args.RegistersInUse = &FRegistersInUse;
  args.LineSeparators = &FLineSeparatorSet;
  args.WordBytes = &FWordSet;
}

TRegExpr::~TRegExpr() = default;

// --- Expression, input, search results ---

void TRegExpr::SetExpression(std::string_view text) {
  if (FExpressionCompiled && FHasExpression && text == FExpression) return;
  FExpressionCompiled = false;
  FHasExpression = !text.empty();
  FExpression.assign(text);
  DiscardProgram();
}

namespace {

// Bytes before the first NUL: the input ends there.
size_t LengthBeforeNul(std::string_view text) {
  const void* nul = std::memchr(text.data(), 0, text.size());
  return nul ? size_t(static_cast<const char*>(nul) - text.data()) : text.size();
}

}  // namespace

void TRegExpr::SetInputString(std::string_view text) {
  ClearRegisters();
  // Only the bytes before the first NUL are kept; the copy's terminator
  // then marks the end, which the matcher reads as NUL.
  FInput.assign(text.data(), LengthBeforeNul(text));
  FInputData = reinterpret_cast<const uint8_t*>(FInput.c_str());
  FInputLength = FInput.size();
  FFacts.Clear();
  FFacts.End = FInputData + FInputLength;
  FHasInput = true;
}

void TRegExpr::SetInputStringInPlace(const std::string& text) {
  ClearRegisters();
  FInput = std::string();
  // The input ends at the text's first NUL, or at the string's own
  // terminator. The search finds which when it needs to, often while it
  // scans anyway, so a long text is not read once just for its end.
  FInputData = reinterpret_cast<const uint8_t*>(text.c_str());
  FInputLength = text.size();
  FFacts.Clear();
  FHasInput = true;
}

bool TRegExpr::Exec(std::string_view text) {
  SetInputString(text);
  return SearchFrom(1);
}

bool TRegExpr::ExecInPlace(const std::string& text) {
  SetInputStringInPlace(text);
  return SearchFrom(1);
}

bool TRegExpr::ExecNext() {
  if (!FStartP[0] || !FEndP[0]) RaiseError(reeExecNextWithoutExec);
  int64_t offset = (FEndP[0] - FInputStart) + 1;
  // After an empty match, move on one byte so the search makes progress.
  if (FStartP[0] == FEndP[0]) ++offset;
  return SearchFrom(offset);
}

std::string TRegExpr::MatchedText(int32_t n) const {
  if (n < 0 || n >= NumSubExps || !FHasInput || !FStartP[n] || !FEndP[n]) return std::string();
  if (FEndP[n] < FStartP[n]) return std::string();
  return std::string(reinterpret_cast<const char*>(FStartP[n]), size_t(FEndP[n] - FStartP[n]));
}

int64_t TRegExpr::MatchPos(int32_t n) const {
  if (n < 0 || n >= NumSubExps || !FStartP[n] || !FEndP[n]) return -1;
  return (FStartP[n] - FInputStart) + 1;
}

int64_t TRegExpr::MatchLen(int32_t n) const {
  if (n < 0 || n >= NumSubExps || !FStartP[n] || !FEndP[n]) return -1;
  return FEndP[n] > FStartP[n] ? FEndP[n] - FStartP[n] : 0;
}

void TRegExpr::ClearRegisters() {
  // It runs once per search: only registers a match may have set need it,
  // and without groups that is the whole match's alone (two stores, not
  // the calls to memset a loop would become).
  FStartP[0] = FEndP[0] = nullptr;
  for (int32_t n = 1; n < FRegistersInUse; ++n)
    FStartP[n] = FEndP[n] = nullptr;
  FRegistersInUse = 0;
}

// --- Settings ---

bool TRegExpr::ModifierByIndex(int32_t index) {
  if (index < 1 || index > 6) RaiseError(reeModifierUnsupported);
  return (FModifiers >> (index - 1)) & 1;
}

void TRegExpr::SetModifierByIndex(int32_t index, bool on) {
  if (index < 1 || index > 6) RaiseError(reeModifierUnsupported);
  uint32_t bit = 1u << (index - 1);
  FModifiers = on ? FModifiers | bit : FModifiers & ~bit;
}

bool TRegExpr::ApplyModifierLetters(std::string_view letters, uint32_t& modifiers) {
  bool clear = false;
  for (char c : letters) {
    uint32_t bit = 0;
    switch (c) {
      case 'i':
      case 'I':
        bit = ModifierI;
        break;
      case 'r':
      case 'R':
        bit = ModifierR;
        break;
      case 's':
      case 'S':
        bit = ModifierS;
        break;
      case 'g':
      case 'G':
        bit = ModifierG;
        break;
      case 'm':
      case 'M':
        bit = ModifierM;
        break;
      case 'x':
      case 'X':
        bit = ModifierX;
        break;
      case '-':
        clear = true;
        continue;
      default:
        return false;
    }
    modifiers = clear ? modifiers & ~bit : modifiers | bit;
  }
  return true;
}

void TRegExpr::SetSpaceBytes(std::string_view bytes) {
  FSpaceBytes = WithoutNul(bytes);
}

void TRegExpr::SetWordBytes(std::string_view bytes) {
  FWordBytes = WithoutNul(bytes);
  FWordSet = SetOf(FWordBytes);
}

void TRegExpr::SetLineSeparatorBytes(std::string_view bytes) {
  FLineSeparatorBytes = WithoutNul(bytes);
  FLineSeparatorSet = SetOf(FLineSeparatorBytes);
}

void TRegExpr::SetCaseInverter(TRegExprCaseInverter inverter) {
  FCaseInverter = inverter ? std::move(inverter) : InvertCaseByLocale;
  DiscardProgram();
}

std::string TRegExpr::LinePairedSeparator() const {
  if (!FPairSet) return std::string();
  return std::string{char(FPairHead), char(FPairTail)};
}

void TRegExpr::SetLinePairedSeparator(std::string_view text) {
  if (text.size() == 2) {
    if (text[0] == text[1]) RaiseError(reeBadLinePairedSeparator);
    uint8_t head = uint8_t(text[0]);
    uint8_t tail = uint8_t(text[1]);
    if (FPairSet && head == FPairHead && tail == FPairTail) return;
    FPairSet = true;
    FPairHead = head;
    FPairTail = tail;
    DiscardProgram();
    return;
  }
  if (!text.empty()) RaiseError(reeBadLinePairedSeparator);
  if (!FPairSet) return;
  // A cleared pair no longer acts at match time either.
  FPairSet = false;
  DiscardProgram();
}

// --- Program and errors ---

void TRegExpr::DiscardProgram() {
  FMatcher->ForgetProgram();
  FProgram = std::vector<uint8_t>();
  FStart = TStartAnalysis();
  FPrefilter.Clear();
  FFacts.Clear();
}

bool TRegExpr::Memoized() const {
  return FMatcher->Memoized();
}

bool TRegExpr::Compile() {
  return EnsureProgram();
}

int32_t TRegExpr::CompileErrorPosition() const {
  return FActiveCompiler ? FActiveCompiler->ParseOffset() : 0;
}

void TRegExpr::RaiseError(int32_t code) {
  FLastError = code;
  std::string text = ErrorText(code);
  int32_t position = CompileErrorPosition();
  if (code < 1000) text += " (pos " + std::to_string(position) + ")";
  throw ERegExpr(std::move(text), code, position);
}

std::string TRegExpr::ErrorText(int32_t code) const {
  return RegExprErrorText(code);
}
