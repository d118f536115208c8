// The matcher loop and its backtrack stack.
//
// Each frame is one to four 64-bit words; its last word holds the frame
// kind in the low byte and small fields above it. Undo frames matter only
// if a choice below them can be resumed; while the stack holds no choice
// they are not pushed, since a failure then ends the attempt and MatchAt
// resets the registers and the loop level. Only choice frames resume the
// walk, and each of them sets the position, so undo frames never hold one.
#include "regex/RegExprMatcher.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "regex/RegExpr.h"

using namespace regexprogram;

namespace {

// Bytes a repeat, back reference or literal scans per step of the budget,
// and alternatives passed over per step.
constexpr int BytesPerStepShift = 3;
constexpr int AlternativesPerStepShift = 2;

uint64_t FromPointer(const uint8_t* p) {
  return uint64_t(reinterpret_cast<uintptr_t>(p));
}
const uint8_t* ToPointer(uint64_t word) {
  return reinterpret_cast<const uint8_t*>(uintptr_t(word));
}

bool IsDigitByte(uint8_t c) {
  return c >= '0' && c <= '9';
}

// Loop frames keep the pass counter and the level in one field.
uint64_t PackLoop(int32_t counter, int32_t level) {
  return uint64_t(uint32_t(counter)) << 8 | uint64_t(level);
}
int32_t LoopCounterOf(uint64_t data) {
  return int32_t(uint32_t(data >> 8));
}
int32_t LoopLevelOf(uint64_t data) {
  return int32_t(data & 0xFF);
}

// The members of a one-byte class node, one byte per value: a table
// lookup is cheaper in a tight loop than a bit test or three compares.
void FillClassTable(const uint8_t* code, size_t node, uint8_t table[256]) {
  const uint8_t op = OpOf(code, node);
  const uint8_t* bytes = op == opDigit || op == opNonDigit ? nullptr : ClassBytes(code, node);
  for (int b = 0; b < 256; ++b) {
    bool member = false;
    switch (op) {
      case opByteSet:
        member = BitmapHas(bytes, uint8_t(b));
        break;
      case opTinySet:
        member = b == bytes[0] || b == bytes[1] || b == bytes[2];
        break;
      case opTinySetNot:
        member = b != bytes[0] && b != bytes[1] && b != bytes[2];
        break;
      case opDigit:
        member = IsDigitByte(uint8_t(b));
        break;
      default:  // opNonDigit
        member = !IsDigitByte(uint8_t(b));
        break;
    }
    table[b] = member;
  }
}

bool MatchesEmpty(const uint8_t* code, size_t node) {
  uint8_t op = OpOf(code, node);
  return IsBackRefOp(op) || (IsLiteralOp(op) && LiteralLength(code, node) == 0);
}

}  // namespace

// --- Program set-up, budget and memo ---

void TRegExprMatcher::ForgetProgram() {
  FProgramReady = false;
  FMemo.ForgetProgram();
}

void TRegExprMatcher::SetUpProgram() {
  const std::vector<uint8_t>& program = FProgram.Code;
  const uint8_t* code = program.data();
  FNodeInfo.assign(program.size(), -1);
  FClasses.clear();
  FRepeats.clear();
  FEmptyPasses = false;
  auto addTable = [&](size_t node) {
    FNodeInfo[node] = int32_t(FClasses.size());
    TClassRun& run = FClasses.emplace_back();
    FillClassTable(code, node, run.Member);
    run.Finish();
  };
  ForEachNode(code, program.size(), [&](size_t node) {
    uint8_t op = OpOf(code, node);
    // Only a back reference or an empty literal lets a node that claims
    // width match nothing, and so a loop pass be empty.
    if (MatchesEmpty(code, node)) FEmptyPasses = true;
    if (IsClassOp(op)) addTable(node);
    if (!IsSimpleRepeat(op)) return;
    TSimpleRepeat shape = SimpleRepeatOf(code, node);
    uint8_t operandOp = OpOf(code, shape.Operand);
    if (MatchesEmpty(code, shape.Operand)) FEmptyPasses = true;
    if (IsClassOp(operandOp)) addTable(shape.Operand);
    TRepeat repeat{};
    repeat.Min = shape.Min;
    repeat.Max = shape.Max;
    repeat.Operand = shape.Operand;
    repeat.Next = NextNode(code, node);
    repeat.Greedy = IsGreedyOp(op);
    repeat.BackRef = IsBackRefOp(operandOp);
    repeat.Last = repeat.Next != 0 && OpOf(code, repeat.Next) == opSucceed;
    repeat.HasNextByte = repeat.Next != 0 && OpOf(code, repeat.Next) == opLiteral;
    repeat.NextByte = repeat.HasNextByte ? LiteralBytes(code, repeat.Next)[0] : 0;
    FNodeInfo[node] = int32_t(FRepeats.size());
    FRepeats.push_back(repeat);
  });
  FChain.Build(code, FNodeInfo);
  FProgramReady = true;
}

