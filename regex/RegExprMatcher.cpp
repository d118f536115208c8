// The matcher loop and its backtrack stack.
//
// Each frame is a few 64-bit words; its last word holds the frame kind in
// the low byte and one small field above it. Undo frames of registers
// matter only if a choice below them can be resumed; while the stack holds
// no choice they are not pushed, since a failure then ends the attempt and
// MatchAt resets the registers.
#include "regex/RegExprMatcher.h"

#include <algorithm>
#include <cstring>

#include "regex/RegExpr.h"

using namespace regexprogram;

namespace {

uint64_t FromPointer(const uint8_t* p) {
  return uint64_t(reinterpret_cast<uintptr_t>(p));
}
const uint8_t* ToPointer(uint64_t word) {
  return reinterpret_cast<const uint8_t*>(uintptr_t(word));
}

bool IsDigitByte(uint8_t c) {
  return c >= '0' && c <= '9';
}

bool IsGreedyRepeat(uint8_t op) {
  return op == opStar || op == opPlus || op == opRepeatRange;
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

}  // namespace

void TRegExprMatcher::Prepare() {
  FCode = FOwner.FProgram.data();
  FStart = FOwner.FInputStart;
  FEnd = FOwner.FInputEnd;
  FHasLoops = FOwner.FPrefilter.HasCountedLoops();
  FStack.SetLimit(FOwner.FBacktrackLimit / sizeof(uint64_t));
  FLoopBackMarks.resize(FOwner.FPrefilter.LoopBackCount());
  FLoopLevel = 0;
}

bool TRegExprMatcher::MatchAt(const uint8_t* p, const uint8_t*& end) {
  FPos = p;
  FStack.Clear();
  FChoices = 0;
  ++FAttempt;
  FLoopLevel = 0;
  if (Run(1)) {
    end = FPos;
    FLoopLevel = 0;
    return true;
  }
  // Undo frames were left out while no choice could use them; the
  // registers go back to where every attempt starts.
  for (int n = 1; n < NumSubExps; ++n)
    FOwner.FStartP[n] = FOwner.FEndP[n] = nullptr;
  FLoopLevel = 0;
  return false;
}

void TRegExprMatcher::Push(uint64_t word) {
  if (!FStack.Push(word)) FOwner.RaiseError(reeBacktrackLimitExceeded);
}

uint64_t TRegExprMatcher::Pop() {
  return FStack.Pop();
}

// Loop undo frames are pushed even while no choice could use them: every
// pass of a counted loop then takes stack, so a loop whose passes match
// nothing (a back reference to an empty capture) meets the stack limit
// instead of going round 2^31 times.
void TRegExprMatcher::PushLoopUndo(TFrame frame, uint64_t value, uint64_t data) {
  Push(value);
  PushFrame(frame, data);
}

// A group undo is one word: the old register as an offset in the input
// (inputs stay far below 2^48 bytes) above the group number.
void TRegExprMatcher::SetGroupRegister(const uint8_t** registers, int n, TFrame frame) {
  if (FChoices != 0) PushFrame(frame, OffsetOf(registers[n]) << 8 | uint64_t(n));
  registers[n] = FPos;
  FOwner.FRegistersInUse = std::max(FOwner.FRegistersInUse, n + 1);
}

// A pass of an alternative loop that consumed nothing would repeat
// forever: the operand claims width but is a back reference to an empty
// capture (or \x00 at the end). The second empty pass in a row fails.
bool TRegExprMatcher::PassLoopBack(size_t node) {
  TLoopBackMark& mark = FLoopBackMarks[size_t(FOwner.FPrefilter.LoopBackSlot(node))];
  bool current = mark.Attempt == FAttempt;
  if (current && mark.Pos == FPos) return false;
  if (FChoices != 0) {
    Push(uint64_t(FOwner.FPrefilter.LoopBackSlot(node)));
    PushFrame(frLoopBackMark, current ? OffsetOf(mark.Pos) : 0);
  }
  mark.Pos = FPos;
  mark.Attempt = FAttempt;
  return true;
}

bool TRegExprMatcher::Run(size_t node) {
  const TByteSet& lineSeparators = FOwner.FLineSeparatorSet;
  for (;;) {
    if (node == 0) FOwner.RaiseError(reeMatchPrimCorruptedPointers);
    uint8_t op = FCode[node];
    const uint8_t* operand = FCode + Operand(node);
    bool ok = true;
    switch (op) {
      case opSucceed:
        return true;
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
        const uint8_t* l = operand;
        ok = *p == *l;
        if (ok && *l != 0) {
          while (*++l != 0 && *++p == *l) {
          }
          ok = *l == 0;
          if (ok) FPos = p + 1;
        }
        break;
      }
      case opLiteralNoCase: {
        size_t length = std::strlen(reinterpret_cast<const char*>(operand));
        const uint8_t* invert = FOwner.FInvertTable;
        if (length == 0) {
          ok = *FPos == 0;
          break;
        }
        ok = size_t(FEnd - FPos) >= length;
        for (size_t i = 0; ok && i < length; ++i)
          ok = FPos[i] == operand[i] || FPos[i] == invert[operand[i]];
        if (ok) FPos += length;
        break;
      }
      case opDigit:
        ok = IsDigitByte(*FPos);
        FPos += ok;
        break;
      case opNonDigit:
        ok = FPos != FEnd && !IsDigitByte(*FPos);
        FPos += ok;
        break;
      case opTinySet:
        ok = FPos != FEnd && (*FPos == operand[0] || *FPos == operand[1] || *FPos == operand[2]);
        FPos += ok;
        break;
      case opTinySetNot:
        ok = FPos != FEnd && *FPos != operand[0] && *FPos != operand[1] && *FPos != operand[2];
        FPos += ok;
        break;
      case opByteSet:
        ok = FPos != FEnd && ((operand[*FPos >> 3] >> (*FPos & 7)) & 1);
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
        ok = PassLoopBack(node);
        break;
      case opAlternative: {
        size_t next = NextNode(FCode, node);
        if (next == 0 || FCode[next] != opAlternative) {
          node = Operand(node);
          continue;
        }
        if (EnterAlternatives(node, node)) continue;
        ok = false;
        break;
      }
      case opLineStart:
        ok = LineStartAt(FPos);
        break;
      case opLineEnd:
        ok = LineEndAt(FPos);
        break;
      case opAnyInLine:
        ok = FPos != FEnd &&
             !(FOwner.FPairSet && *FPos == FOwner.FPairHead && FPos[1] == FOwner.FPairTail) &&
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
        if (EnterRepeat(node, node)) continue;
        ok = false;
        break;
      case opLoopEntry:
        if (FLoopLevel == LoopStackSize) FOwner.RaiseError(reeLoopStackExceeded);
        // The new level's counter may belong to a loop that was left
        // before this one was entered (two loops in a row); a failed
        // attempt gives it back, like every other change it made.
        PushLoopUndo(frLoopEntry, FromPointer(FPos),
                     PackLoop(FLoopCounters[FLoopLevel], FLoopLevel));
        ++FLoopLevel;
        FLoopCounters[FLoopLevel - 1] = 0;
        break;
      case opLoop:
      case opLoopLazy: {
        if (FLoopLevel == 0) FOwner.RaiseError(reeLoopWithoutEntry);
        int32_t level = FLoopLevel;
        int32_t counter = FLoopCounters[level - 1];
        size_t body = size_t(ptrdiff_t(node) + ReadInt32(operand + 8));
        if (counter < ReadInt32(operand)) {
          PushLoopUndo(frLoopPass, FromPointer(FPos), PackLoop(counter, level));
          FLoopCounters[level - 1] = counter + 1;
          node = body;
          continue;
        }
        if (op == opLoopLazy) {
          // Fewest passes first: leave the loop. Like a greedy loop that
          // is left, it gives up its level, so that an enclosing counted
          // loop reached by the continuation reads its own counter (and
          // repeated lazy loops do not pile up levels until 1014).
          Push(FromPointer(FPos));
          Push(node);
          PushFrame(frLoopLazy, PackLoop(counter, level));
          ++FChoices;
          FLoopLevel = level - 1;
          break;
        }
        if (counter < ReadInt32(operand + 4)) {
          Push(FromPointer(FPos));
          Push(node);
          PushFrame(frLoopGreedy, PackLoop(counter, level));
          ++FChoices;
          FLoopCounters[level - 1] = counter + 1;
          node = body;
          continue;
        }
        PushLoopUndo(frLoopExit, FromPointer(FPos), uint64_t(level));
        FLoopLevel = level - 1;
        break;
      }
      default:
        if (IsGroupOpen(op)) {
          SetGroupRegister(FOwner.FStartP, op - 39, frGroupStart);
        } else if (IsGroupClose(op)) {
          SetGroupRegister(FOwner.FEndP, op - 54, frGroupEnd);
        } else {
          FOwner.RaiseError(reeMatchPrimMemoryCorruption);
        }
        break;
    }
    if (ok) {
      node = NextNode(FCode, node);
      continue;
    }
    if (!Backtrack(node)) return false;
  }
}

