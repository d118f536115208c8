// TRegExpr: the regular-expression object.
//
// A backtracking engine over 8-bit bytes. Setting Expression stores the
// text; the first search compiles it into a byte program (RegExprCompiler),
// analyses where matches can start (RegExprAnalysis, RegExprPrefilter) and
// runs it (RegExprSearch, RegExprMatcher). Every error is an ERegExpr
// raised through RaiseError with a code of the table in RegExprErrors.h.
//
// Typical use:
//   TRegExpr re;
//   re.SetExpression("h?ttp://[a-z.]+");
//   for (bool found = re.Exec(body); found; found = re.ExecNext()) use(re.MatchedText(0));
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "regex/RegExprErrors.h"
#include "regex/RegExprInputFacts.h"
#include "regex/RegExprPrefilter.h"
#include "regex/RegExprProgram.h"

class TRegExprCompiler;
class TRegExprMatcher;

// Maps a byte to the other case of the same letter, or to itself.
using TRegExprCaseInverter = std::function<uint8_t(uint8_t)>;

// The default case inverter. It maps the ASCII letters A-Z and a-z only,
// whatever the user's locale: bodies are often UTF-8, whose lead and
// continuation bytes must never be treated as letters of some 8-bit code
// page.
uint8_t InvertCaseByLocale(uint8_t b);

// Modifier bits, as used by Modifiers() and ApplyModifierLetters.
enum : uint32_t {
  ModifierI = 1,   // case-insensitive
  ModifierR = 2,   // Cyrillic ranges in byte classes
  ModifierS = 4,   // . matches line separators too
  ModifierG = 8,   // greedy repeats (off: every repeat lazy)
  ModifierM = 16,  // ^ and $ work on lines
  ModifierX = 32,  // white space and # comments skipped
};

class TRegExpr {
 public:
  // Process-wide defaults, copied into every new object.
  static inline bool DefaultModifierI = false;
  static inline bool DefaultModifierR = true;
  static inline bool DefaultModifierS = true;
  static inline bool DefaultModifierG = true;
  static inline bool DefaultModifierM = false;
  static inline std::string DefaultSpaceBytes = " \t\n\r\f";
  static inline std::string DefaultWordBytes =
      "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_";
  static inline std::string DefaultLineSeparatorBytes = "\r\n";
  static inline std::string DefaultLinePairedSeparator = "\r\n";
  static inline TRegExprCaseInverter DefaultCaseInverter = InvertCaseByLocale;

  // Backtracking state allowed per search before reeBacktrackLimitExceeded,
  // in bytes of the matcher's heap stack.
  static inline size_t DefaultBacktrackLimit = size_t(1) << 30;
  // Matcher steps allowed per search before reeStepBudgetExceeded. A step
  // is one node the matcher enters (or eight bytes a repeat, literal or
  // back reference compares, or four alternatives it passes over); this
  // many take about a second on a current machine.
  static inline uint64_t DefaultStepBudget = 75000000;

  TRegExpr();
  virtual ~TRegExpr();
  TRegExpr(const TRegExpr&) = delete;
  TRegExpr& operator=(const TRegExpr&) = delete;

  // --- The expression, the input and the search ---

  const std::string& Expression() const { return FExpression; }
  void SetExpression(std::string_view text);
  // The input: the bytes before the first NUL of the text last set.
  std::string_view InputString() const {
    return std::string_view(reinterpret_cast<const char*>(FInputData));
  }
  void SetInputString(std::string_view text);
  // Like SetInputString, but reads the caller's string in place instead of
  // copying it: text must stay alive and unchanged until the input is set
  // again or the object is destroyed.
  void SetInputStringInPlace(const std::string& text);

  // InputString := text, then search from the first byte.
  bool Exec(std::string_view text);
  // SetInputStringInPlace, then search from the first byte.
  bool ExecInPlace(const std::string& text);
  // Search again from the end of the current match (one byte further
  // after an empty match).
  bool ExecNext();
  // Search from a 1-based byte offset of the input.
  bool SearchFrom(int64_t offset);

  // Bytes of register n (0 the whole match, 1-14 the groups); empty when
  // unset or out of range.
  std::string MatchedText(int32_t n) const;
  // 1-based position of register n in the input, -1 when unset.
  int64_t MatchPos(int32_t n) const;
  // Length of register n, -1 when unset.
  int64_t MatchLen(int32_t n) const;

  // --- Settings ---

  uint32_t Modifiers() const { return FModifiers; }
  void SetModifiers(uint32_t modifiers) { FModifiers = modifiers & 63; }
  // Index 1-6 = i r s g m x; any other index raises 1013.
  bool ModifierByIndex(int32_t index);
  void SetModifierByIndex(int32_t index, bool on);
  // Letters i r s g m x in either case set their bit, or clear it after a
  // '-'; any other byte stops with false, earlier changes staying made.
  static bool ApplyModifierLetters(std::string_view letters, uint32_t& modifiers);