// The countdown of steps has run out: account for the steps, stop the
// search past its budget, and switch the memo on when it is time. True
// when the memo was switched on just now.
bool TRegExprMatcher::Checkpoint() {
  FStepsTaken += uint64_t(FChunk - FCountdown);
  if (FBudget != 0 && FStepsTaken > FBudget) Abort(reeStepBudgetExceeded);
  bool started = false;
  if (!FMemoDecided && FStepsTaken >= FMemoAfter) started = StartMemo();
  uint64_t next = FBudget != 0 ? FBudget - FStepsTaken : uint64_t(1) << 62;
  if (!FMemoDecided) next = std::min(next, FMemoAfter - FStepsTaken);
  FChunk = FCountdown = int64_t(std::min(next, uint64_t(1) << 62));
  return started;
}

bool TRegExprMatcher::StartMemo() {
  FMemoDecided = true;
  if (FArgs.Memoization == TRegExpr::tmNever) return false;
  if (!FMemo.Applicable(FCode, FProgram.Code.size())) return false;
  // The attempt under way started at the lowest position the rest of the
  // search can reach.
  uint64_t bits = FMemo.BitsFor(FAttemptStart, FEnd);
  if (bits == 0) return false;
  // Clearing the bitmap should cost little next to the steps taken; until
  // then the search goes on without it.
  if (FArgs.Memoization == TRegExpr::tmAuto && FStepsTaken < bits / 64) {
    FMemoDecided = false;
    FMemoAfter = bits / 64;
    return false;
  }
  FMemo.Start(FAttemptStart, FEnd);
  FMemoOn = true;
  return true;
}

// Every error of a search goes through here: the stack is given back
// before the exception leaves the matcher.
void TRegExprMatcher::Abort(int32_t code) {
  FStack.Clear();
  FStack.Trim();
  FLoopLevel = 0;
  FProgram.Raise(code);
  // RaiseError always throws; an override that returned would leave the
  // search in no state to go on.
  std::abort();
}

void TRegExprMatcher::PrepareNodes() {
  FStack.SetLimit(FArgs.BacktrackLimit / sizeof(uint64_t));
  FLoopBackMarks.resize(FProgram.Prefilter.LoopBackCount());
  FLoopLevel = 0;
  FShortFrames = FProgram.Code.size() <= ShortNodeMask &&
                 uint64_t(FEnd - FStart) < (uint64_t(1) << (56 - ShortNodeBits));
  FNodesReady = true;
}

bool TRegExprMatcher::MatchNodes(const uint8_t* p, const uint8_t*& end) {
  if (!FNodesReady) PrepareNodes();
  FPos = p;
  FStack.Clear();
  FChoices = 0;
  ++FAttempt;
  FLoopLevel = 0;
  TRunResult result = FMemoOn ? Run<true>(1) : Run<false>(1);
  if (result == rrMemoOn) result = Run<true>(FResumeNode);
  if (FStack.Blocks() > TBacktrackStack::KeptBlocks) {
    FStack.Clear();
    FStack.Trim();
  }
  FLoopLevel = 0;
  if (result == rrMatch) {
    end = FPos;
    return true;
  }
  // Undo frames were left out while no choice could use them; the
  // registers go back to where every attempt starts.
  for (int n = 1; n < NumSubExps; ++n)
    FArgs.MatchStart[n] = FArgs.MatchEnd[n] = nullptr;
  return false;
}