// Pops frames until a choice can be resumed; node is where to go on.
bool TRegExprMatcher::Backtrack(size_t& node) {
  while (!FStack.Empty()) {
    uint64_t top = Pop();
    TFrame frame = TFrame(top & 0xFF);
    uint64_t data = top >> 8;
    switch (frame) {
      case frAlternative:
        --FChoices;
        FPos = ToPointer(Pop());
        if (EnterAlternatives(size_t(data), node)) return true;
        break;
      case frRepeat:
        --FChoices;
        if (ResumeRepeat(size_t(data), node)) return true;
        break;
      case frGroupStart:
        FOwner.FStartP[data & 0xFF] = AtOffset(data >> 8);
        break;
      case frGroupEnd:
        FOwner.FEndP[data & 0xFF] = AtOffset(data >> 8);
        break;
      case frLoopBackMark: {
        TLoopBackMark& mark = FLoopBackMarks[size_t(Pop())];
        mark.Pos = AtOffset(data);
        mark.Attempt = data ? FAttempt : 0;
        break;
      }
      case frLoopEntry:
        FPos = ToPointer(Pop());
        FLoopLevel = LoopLevelOf(data);
        FLoopCounters[FLoopLevel] = LoopCounterOf(data);
        break;
      case frLoopExit:
        FPos = ToPointer(Pop());
        FLoopLevel = int32_t(data);
        break;
      case frLoopPass:
      case frLoopLazyPass:
        FPos = ToPointer(Pop());
        FLoopLevel = LoopLevelOf(data);
        FLoopCounters[FLoopLevel - 1] = LoopCounterOf(data);
        break;
      case frLoopGreedy: {
        // The extra pass failed: leave the loop at this pass instead.
        --FChoices;
        size_t loop = size_t(Pop());
        FPos = ToPointer(Pop());
        int32_t level = LoopLevelOf(data);
        FLoopLevel = level;
        FLoopCounters[level - 1] = LoopCounterOf(data);
        PushLoopUndo(frLoopExit, FromPointer(FPos), uint64_t(level));
        FLoopLevel = level - 1;
        node = NextNode(FCode, loop);
        return true;
      }
      case frLoopLazy: {
        // Leaving failed: make one more pass if the maximum allows.
        --FChoices;
        size_t loop = size_t(Pop());
        FPos = ToPointer(Pop());
        int32_t level = LoopLevelOf(data);
        int32_t counter = LoopCounterOf(data);
        FLoopLevel = level;
        const uint8_t* operand = FCode + Operand(loop);
        if (counter >= ReadInt32(operand + 4)) break;
        PushLoopUndo(frLoopLazyPass, FromPointer(FPos), PackLoop(counter, level));
        FLoopCounters[level - 1] = counter + 1;
        node = size_t(ptrdiff_t(loop) + ReadInt32(operand + 8));
        return true;
      }
    }
  }
  return false;
}