  const std::string& SpaceBytes() const { return FSpaceBytes; }
  const std::string& WordBytes() const { return FWordBytes; }
  const std::string& LineSeparatorBytes() const { return FLineSeparatorBytes; }
  // \s and \w are built into the program at compile time; word bytes and
  // line separators are also read at every search. NUL bytes are dropped.
  void SetSpaceBytes(std::string_view bytes);
  void SetWordBytes(std::string_view bytes);
  void SetLineSeparatorBytes(std::string_view bytes);
  // A new inverter discards the program, which holds inverted cases.
  void SetCaseInverter(TRegExprCaseInverter inverter);
  uint8_t InvertCase(uint8_t b) const { return FCaseInverter(b); }

  // Two different bytes, or empty to clear; anything else raises 128.
  std::string LinePairedSeparator() const;
  void SetLinePairedSeparator(std::string_view text);

  size_t BacktrackLimit() const { return FBacktrackLimit; }
  void SetBacktrackLimit(size_t bytes) { FBacktrackLimit = bytes; }
  // Steps one Exec, ExecNext or SearchFrom may take; 0 = no limit.
  uint64_t StepBudget() const { return FStepBudget; }
  void SetStepBudget(uint64_t steps) { FStepBudget = steps; }

  // For tests and benchmarks: tmAuto switches the memo on in searches that
  // have run long, tmAlways from the first step of every search it applies
  // to, tmNever not at all (the step budget alone then ends a runaway).
  enum TMemoization { tmAuto, tmAlways, tmNever };
  void SetMemoization(TMemoization mode) { FMemoization = mode; }
  // The last search used the memo.
  bool Memoized() const;

  // --- Program and errors ---

  void DiscardProgram();
  // The compiled program (empty when none is held) and its start analysis.
  const std::vector<uint8_t>& Program() const { return FProgram; }
  const regexprogram::TStartAnalysis& StartAnalysis() const { return FStart; }
  const TRegExprPrefilter& Prefilter() const { return FPrefilter; }
  // Compiles now if needed, as a search would; true when a program is held.
  bool Compile();

  // Parse position relative to the expression start during a compile, else 0.
  int32_t CompileErrorPosition() const;
  int32_t LastError() const { return FLastError; }

  [[noreturn]] virtual void RaiseError(int32_t code);
  virtual std::string ErrorText(int32_t code) const;

 private:
  bool EnsureProgram();
  void SetSearchArgs();
  void CompileExpression();
  bool TryMatchAt(const uint8_t* p);
  const uint8_t* NulBefore(const uint8_t* p);
  const uint8_t* InputEnd();
  bool RequiredAhead(const uint8_t* p);
  const uint8_t* FindRequiredNoCase(const uint8_t* p, const uint8_t* from);
  bool ScanWithLiteral(const uint8_t* start);
  bool ScanStartBytes(const uint8_t* start);
  void ClearRegisters();

  // Match registers: start and end of the whole match and of each group,
  // nullptr when unset.
  const uint8_t* FStartP[regexprogram::NumSubExps] = {};
  const uint8_t* FEndP[regexprogram::NumSubExps] = {};
  // Registers at or above this index are all null: a clear stops here.
  int32_t FRegistersInUse = 0;

  regexprogram::TStartAnalysis FStart;
  TRegExprPrefilter FPrefilter;

  const uint8_t* FInputStart = nullptr;
  const uint8_t* FInputEnd = nullptr;

  // The compile in progress, for CompileErrorPosition.
  const TRegExprCompiler* FActiveCompiler = nullptr;

  bool FExpressionCompiled = false;
  std::vector<uint8_t> FProgram;  // empty: no program
  bool FHasExpression = false;
  std::string FExpression;
  bool FHasInput = false;
  std::string FInput;  // the copy made by SetInputString
  // The input searched (FInput's bytes or the caller's), NUL at the end.
  const uint8_t* FInputData = reinterpret_cast<const uint8_t*>("");
  size_t FInputLength = 0;  // of the text set; the input may end at a NUL before
  TInputFacts FFacts;

  int32_t FLastError = reeOk;
  uint32_t FModifiers = 0;
  uint32_t FProgramModifiers = 0;

  std::string FSpaceBytes;
  std::string FWordBytes;
  TRegExprCaseInverter FCaseInverter;
  std::string FLineSeparatorBytes;
  bool FPairSet = false;
  uint8_t FPairHead = 0;
  uint8_t FPairTail = 0;
  regexprogram::TByteSet FLineSeparatorSet;
  regexprogram::TByteSet FWordSet;
  uint8_t FInvertTable[256] = {};  // FCaseInverter of every byte, built per compile

  size_t FBacktrackLimit = DefaultBacktrackLimit;
  uint64_t FStepBudget = DefaultStepBudget;
  TMemoization FMemoization = tmAuto;
  std::unique_ptr<TRegExprMatcher> FMatcher;
};