void TRegExprMatcher::Push(uint64_t word) {
  if (!FStack.Push(word)) Abort(reeBacktrackLimitExceeded);
}

uint64_t TRegExprMatcher::Pop() {
  return FStack.Pop();
}

// A position and a node to come back to: one word when both fit.
void TRegExprMatcher::PushPlace(const uint8_t* p, size_t node) {
  if (FShortFrames) {
    Push(uint64_t(p - FStart) << ShortNodeBits | node);
  } else {
    Push(FromPointer(p));
    Push(node);
  }
}

// Pops what PushPlace pushed: sets the position, returns the node.
size_t TRegExprMatcher::PopPlace() {
  if (FShortFrames) {
    uint64_t word = Pop();
    FPos = FStart + (word >> ShortNodeBits);
    return size_t(word & ShortNodeMask);
  }
  size_t node = size_t(Pop());
  FPos = ToPointer(Pop());
  return node;
}

// A loop undo frame: the counter and the level, and where the pass began
// when empty passes are watched.
void TRegExprMatcher::PushLoopUndo(TFrame frame, int32_t counter, int32_t level,
                                   const uint8_t* passStart) {
  if (FChoices == 0) return;
  if (FEmptyPasses) Push(FromPointer(passStart));
  PushFrame(frame, PackLoop(counter, level));
}

// A group undo is one word: the old register as an offset in the input
// (inputs stay far below 2^48 bytes) above the group number.
void TRegExprMatcher::SetGroupRegister(const uint8_t** registers, int n, TFrame frame) {
  if (FChoices != 0) PushFrame(frame, OffsetOf(registers[n]) << 8 | uint64_t(n));
  registers[n] = FPos;
  *FArgs.RegistersInUse = std::max(*FArgs.RegistersInUse, n + 1);
}

// A pass of an alternative loop that consumed nothing would repeat
// forever: the operand claims width but is a back reference to an empty
// capture (or \x00 at the end). The second empty pass in a row fails.
bool TRegExprMatcher::PassLoopBack(size_t node) {
  TLoopBackMark& mark = FLoopBackMarks[size_t(FProgram.Prefilter.LoopBackSlot(node))];
  bool current = mark.Attempt == FAttempt;
  if (current && mark.Pos == FPos) return false;
  if (FChoices != 0) {
    Push(uint64_t(FProgram.Prefilter.LoopBackSlot(node)));
    PushFrame(frLoopBackMark, current ? OffsetOf(mark.Pos) : 0);
  }
  mark.Pos = FPos;
  mark.Attempt = FAttempt;
  return true;
}

// The same guard for counted loops: a pass beyond the minimum that
// consumed nothing fails, unless it is the loop's first pass, as the
// first pass of a greedy * may be empty. The loop then ends with the
// passes before it.
bool TRegExprMatcher::EmptyPassRepeats(int32_t level, int32_t counter, int32_t min) const {
  return counter > min && counter > 1 && FPassStarts[level - 1] == FPos;
}

