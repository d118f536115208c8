// The backtracking matcher: runs a program at one position of the input.
//
// Choice points and the undo records of groups, loops and repeats live on
// a heap stack, not on the native one: the state a match needs grows with
// the input (one choice per pass of (a|b)*), and a native recursion would
// overflow long before memory runs out. The order in which choices are
// tried, and what each failed attempt puts back, are those of a recursive
// matcher that calls itself once per choice.
//
// Every search has a step budget (TRegExpr::StepBudget). A search that has
// run long switches to memoized backtracking where the program allows it
// (RegExprMemo.h): that turns exponential patterns such as (x+x+)+y into
// linear ones without changing any result.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "regex/RegExpr.h"
#include "regex/RegExprBacktrackStack.h"
#include "regex/RegExprChain.h"
#include "regex/RegExprClassRun.h"
#include "regex/RegExprMemo.h"
#include "regex/RegExprProgram.h"

// One search's inputs and outputs, handed over by the regex object (as
// RE2's BitState::Search takes them), so that the matcher never reads or
// writes the object's own fields.
struct TRegExprSearchArgs {
  // In: the input; the byte at InputEnd is a NUL.
  const uint8_t* InputStart = nullptr;
  const uint8_t* InputEnd = nullptr;
  // Out: the start and end of each group's match (NumSubExps each; the
  // search sets register 0), and one past the highest group set.
  const uint8_t** MatchStart = nullptr;
  const uint8_t** MatchEnd = nullptr;
  int32_t* RegistersInUse = nullptr;
  // The limits of this search.
  uint64_t StepBudget = 0;
  size_t BacktrackLimit = 0;
  TRegExpr::TMemoization Memoization = TRegExpr::tmAuto;
  // The line separators, the paired separator and the word bytes in force.
  const regexprogram::TByteSet* LineSeparators = nullptr;
  bool PairSet = false;
  uint8_t PairHead = 0;
  uint8_t PairTail = 0;
  const regexprogram::TByteSet* WordBytes = nullptr;
};

// The compiled program a matcher runs, with what was derived from it.
struct TRegExprMatcherProgram {
  const std::vector<uint8_t>& Code;
  const TRegExprPrefilter& Prefilter;
  const uint8_t* Invert;  // each byte's other case, as the program was built
  // Raises the error of a code; never returns.
  std::function<void(int32_t)> Raise;
};

class TRegExprMatcher {
 public:
  explicit TRegExprMatcher(TRegExprMatcherProgram program) : FProgram(std::move(program)) {}

  // The program changed or is gone.
  void ForgetProgram();
  // The arguments of the next search, which the caller fills in; they stay
  // as they were set between searches.
  TRegExprSearchArgs& Args() { return FArgs; }
  // Sets up a search with Args (once per search: inline, as a chain of
  // ExecNext calls runs it once per match).
  inline void Prepare();
  // MatchPrim from the first node at p: true with the end of the match in
  // end, or false with every group register as it was.
  bool MatchAt(const uint8_t* p, const uint8_t*& end) {
    FAttemptStart = p;
    if (FChain.Empty() || FMemoOn) return MatchNodes(p, end);
    // A chain sets no group and leaves nothing on the stack.
    uint64_t work = 0;
    const uint8_t* matchEnd = nullptr;
    const bool found = FChain.Match(FCode, FClasses, p, FEnd, matchEnd, work);
    Step(work);
    if (FCountdown <= 0) Checkpoint();
    if (found) end = matchEnd;
    return found;
  }
  // Work the search did outside the matcher before an attempt at p, such
  // as looking for a required literal, counted towards the step budget.
  void ChargeSteps(const uint8_t* p, uint64_t steps) {
    FAttemptStart = p;
    Step(steps);
    if (FCountdown <= 0) Checkpoint();
  }
  // The current (or last) search switched the memo on.
  bool Memoized() const { return FMemoOn; }

 private:
  enum TFrame : uint8_t {
    frAlternative,   // try the next alternatives of a choice
    frRepeat,        // try another count of a simple repeat
    frGroupStart,    // restore a group's start register
    frGroupEnd,      // restore a group's end register
    frLoopEntry,     // leave a counted loop that was entered
    frLoopPass,      // undo a pass that had to be made (count below minimum)
    frLoopGreedy,    // after a greedy pass failed: leave the loop instead
    frLoopExit,      // undo leaving a greedy loop
    frLoopLazy,      // after leaving a lazy loop failed: make a pass
    frLoopLazyPass,  // undo a pass of a lazy loop
    frLoopBackMark,  // restore where a loop last went round
  };
  enum TRunResult { rrFail, rrMatch, rrMemoOn };

  // A search that has taken this many steps switches to the memo, if the
  // program allows it and clearing the bitmap costs little next to the
  // work done so far.
  static constexpr uint64_t MemoAfterSteps = 20000;
  // Short frames hold a node below 2^16 and an input offset below 2^40 in
  // the 56 bits above the frame kind.
  static constexpr int ShortNodeBits = 16;
  static constexpr uint64_t ShortNodeMask = (uint64_t(1) << ShortNodeBits) - 1;

  // Where an alternative loop last went back to its start, in this attempt.
  struct TLoopBackMark {
    const uint8_t* Pos = nullptr;
    uint64_t Attempt = 0;
  };