// Enters the first alternative, from alternative on, whose branch can
// start at the current byte, leaving a choice for the later ones.
bool TRegExprMatcher::EnterAlternatives(size_t alternative, size_t& node) {
  const TRegExprPrefilter& prefilter = FOwner.FPrefilter;
  bool atEnd = FPos == FEnd;
  if (!atEnd) {
    while (alternative != 0 && FCode[alternative] == opAlternative) {
      const TBranchStartSets* sets = prefilter.BranchSets(alternative);
      if (!sets || sets->Own.Has(*FPos)) break;
      alternative = NextNode(FCode, alternative);
    }
    if (alternative == 0 || FCode[alternative] != opAlternative) return false;
  }
  size_t next = NextNode(FCode, alternative);
  if (next != 0 && FCode[next] == opAlternative) {
    const TBranchStartSets* sets = atEnd ? nullptr : prefilter.BranchSets(next);
    if (!sets || sets->Rest.Has(*FPos)) {
      Push(FromPointer(FPos));
      PushFrame(frAlternative, next);
      ++FChoices;
    }
  }
  node = Operand(alternative);
  return true;
}

// --- Simple repeats ---

namespace {

struct TRepeatShape {
  int64_t Min;
  int64_t Max;
  size_t Operand;
};

TRepeatShape ShapeOf(const uint8_t* code, size_t node) {
  const uint8_t* operand = code + Operand(node);
  switch (code[node]) {
    case opStar:
    case opStarLazy:
      return {0, MaxRepeatCount, Operand(node)};
    case opPlus:
    case opPlusLazy:
      return {1, MaxRepeatCount, Operand(node)};
    default:
      return {ReadInt32(operand), ReadInt32(operand + 4), Operand(node) + 8};
  }
}

}  // namespace