template <bool Memo>
TRegExprMatcher::TRunResult TRegExprMatcher::Run(size_t node) {
  const TByteSet& lineSeparators = *FArgs.LineSeparators;
  for (;;) {
    if (--FCountdown <= 0 && Checkpoint()) {
      if constexpr (!Memo) {
        FResumeNode = node;
        return rrMemoOn;
      }
    }
    if (node == 0) Abort(reeMatchPrimCorruptedPointers);
    if constexpr (Memo) {
      uint64_t* row = FMemo.Row(node, FLoopCounters);
      if (row && !TRegExprMemo::Enter(row, FMemo.BitOf(FPos))) {
        // Entered before in this search, and that attempt failed.
        if (!Backtrack<Memo>(node)) return rrFail;
        continue;
      }
    }
    uint8_t op = OpOf(FCode, node);
    bool ok = true;
    switch (op) {
      case opSucceed:
        return rrMatch;
      case opInputStart:
        ok = FPos == FStart;
        break;
      case opInputEnd:
        ok = FPos == FEnd;
        break;
      case opAnyByte:
        ok = FPos != FEnd;
        FPos += ok;
        break;
      case opLiteral: {
        // The input ends in a NUL and literal bytes are never NUL, so the
        // comparison stops at the end by itself. An empty literal (\x00)
        // compares its NUL, which only the end matches.
        const uint8_t* p = FPos;
        const uint8_t* l = LiteralBytes(FCode, node);
        ok = *p == *l;
        if (ok && *l != 0) {
          while (*++l != 0 && *++p == *l) {
          }
          ok = *l == 0;
          // A long literal compared at many positions is work too.
          Step(uint64_t(p - FPos) >> BytesPerStepShift);
          if (ok) FPos = p + 1;
        }
        break;
      }
      case opLiteralNoCase: {
        // Up to the literal's NUL, stopping at the input end (an inverter
        // may map a letter to NUL).
        const uint8_t* l = LiteralBytes(FCode, node);
        const uint8_t* invert = FProgram.Invert;
        if (*l == 0) {
          ok = FPos == FEnd;
          break;
        }
        const uint8_t* p = FPos;
        while (*l != 0 && p != FEnd && (*p == *l || *p == invert[*l])) {
          ++p;
          ++l;
        }
        ok = *l == 0;
        Step(uint64_t(p - FPos) >> BytesPerStepShift);
        if (ok) FPos = p;
        break;
      }
      case opDigit:
      case opNonDigit:
      case opTinySet:
      case opTinySetNot:
      case opByteSet:
        ok = FPos != FEnd && ClassOf(node).Member[*FPos];
        FPos += ok;
        break;
      case opBackRef:
      case opBackRefNoCase:
        ok = MatchBackRef(node, op == opBackRefNoCase, FPos);
        break;
      case opEmpty:
      case opNoOp:
        break;
      case opLoopBack:
        ok = !FEmptyPasses || PassLoopBack(node);
        break;
      case opAlternative:
        if (!IsChoice(FCode, node)) {
          node = BranchOf(node);
          continue;
        }
        if (EnterAlternatives(node, node)) continue;
        ok = false;
        break;
      case opLineStart:
        ok = LineStartAt(FPos);
        break;
      case opLineEnd:
        ok = LineEndAt(FPos);
        break;
      case opAnyInLine:
        ok = FPos != FEnd &&
             !(FArgs.PairSet && *FPos == FArgs.PairHead && FPos[1] == FArgs.PairTail) &&
             !lineSeparators.Has(*FPos);
        FPos += ok;
        break;
      case opWordBoundary:
      case opNotWordBoundary:
        ok = IsWordBoundary(FPos) == (op == opWordBoundary);
        break;
      case opStar:
      case opPlus:
      case opRepeatRange:
      case opStarLazy:
      case opPlusLazy:
      case opRepeatRangeLazy:
        if (EnterRepeat<Memo>(node, node)) continue;
        ok = false;
        break;
      case opLoopEntry:
        if (FLoopLevel == LoopStackSize) Abort(reeLoopStackExceeded);
        // The new level's counter may belong to a loop that was left
        // before this one was entered (two loops in a row); a failed
        // attempt gives it back, like every other change it made.
        PushLoopUndo(frLoopEntry, FLoopCounters[FLoopLevel], FLoopLevel, FPassStarts[FLoopLevel]);
        ++FLoopLevel;
        FLoopCounters[FLoopLevel - 1] = 0;
        break;
      case opLoop:
      case opLoopLazy:
        if (EnterLoop(node, node)) continue;
        ok = false;
        break;
      default:
        if (IsGroupOpen(op)) {
          SetGroupRegister(FArgs.MatchStart, GroupNumberOf(op), frGroupStart);
        } else if (IsGroupClose(op)) {
          SetGroupRegister(FArgs.MatchEnd, GroupNumberOf(op), frGroupEnd);
        } else {
          Abort(reeMatchPrimMemoryCorruption);
        }
        break;
    }
    if (ok) {
      node = NextNode(FCode, node);
      continue;
    }
    if (!Backtrack<Memo>(node)) return rrFail;
  }
}