  // What the matcher needs of a simple repeat, read once per program.
  struct TRepeat {
    int64_t Min;
    int64_t Max;
    size_t Operand;
    size_t Next;
    bool Greedy;
    bool BackRef;      // the operand is a back reference
    bool Last;         // the next node is opSucceed: no choice to come back for
    bool HasNextByte;  // the next node is a literal ...
    uint8_t NextByte;  // ... that begins with this byte
  };

  void SetUpProgram();
  void PrepareNodes();
  bool MatchNodes(const uint8_t* p, const uint8_t*& end);
  template <bool Memo>
  TRunResult Run(size_t node);
  template <bool Memo>
  bool Backtrack(size_t& node);
  bool EnterAlternatives(size_t alternative, size_t& node);
  bool EnterLoop(size_t node, size_t& next);
  template <bool Memo>
  bool EnterRepeat(size_t node, size_t& resume);
  template <bool Memo>
  bool ResumeRepeat(uint64_t data, size_t& node);
  template <bool Memo>
  bool NextRepeatCount(const TRepeat& repeat, const uint8_t* s, int64_t width, int64_t& n,
                       int64_t count);
  void PushRepeat(size_t node, const uint8_t* s, int64_t n, int64_t count);
  int64_t BackRefWidth(size_t operand) const;
  int64_t RegRepeat(size_t operand, int64_t max);
  int64_t MemoRegRepeat(size_t node, const TRepeat& repeat);
  bool MatchBackRef(size_t node, bool noCase, const uint8_t*& p);
  bool LineStartAt(const uint8_t* p) const;
  bool LineEndAt(const uint8_t* p) const;
  bool IsWordBoundary(const uint8_t* p) const;
  const TClassRun& ClassOf(size_t node) const { return FClasses[size_t(FNodeInfo[node])]; }

  // Step budget and memo switch: Checkpoint runs when the countdown ends.
  void Step(uint64_t steps) { FCountdown -= int64_t(steps); }
  bool Checkpoint();
  bool StartMemo();
  [[noreturn]] void Abort(int32_t code);

  void Push(uint64_t word);
  uint64_t Pop();
  void PushFrame(TFrame frame, uint64_t data) { Push(data << 8 | frame); }
  void PushPlace(const uint8_t* p, size_t node);
  size_t PopPlace();
  void PushLoopUndo(TFrame frame, int32_t counter, int32_t level, const uint8_t* passStart);
  void SetGroupRegister(const uint8_t** registers, int n, TFrame frame);
  bool PassLoopBack(size_t node);
  bool EmptyPassRepeats(int32_t level, int32_t counter, int32_t min) const;
  uint64_t OffsetOf(const uint8_t* p) const { return p ? uint64_t(p - FStart) + 1 : 0; }
  const uint8_t* AtOffset(uint64_t offset) const {
    return offset ? FStart + (offset - 1) : nullptr;
  }

  TRegExprMatcherProgram FProgram;
  const uint8_t* FCode = nullptr;
  const uint8_t* FPos = nullptr;
  const uint8_t* FEnd = nullptr;
  const uint8_t* FStart = nullptr;
  TRegExprSearchArgs FArgs;
  int32_t FLoopCounters[regexprogram::LoopStackSize] = {};
  // Where the current pass of each counted loop began (kept only when a
  // pass can match empty, see EmptyPassRepeats).
  const uint8_t* FPassStarts[regexprogram::LoopStackSize] = {};
  int32_t FLoopLevel = 0;
  TBacktrackStack FStack;
  std::vector<TLoopBackMark> FLoopBackMarks;
  uint64_t FAttempt = 0;
  size_t FChoices = 0;  // choice frames on the stack
  // In this search a node offset and an input offset fit in one frame word.
  bool FShortFrames = false;
  // The state of the node walk is set up for this search (at its first
  // attempt that walks the nodes, which a chain never does).
  bool FNodesReady = false;

  // Read once per program.
  bool FProgramReady = false;
  bool FEmptyPasses = false;       // a loop pass can match empty
  std::vector<int32_t> FNodeInfo;  // per program byte: index into FClasses or FRepeats
  std::vector<TClassRun> FClasses;
  std::vector<TRepeat> FRepeats;
  TRegExprChain FChain;  // empty unless the program is a plain chain

  // Step budget and memo of the current search.
  uint64_t FBudget = 0;  // 0 = none
  uint64_t FStepsTaken = 0;
  int64_t FChunk = 0;
  int64_t FCountdown = 0;
  uint64_t FMemoAfter = 0;
  bool FMemoDecided = false;
  bool FMemoOn = false;
  const uint8_t* FAttemptStart = nullptr;
  size_t FResumeNode = 0;
  TRegExprMemo FMemo;
};

inline void TRegExprMatcher::Prepare() {
  if (!FProgramReady) SetUpProgram();
  const TRegExprSearchArgs& args = FArgs;
  FCode = FProgram.Code.data();
  FStart = args.InputStart;
  FEnd = args.InputEnd;
  FNodesReady = false;
  FBudget = args.StepBudget;
  FStepsTaken = 0;
  FMemoOn = false;
  // A chain never runs long at one place: the memo would only slow it
  // down (unless a test asks for the memo everywhere).
  FMemoDecided = !FChain.Empty() && args.Memoization == TRegExpr::tmAuto;
  FMemoAfter = args.Memoization == TRegExpr::tmAlways ? 0 : MemoAfterSteps;
  uint64_t first = FBudget != 0 ? std::min(FBudget, FMemoAfter) : FMemoAfter;
  FChunk = FCountdown = int64_t(first);
}