bool TRegExprMatcher::EnterRepeat(size_t node, size_t& resume) {
  TRepeatShape shape = ShapeOf(FCode, node);
  const uint8_t* s = FPos;
  int64_t width = 1;
  uint8_t operandOp = FCode[shape.Operand];
  if (operandOp == opBackRef || operandOp == opBackRefNoCase) {
    int n = FCode[Operand(shape.Operand)];
    const uint8_t* start = FOwner.FStartP[n];
    const uint8_t* end = FOwner.FEndP[n];
    width = start && end && end > start ? end - start : 0;
  }
  int64_t count = RegRepeat(shape.Operand, shape.Max);
  bool greedy = IsGreedyRepeat(FCode[node]);
  int64_t n = greedy ? count : shape.Min;
  if (count < shape.Min || !NextRepeatCount(node, s, width, n, shape.Min, count, greedy)) {
    FPos = s;
    return false;
  }
  resume = NextNode(FCode, node);
  // Nothing to come back for when the match ends right after the repeat.
  bool last = resume != 0 && FCode[resume] == opSucceed;
  if (!last && (FHasLoops || (greedy ? n > shape.Min : n < count)))
    PushRepeat(node, s, width, n, count);
  FPos = s + n * width;
  return true;
}

// From n on (down when greedy, up when lazy) finds a count whose end
// position fits the literal that follows, if one does.
bool TRegExprMatcher::NextRepeatCount(size_t node, const uint8_t* s, int64_t width, int64_t& n,
                                      int64_t min, int64_t count, bool greedy) const {
  size_t next = NextNode(FCode, node);
  bool hasNextByte = next != 0 && FCode[next] == opLiteral;
  uint8_t nextByte = hasNextByte ? FCode[Operand(next)] : 0;
  for (; greedy ? n >= min : n <= count; greedy ? --n : ++n) {
    if (!hasNextByte || s[n * width] == nextByte) return true;
  }
  return false;
}

void TRegExprMatcher::PushRepeat(size_t node, const uint8_t* s, int64_t width, int64_t n,
                                 int64_t count) {
  // The continuation may enter loops; a failed try puts them back as the
  // repeat found them.
  if (FHasLoops) {
    for (int i = 0; i < LoopStackSize; i += 2)
      Push(uint64_t(uint32_t(FLoopCounters[i])) << 32 | uint32_t(FLoopCounters[i + 1]));
    Push(uint64_t(FLoopLevel));
  }
  Push(FromPointer(s));
  Push(uint64_t(width));
  Push(uint64_t(n));
  Push(uint64_t(count));
  PushFrame(frRepeat, node);
  ++FChoices;
}

bool TRegExprMatcher::ResumeRepeat(size_t repeat, size_t& node) {
  int64_t count = int64_t(Pop());
  int64_t n = int64_t(Pop());
  int64_t width = int64_t(Pop());
  const uint8_t* s = ToPointer(Pop());
  if (FHasLoops) {
    FLoopLevel = int32_t(Pop());
    for (int i = LoopStackSize - 2; i >= 0; i -= 2) {
      uint64_t pair = Pop();
      FLoopCounters[i + 1] = int32_t(uint32_t(pair));
      FLoopCounters[i] = int32_t(uint32_t(pair >> 32));
    }
  }
  TRepeatShape shape = ShapeOf(FCode, repeat);
  bool greedy = IsGreedyRepeat(FCode[repeat]);
  if (greedy ? n <= shape.Min : n >= count) {
    FPos = s;
    return false;
  }
  n += greedy ? -1 : 1;
  if (!NextRepeatCount(repeat, s, width, n, shape.Min, count, greedy)) {
    FPos = s;
    return false;
  }
  if (FHasLoops || (greedy ? n > shape.Min : n < count)) PushRepeat(repeat, s, width, n, count);
  FPos = s + n * width;
  node = NextNode(FCode, repeat);
  return true;
}