// The end of a pass of a counted loop (or its entry, with the counter at
// 0): make a pass or leave the loop, most or fewest passes first. True
// with the node to go on with, false when the loop fails here.
bool TRegExprMatcher::EnterLoop(size_t node, size_t& next) {
  if (FLoopLevel == 0) Abort(reeLoopWithoutEntry);
  const int32_t level = FLoopLevel;
  const int32_t counter = FLoopCounters[level - 1];
  const TCountedLoop loop = CountedLoopOf(FCode, node);
  if (counter < loop.Min) {
    PushLoopUndo(frLoopPass, counter, level, FPassStarts[level - 1]);
    FLoopCounters[level - 1] = counter + 1;
    FPassStarts[level - 1] = FPos;
    next = loop.Body;
    return true;
  }
  if (FEmptyPasses && EmptyPassRepeats(level, counter, loop.Min)) return false;
  if (OpOf(FCode, node) == opLoopLazy) {
    // Fewest passes first: leave the loop. Like a greedy loop that is
    // left, it gives up its level, so that an enclosing counted loop
    // reached by the continuation reads its own counter (and repeated
    // lazy loops do not pile up levels until 1014).
    PushPlace(FPos, node);
    PushFrame(frLoopLazy, PackLoop(counter, level));
    ++FChoices;
    FLoopLevel = level - 1;
    next = NextNode(FCode, node);
    return true;
  }
  if (counter < loop.Max) {
    if (FEmptyPasses) Push(FromPointer(FPassStarts[level - 1]));
    PushPlace(FPos, node);
    PushFrame(frLoopGreedy, PackLoop(counter, level));
    ++FChoices;
    FLoopCounters[level - 1] = counter + 1;
    FPassStarts[level - 1] = FPos;
    next = loop.Body;
    return true;
  }
  if (FChoices != 0) PushFrame(frLoopExit, uint64_t(level));
  FLoopLevel = level - 1;
  next = NextNode(FCode, node);
  return true;
}

// Pops frames until a choice can be resumed; node is where to go on.
template <bool Memo>
bool TRegExprMatcher::Backtrack(size_t& node) {
  while (!FStack.Empty()) {
    uint64_t top = Pop();
    TFrame frame = TFrame(top & 0xFF);
    uint64_t data = top >> 8;
    switch (frame) {
      case frAlternative: {
        --FChoices;
        size_t next = 0;
        if (FShortFrames) {
          next = size_t(data & ShortNodeMask);
          FPos = FStart + (data >> ShortNodeBits);
        } else {
          next = size_t(data);
          FPos = ToPointer(Pop());
        }
        if (EnterAlternatives(next, node)) return true;
        break;
      }
      case frRepeat:
        --FChoices;
        if (ResumeRepeat<Memo>(data, node)) return true;
        break;
      case frGroupStart:
        FArgs.MatchStart[data & 0xFF] = AtOffset(data >> 8);
        break;
      case frGroupEnd:
        FArgs.MatchEnd[data & 0xFF] = AtOffset(data >> 8);
        break;
      case frLoopBackMark: {
        TLoopBackMark& mark = FLoopBackMarks[size_t(Pop())];
        mark.Pos = AtOffset(data);
        mark.Attempt = data ? FAttempt : 0;
        break;
      }
      case frLoopEntry:
        FLoopLevel = LoopLevelOf(data);
        FLoopCounters[FLoopLevel] = LoopCounterOf(data);
        if (FEmptyPasses) FPassStarts[FLoopLevel] = ToPointer(Pop());
        break;
      case frLoopExit:
        FLoopLevel = int32_t(data);
        break;
      case frLoopPass:
      case frLoopLazyPass:
        FLoopLevel = LoopLevelOf(data);
        FLoopCounters[FLoopLevel - 1] = LoopCounterOf(data);
        if (FEmptyPasses) FPassStarts[FLoopLevel - 1] = ToPointer(Pop());
        break;
      case frLoopGreedy: {
        // The extra pass failed: leave the loop at this pass instead.
        --FChoices;
        size_t loop = PopPlace();
        int32_t level = LoopLevelOf(data);
        if (FEmptyPasses) FPassStarts[level - 1] = ToPointer(Pop());
        FLoopCounters[level - 1] = LoopCounterOf(data);
        if (FChoices != 0) PushFrame(frLoopExit, uint64_t(level));
        FLoopLevel = level - 1;
        node = NextNode(FCode, loop);
        return true;
      }
      case frLoopLazy: {
        // Leaving failed: make one more pass if the maximum allows.
        --FChoices;
        size_t loop = PopPlace();
        int32_t level = LoopLevelOf(data);
        int32_t counter = LoopCounterOf(data);
        FLoopLevel = level;
        TCountedLoop shape = CountedLoopOf(FCode, loop);
        if (counter >= shape.Max) break;
        PushLoopUndo(frLoopLazyPass, counter, level, FPassStarts[level - 1]);
        FLoopCounters[level - 1] = counter + 1;
        FPassStarts[level - 1] = FPos;
        node = shape.Body;
        return true;
      }
    }
  }
  return false;
}

// Enters the first alternative, from alternative on, whose branch can
// start at the current byte, leaving a choice for the later ones.
bool TRegExprMatcher::EnterAlternatives(size_t alternative, size_t& node) {
  const TRegExprPrefilter& prefilter = FProgram.Prefilter;
  bool atEnd = FPos == FEnd;
  if (!atEnd) {
    uint64_t passed = 0;
    while (alternative != 0 && OpOf(FCode, alternative) == opAlternative) {
      const TBranchStartSets* sets = prefilter.BranchSets(alternative);
      if (!sets || sets->Own.Has(*FPos)) break;
      alternative = NextNode(FCode, alternative);
      ++passed;
    }
    // Passing over the branches of a long alternation costs steps too.
    Step(passed >> AlternativesPerStepShift);
    if (alternative == 0 || OpOf(FCode, alternative) != opAlternative) return false;
  }
  if (IsChoice(FCode, alternative)) {
    size_t next = NextNode(FCode, alternative);
    const TBranchStartSets* sets = atEnd ? nullptr : prefilter.BranchSets(next);
    if (!sets || sets->Rest.Has(*FPos)) {
      if (FShortFrames) {
        PushFrame(frAlternative, uint64_t(FPos - FStart) << ShortNodeBits | next);
      } else {
        Push(FromPointer(FPos));
        PushFrame(frAlternative, next);
      }
      ++FChoices;
    }
  }
  node = BranchOf(alternative);
  return true;
}

// --- Simple repeats ---

int64_t TRegExprMatcher::BackRefWidth(size_t operand) const {
  int n = BackRefGroup(FCode, operand);
  const uint8_t* start = FArgs.MatchStart[n];
  const uint8_t* end = FArgs.MatchEnd[n];
  return start && end && end > start ? end - start : 0;
}

template <bool Memo>
bool TRegExprMatcher::EnterRepeat(size_t node, size_t& resume) {
  const TRepeat& repeat = FRepeats[size_t(FNodeInfo[node])];
  const uint8_t* s = FPos;
  // A back reference's capture cannot change while the repeat waits on
  // the stack: every change made after it is undone before it resumes.
  int64_t width = repeat.BackRef ? BackRefWidth(repeat.Operand) : 1;
  int64_t count = 0;
  if constexpr (Memo) {
    count = MemoRegRepeat(node, repeat);
  } else {
    count = RegRepeat(repeat.Operand, repeat.Max);
  }
  if (count < repeat.Min) {
    FPos = s;
    return false;
  }
  resume = repeat.Next;
  if (repeat.Last) {
    // Nothing to come back for when the match ends right after the repeat.
    FPos = s + (repeat.Greedy ? count : repeat.Min) * width;
    return true;
  }
  int64_t n = repeat.Greedy ? count : repeat.Min;
  if (!NextRepeatCount<Memo>(repeat, s, width, n, count)) {
    FPos = s;
    return false;
  }
  if (repeat.Greedy ? n > repeat.Min : n < count) PushRepeat(node, s, n, count);
  FPos = s + n * width;
  return true;
}