// Counts repetitions of a one-byte operand (or of a back reference) from
// the current position, at most max, and moves past them.
int64_t TRegExprMatcher::RegRepeat(size_t operandNode, int64_t max) {
  const uint8_t* operand = FCode + Operand(operandNode);
  const uint8_t* p = FPos;
  int64_t limit = std::min<int64_t>(max, FEnd - p);
  int64_t count = 0;
  switch (FCode[operandNode]) {
    case opAnyByte:
      count = limit;
      break;
    case opLiteral:
      while (count < limit && p[count] == operand[0])
        ++count;
      break;
    case opLiteralNoCase: {
      uint8_t other = FOwner.FInvertTable[operand[0]];
      while (count < limit && (p[count] == operand[0] || p[count] == other))
        ++count;
      break;
    }
    case opDigit:
      while (count < limit && IsDigitByte(p[count]))
        ++count;
      break;
    case opNonDigit:
      while (count < limit && !IsDigitByte(p[count]))
        ++count;
      break;
    case opTinySet:
      while (count < limit &&
             (p[count] == operand[0] || p[count] == operand[1] || p[count] == operand[2]))
        ++count;
      break;
    case opTinySetNot:
      while (count < limit && p[count] != operand[0] && p[count] != operand[1] &&
             p[count] != operand[2])
        ++count;
      break;
    case opByteSet: {
      auto member = [operand](uint8_t b) { return (operand[b >> 3] >> (b & 7)) & 1; };
      // Four bytes per round while they all belong: the common case in a
      // long run such as the path of a URL.
      while (count + 4 <= limit && member(p[count]) && member(p[count + 1]) &&
             member(p[count + 2]) && member(p[count + 3]))
        count += 4;
      while (count < limit && member(p[count]))
        ++count;
      break;
    }
    case opBackRef:
    case opBackRefNoCase: {
      bool noCase = FCode[operandNode] == opBackRefNoCase;
      const uint8_t* q = p;
      while (count < limit && MatchBackRef(operandNode, noCase, q))
        ++count;
      FPos = q;
      return count;
    }
    default:
      FOwner.RaiseError(reeRegRepeatCalledInappropriately);
  }
  FPos = p + count;
  return count;
}

// Matches the text last captured by the node's group at p and moves p
// past it. An unset group never matches; an empty capture matches empty.
bool TRegExprMatcher::MatchBackRef(size_t node, bool noCase, const uint8_t*& p) const {
  int n = FCode[Operand(node)];
  const uint8_t* start = FOwner.FStartP[n];
  const uint8_t* end = FOwner.FEndP[n];
  if (!start || !end) return false;
  size_t length = end > start ? size_t(end - start) : 0;
  if (size_t(FEnd - p) < length) return false;
  const uint8_t* invert = FOwner.FInvertTable;
  for (size_t i = 0; i < length; ++i) {
    if (p[i] != start[i] && !(noCase && p[i] == invert[start[i]])) return false;
  }
  p += length;
  return true;
}

bool TRegExprMatcher::LineStartAt(const uint8_t* p) const {
  if (p == FStart) return true;
  uint8_t c = p[-1];
  if (FOwner.FPairSet) {
    if (c == FOwner.FPairTail && p - FStart >= 2 && p[-2] == FOwner.FPairHead) return true;
    if (c == FOwner.FPairHead && *p == FOwner.FPairTail) return false;
  }
  return FOwner.FLineSeparatorSet.Has(c);
}

bool TRegExprMatcher::LineEndAt(const uint8_t* p) const {
  if (p == FEnd) return true;
  uint8_t c = *p;
  if (FOwner.FPairSet) {
    if (c == FOwner.FPairHead && p[1] == FOwner.FPairTail) return true;
    if (c == FOwner.FPairTail && p > FStart && p[-1] == FOwner.FPairHead) return false;
  }
  return FOwner.FLineSeparatorSet.Has(c);
}

bool TRegExprMatcher::IsWordBoundary(const uint8_t* p) const {
  bool before = p > FStart && FOwner.FWordSet.Has(p[-1]);
  bool after = p != FEnd && FOwner.FWordSet.Has(*p);
  return before != after;
}