// From n on (down when greedy, up when lazy) finds a count whose end
// position fits the literal that follows, if one does. With the memo it
// also passes over counts whose continuation was entered before.
template <bool Memo>
bool TRegExprMatcher::NextRepeatCount(const TRepeat& repeat, const uint8_t* s, int64_t width,
                                      int64_t& n, int64_t count) {
  const bool greedy = repeat.Greedy;
  if constexpr (Memo) {
    // No back references under the memo: one byte per repetition.
    uint64_t* row = FMemo.Row(repeat.Next, FLoopCounters);
    if (row) {
      const int64_t base = int64_t(FMemo.BitOf(s));
      const int64_t limit = base + (greedy ? repeat.Min : count);
      for (;;) {
        if (greedy ? n < repeat.Min : n > count) return false;
        int64_t bit = TRegExprMemo::Unmarked(row, base + n, limit, greedy);
        if (bit < 0) return false;
        n = bit - base;
        if (!repeat.HasNextByte || s[n] == repeat.NextByte) return true;
        // The literal cannot match there: the state fails at once.
        TRegExprMemo::Mark(row, size_t(bit));
        n += greedy ? -1 : 1;
      }
    }
  }
  const int64_t from = n;
  bool found = false;
  for (; greedy ? n >= repeat.Min : n <= count; greedy ? --n : ++n) {
    if (!repeat.HasNextByte || s[n * width] == repeat.NextByte) {
      found = true;
      break;
    }
  }
  Step(uint64_t(greedy ? from - n : n - from) >> BytesPerStepShift);
  return found;
}

// A repeat frame: the start, the count tried and the count found. The
// width of a back reference is read again on resuming (see EnterRepeat).
void TRegExprMatcher::PushRepeat(size_t node, const uint8_t* s, int64_t n, int64_t count) {
  Push(uint64_t(count));
  Push(uint64_t(n));
  if (FShortFrames) {
    PushFrame(frRepeat, uint64_t(s - FStart) << ShortNodeBits | node);
  } else {
    Push(FromPointer(s));
    PushFrame(frRepeat, node);
  }
  ++FChoices;
}

template <bool Memo>
bool TRegExprMatcher::ResumeRepeat(uint64_t data, size_t& node) {
  size_t repeatNode = 0;
  const uint8_t* s = nullptr;
  if (FShortFrames) {
    repeatNode = size_t(data & ShortNodeMask);
    s = FStart + (data >> ShortNodeBits);
  } else {
    repeatNode = size_t(data);
    s = ToPointer(Pop());
  }
  int64_t n = int64_t(Pop());
  int64_t count = int64_t(Pop());
  const TRepeat& repeat = FRepeats[size_t(FNodeInfo[repeatNode])];
  int64_t width = repeat.BackRef ? BackRefWidth(repeat.Operand) : 1;
  n += repeat.Greedy ? -1 : 1;
  if (!NextRepeatCount<Memo>(repeat, s, width, n, count)) {
    FPos = s;
    return false;
  }
  if (repeat.Greedy ? n > repeat.Min : n < count) PushRepeat(repeatNode, s, n, count);
  FPos = s + n * width;
  node = repeat.Next;
  return true;
}

// RegRepeat under the memo: a repeat entered again inside the run of
// operand bytes it counted last time reuses that run's end, and one
// entered just before it counts only up to its start. Nested repeats over
// one long run, entered at every position of it, then stay linear.
int64_t TRegExprMatcher::MemoRegRepeat(size_t node, const TRepeat& repeat) {
  const uint8_t* s = FPos;
  const uint8_t* runStart = nullptr;
  const uint8_t* runEnd = nullptr;
  bool known = FMemo.Run(node, runStart, runEnd);
  if (!known || s > runEnd) {
    runEnd = s + RegRepeat(repeat.Operand, MaxRepeatCount);
    FMemo.SetRun(node, s, runEnd);
  } else if (s < runStart) {
    int64_t gap = runStart - s;
    int64_t counted = RegRepeat(repeat.Operand, gap);
    if (counted < gap) runEnd = s + counted;
    FMemo.SetRun(node, s, runEnd);
  }
  int64_t count = std::min<int64_t>(repeat.Max, runEnd - s);
  FPos = s + count;
  return count;
}

// Counts repetitions of a one-byte operand (or of a back reference) from
// the current position, at most max, and moves past them.
int64_t TRegExprMatcher::RegRepeat(size_t operandNode, int64_t max) {
  const uint8_t* p = FPos;
  int64_t limit = std::min<int64_t>(max, FEnd - p);
  int64_t count = 0;
  switch (OpOf(FCode, operandNode)) {
    case opAnyByte:
      count = limit;
      break;
    case opLiteral: {
      const uint8_t c = LiteralBytes(FCode, operandNode)[0];
      while (count < limit && p[count] == c)
        ++count;
      break;
    }
    case opLiteralNoCase: {
      const uint8_t c = LiteralBytes(FCode, operandNode)[0];
      const uint8_t other = FProgram.Invert[c];
      while (count < limit && (p[count] == c || p[count] == other))
        ++count;
      break;
    }
    case opDigit:
    case opNonDigit:
    case opTinySet:
    case opTinySetNot:
    case opByteSet:
      count = int64_t(ClassRunLength(ClassOf(operandNode), p, size_t(limit)));
      break;
    case opBackRef:
    case opBackRefNoCase: {
      bool noCase = OpOf(FCode, operandNode) == opBackRefNoCase;
      const uint8_t* q = p;
      while (count < limit && MatchBackRef(operandNode, noCase, q))
        ++count;
      FPos = q;
      return count;
    }
    default:
      Abort(reeRegRepeatCalledInappropriately);
  }
  Step(uint64_t(count) >> BytesPerStepShift);
  FPos = p + count;
  return count;
}

// Matches the text last captured by the node's group at p and moves p
// past it. An unset group never matches; an empty capture matches empty.
bool TRegExprMatcher::MatchBackRef(size_t node, bool noCase, const uint8_t*& p) {
  int n = BackRefGroup(FCode, node);
  const uint8_t* start = FArgs.MatchStart[n];
  const uint8_t* end = FArgs.MatchEnd[n];
  if (!start || !end) return false;
  size_t length = end > start ? size_t(end - start) : 0;
  if (size_t(FEnd - p) < length) return false;
  Step(length >> BytesPerStepShift);
  const uint8_t* invert = FProgram.Invert;
  for (size_t i = 0; i < length; ++i) {
    if (p[i] != start[i] && !(noCase && p[i] == invert[start[i]])) return false;
  }
  p += length;
  return true;
}

bool TRegExprMatcher::LineStartAt(const uint8_t* p) const {
  if (p == FStart) return true;
  uint8_t c = p[-1];
  if (FArgs.PairSet) {
    if (c == FArgs.PairTail && p - FStart >= 2 && p[-2] == FArgs.PairHead) return true;
    if (c == FArgs.PairHead && *p == FArgs.PairTail) return false;
  }
  return FArgs.LineSeparators->Has(c);
}

bool TRegExprMatcher::LineEndAt(const uint8_t* p) const {
  if (p == FEnd) return true;
  uint8_t c = *p;
  if (FArgs.PairSet) {
    if (c == FArgs.PairHead && p[1] == FArgs.PairTail) return true;
    if (c == FArgs.PairTail && p > FStart && p[-1] == FArgs.PairHead) return false;
  }
  return FArgs.LineSeparators->Has(c);
}

bool TRegExprMatcher::IsWordBoundary(const uint8_t* p) const {
  bool before = p > FStart && FArgs.WordBytes->Has(p[-1]);
  bool after = p != FEnd && FArgs.WordBytes->Has(*p);
  return before != after;
}
