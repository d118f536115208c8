// The reference matcher: recursion over the program graph, one call per
// choice, every change undone on the way back.
#include "ReferenceMatcher.h"

#include <algorithm>
#include <cstring>
#include <string>

using namespace regexprogram;

namespace {

// Caps the calls to Step in one SearchFrom. The count is reset there and shared across every start
// position tried.
constexpr int64_t StepLimit = 300000;

bool IsDigit(uint8_t c) {
  return c >= '0' && c <= '9';
}

}  // namespace

// The program is copied into FProgram, and FCode points into that copy, so it stays valid for the
// life of this object.
TReferenceMatcher::TReferenceMatcher(const TRegExpr& regex) : FProgram(regex.Program()) {
  FCode = FProgram.data();
  // The separator, word and case tables are built once here, so each test during matching is a
  // single lookup by byte value.
  for (char c : regex.LineSeparatorBytes())
    FSeparators[uint8_t(c)] = true;
  for (char c : regex.WordBytes())
    FWord[uint8_t(c)] = true;
  for (int b = 0; b < 256; ++b)
    FInvert[b] = regex.InvertCase(uint8_t(b));
  std::string pair = regex.LinePairedSeparator();
  // The pair rules act only when the pair has exactly two bytes. Any other length leaves them off.
  FPairSet = pair.size() == 2;
  if (FPairSet) {
    FPairHead = uint8_t(pair[0]);
    FPairTail = uint8_t(pair[1]);
  }
}

void TReferenceMatcher::Step() {
  // Every node visit and every element counted by RegRepeat goes through here, so the limit bounds
  // all of the work.
  if (++FSteps > StepLimit) throw TTooLong{};
}

bool TReferenceMatcher::SearchFrom(std::string_view input, int64_t offset) {
  // The input is cut at its first NUL. For example, "ab\0c" gives a length of 2.
  size_t length = std::min(input.size(), std::strlen(std::string(input).c_str()));
  FBytes.assign(input.begin(), input.begin() + ptrdiff_t(length));
  // The trailing NUL means a read of FPos[1] at the last byte, in opAnyInLine and LineEnd, lands
  // inside the buffer.
  FBytes.push_back(0);
  FInput = FBytes.data();
  FEnd = FInput + length;
  // Registers and steps are reset for each search. After a match the registers stay set, so Start
  // and End can read them.
  std::fill(std::begin(FStartP), std::end(FStartP), nullptr);
  std::fill(std::begin(FEndP), std::end(FEndP), nullptr);
  FSteps = 0;
  // Offsets are 1-based, and length + 1 allows a search that starts at the end. For a length of 3,
  // offsets 1 to 4 are valid.
  if (offset < 1 || offset > int64_t(length) + 1) return false;
  // The end position itself is tried too, so a pattern that matches empty text can match there.
  // Each start begins with no open loop level and no loop-back marks.
  for (const uint8_t* p = FInput + (offset - 1); p <= FEnd; ++p) {
    FPos = p;
    FLevel = 0;
    FLoopBackMarks.clear();
    if (MatchPrim(1)) {
      // Register 0 covers the whole match, from the start position to where matching stopped.
      FStartP[0] = p;
      FEndP[0] = FPos;
      return true;
    }
  }
  return false;
}

bool TReferenceMatcher::MatchPrim(size_t node) {
  for (;;) {
    Step();
    if (node == 0) throw TTooLong{};  // a broken chain: not expected here
    uint8_t op = OpOf(FCode, node);
    const uint8_t* operand = FCode + Operand(node);
    bool atEnd = FPos == FEnd;
    switch (op) {
      case opSucceed:
        return true;
      case opInputStart:
        if (FPos != FInput) return false;
        break;
      case opInputEnd:
        if (!atEnd) return false;
        break;
      case opAnyByte:
        if (atEnd) return false;
        ++FPos;
        break;
      case opLiteral:
      case opLiteralNoCase: {
        size_t length = LiteralLength(FCode, node);
        // An empty literal (\x00) compares its NUL: only the end has one.
        if (length == 0 && !atEnd) return false;
        if (size_t(FEnd - FPos) < length) return false;
        for (size_t i = 0; i < length; ++i) {
          uint8_t want = operand[i];
          // Without case, a byte also matches the FInvert counterpart of the pattern byte.
          if (FPos[i] != want && !(op == opLiteralNoCase && FPos[i] == FInvert[want])) return false;
        }
        FPos += length;
        break;
      }
      case opDigit:
        if (atEnd || !IsDigit(*FPos)) return false;
        ++FPos;
        break;
      case opNonDigit:
        if (atEnd || IsDigit(*FPos)) return false;
        ++FPos;
        break;
      case opTinySet:
      case opTinySetNot: {
        if (atEnd) return false;
        // A tiny set holds three bytes. The membership test must agree with the polarity of the
        // opcode.
        bool member = *FPos == operand[0] || *FPos == operand[1] || *FPos == operand[2];
        if (member != (op == opTinySet)) return false;
        ++FPos;
        break;
      }
      case opByteSet:
        if (atEnd || !BitmapHas(operand, *FPos)) return false;
        ++FPos;
        break;
      case opBackRef:
      case opBackRefNoCase:
        if (!BackRef(node, FPos)) return false;
        break;
      case opEmpty:
      case opNoOp:
        break;
      case opLoopBack: {
        // The second pass in a row at one position would repeat forever.
        auto mark = FLoopBackMarks.find(node);
        bool had = mark != FLoopBackMarks.end();
        const uint8_t* old = had ? mark->second : nullptr;
        if (had && old == FPos) return false;
        // The mark is set before the continuation and put back on failure, so sibling branches see
        // the mark that held before this pass.
        FLoopBackMarks[node] = FPos;
        if (MatchPrim(NextNode(FCode, node))) return true;
        if (had) {
          FLoopBackMarks[node] = old;
        } else {
          FLoopBackMarks.erase(node);
        }
        return false;
      }
      case opAlternative:
        // An opAlternative that is not a choice has one branch, so it continues into that branch
        // without recursion.
        if (!IsChoice(FCode, node)) {
          node = BranchOf(node);
          continue;
        }
        return Alternatives(node);
      case opLineStart:
        if (!LineStart()) return false;
        break;
      case opLineEnd:
        if (!LineEnd()) return false;
        break;
      case opAnyInLine:
        // Fails at the end, at the head of a pair whose tail follows, and at any separator byte.
        if (atEnd || (FPairSet && *FPos == FPairHead && FPos[1] == FPairTail) || Separator(*FPos))
          return false;
        ++FPos;
        break;
      case opWordBoundary:
      case opNotWordBoundary:
        if (WordBoundary() != (op == opWordBoundary)) return false;
        break;
      // These cases return instead of breaking, because each one runs the rest of the program
      // itself and undoes its own changes when that fails.
      case opLoopEntry:
        return LoopEntry(node);
      case opLoop:
      case opLoopLazy:
        return Loop(node);
      default:
        if (IsSimpleRepeat(op)) return SimpleRepeat(node);
        if (IsGroupOpen(op)) return Group(node, FStartP, GroupNumberOf(op));
        if (IsGroupClose(op)) return Group(node, FEndP, GroupNumberOf(op));
        throw TTooLong{};  // not an opcode of a compiled program
    }
    node = NextNode(FCode, node);
  }
}

bool TReferenceMatcher::Alternatives(size_t node) {
  // Consecutive opAlternative nodes are tried in order, so the earlier branch wins. FPos is
  // restored after each failed branch.
  for (size_t alt = node; alt != 0 && OpOf(FCode, alt) == opAlternative;
       alt = NextNode(FCode, alt)) {
    const uint8_t* saved = FPos;
    if (MatchPrim(BranchOf(alt))) return true;
    FPos = saved;
  }
  return false;
}

// Handles both group opens, which write FStartP, and closes, which write FEndP. The old value is
// restored on failure, so a back reference never sees a register from an abandoned path.
bool TReferenceMatcher::Group(size_t node, const uint8_t** registers, int n) {
  const uint8_t* old = registers[n];
  registers[n] = FPos;
  if (MatchPrim(NextNode(FCode, node))) return true;
  registers[n] = old;
  return false;
}

bool TReferenceMatcher::LoopEntry(size_t node) {
  // Opens a loop level with a counter of 0 and the current position as the pass start. The level
  // is dropped once the continuation returns, even on success. Only on failure are the counter,
  // the pass start and FPos also restored.
  if (FLevel == LoopStackSize) throw TTooLong{};  // 1014: not generated here
  int32_t level = FLevel;
  int32_t oldCounter = FCounters[level];
  const uint8_t* oldStart = FPassStart[level];
  const uint8_t* saved = FPos;
  FLevel = level + 1;
  FCounters[level] = 0;
  FPassStart[level] = FPos;
  bool r = MatchPrim(NextNode(FCode, node));
  FLevel = level;
  if (r) return true;
  FCounters[level] = oldCounter;
  FPassStart[level] = oldStart;
  FPos = saved;
  return false;
}

// One more pass through the body at the current level, undone on failure.
bool TReferenceMatcher::Pass(size_t body, int32_t counter) {
  // The counter counts passes completed once this body reaches its Loop node. FLevel is reset
  // because the body's Loop may change it while it tries the continuation.
  int32_t level = FLevel;
  const uint8_t* saved = FPos;
  const uint8_t* oldStart = FPassStart[level - 1];
  FCounters[level - 1] = counter + 1;
  FPassStart[level - 1] = FPos;
  bool r = MatchPrim(body);
  FLevel = level;
  if (r) return true;
  FCounters[level - 1] = counter;
  FPassStart[level - 1] = oldStart;
  FPos = saved;
  return false;
}

// Reached at the end of each pass. Below Min, another pass is forced. After that, opLoop tries one
// more pass before leaving, while the lazy form tries leaving first.
bool TReferenceMatcher::Loop(size_t node) {
  if (FLevel == 0) throw TTooLong{};  // 1015: not in a compiled program
  const int32_t level = FLevel;
  const int32_t counter = FCounters[level - 1];
  const TCountedLoop loop = CountedLoopOf(FCode, node);
  const uint8_t* saved = FPos;
  if (counter < loop.Min) return Pass(loop.Body, counter);
  // A pass beyond the minimum (and beyond the first) that consumed
  // nothing is not repeated.
  if (counter > loop.Min && counter > 1 && FPassStart[level - 1] == FPos) return false;
  auto leave = [&] {
    // The continuation runs at the outer level, so a Loop node further on sees the enclosing
    // loop's counter.
    FLevel = level - 1;
    bool r = MatchPrim(NextNode(FCode, node));
    FLevel = level;
    if (!r) FPos = saved;
    return r;
  };
  if (OpOf(FCode, node) == opLoop) {
    if (counter < loop.Max && Pass(loop.Body, counter)) return true;
    return leave();
  }
  if (leave()) return true;
  return counter < loop.Max && Pass(loop.Body, counter);
}

// RegRepeat counts the longest run of the operand. The continuation is then tried at each count,
// from that run down to Min when greedy, or from Min up when lazy. For example, a{1,3} greedy on
// "aaa" tries 3, 2, then 1.
bool TReferenceMatcher::SimpleRepeat(size_t node) {
  const TSimpleRepeat shape = SimpleRepeatOf(FCode, node);
  const uint8_t* s = FPos;
  int64_t width = 1;
  if (IsBackRefOp(OpOf(FCode, shape.Operand))) {
    int n = BackRefGroup(FCode, shape.Operand);
    // A back reference moves the width of its group per repeat, and a one-byte operand moves one
    // byte. An unset or empty group gives a width of 0.
    width = FStartP[n] && FEndP[n] && FEndP[n] > FStartP[n] ? FEndP[n] - FStartP[n] : 0;
  }
  int64_t count = RegRepeat(shape.Operand, shape.Max);
  FPos = s;
  if (count < shape.Min) return false;
  const bool greedy = IsGreedyOp(OpOf(FCode, node));
  // The loop counters and the level are snapshotted and restored before each try, so every count
  // starts from the same loop state.
  int32_t counters[LoopStackSize];
  std::copy(std::begin(FCounters), std::end(FCounters), counters);
  const int32_t level = FLevel;
  for (int64_t i = 0; i <= count - shape.Min; ++i) {
    int64_t n = greedy ? count - i : shape.Min + i;
    FPos = s + n * width;
    if (MatchPrim(NextNode(FCode, node))) return true;
    std::copy(std::begin(counters), std::end(counters), FCounters);
    FLevel = level;
  }
  FPos = s;
  return false;
}

int64_t TReferenceMatcher::RegRepeat(size_t operand, int64_t max) {
  // At most max repeats, and never more than the bytes left, so FPos[count] stays inside the
  // input.
  const int64_t limit = std::min<int64_t>(max, FEnd - FPos);
  const uint8_t* bytes = FCode + Operand(operand);
  uint8_t op = OpOf(FCode, operand);
  int64_t count = 0;
  if (IsBackRefOp(op)) {
    // A back reference advances a local pointer by whole copies of its group, leaving FPos
    // unchanged, as the one-byte path does.
    const uint8_t* p = FPos;
    while (count < limit && BackRef(operand, p)) {
      Step();
      ++count;
    }
    return count;
  }
  for (; count < limit; ++count) {
    Step();
    uint8_t c = FPos[count];
    bool member = false;
    switch (op) {
      case opAnyByte:
        member = true;
        break;
      case opLiteral:
        member = c == bytes[0];
        break;
      case opLiteralNoCase:
        member = c == bytes[0] || c == FInvert[bytes[0]];
        break;
      case opDigit:
        member = IsDigit(c);
        break;
      case opNonDigit:
        member = !IsDigit(c);
        break;
      case opTinySet:
        member = c == bytes[0] || c == bytes[1] || c == bytes[2];
        break;
      case opTinySetNot:
        member = c != bytes[0] && c != bytes[1] && c != bytes[2];
        break;
      case opByteSet:
        member = BitmapHas(bytes, c);
        break;
      default:
        throw TTooLong{};  // 1000: not in a compiled program
    }
    if (!member) break;
  }
  return count;
}

bool TReferenceMatcher::BackRef(size_t node, const uint8_t*& p) const {
  // Fails if either register of the group is unset. An end before the start counts as an empty
  // capture, which always matches and consumes nothing.
  int n = BackRefGroup(FCode, node);
  const uint8_t* start = FStartP[n];
  const uint8_t* end = FEndP[n];
  if (!start || !end) return false;
  int64_t length = end > start ? end - start : 0;
  if (FEnd - p < length) return false;
  bool noCase = OpOf(FCode, node) == opBackRefNoCase;
  for (int64_t i = 0; i < length; ++i)
    if (p[i] != start[i] && !(noCase && p[i] == FInvert[start[i]])) return false;
  p += length;
  return true;
}

bool TReferenceMatcher::LineStart() const {
  // The position right after a complete head-tail pair is a line start. The position between the
  // two bytes of a pair is not, even if the head is a separator.
  if (FPos == FInput) return true;
  uint8_t c = FPos[-1];
  if (FPairSet) {
    if (c == FPairTail && FPos - FInput >= 2 && FPos[-2] == FPairHead) return true;
    if (c == FPairHead && *FPos == FPairTail) return false;
  }
  return Separator(c);
}

bool TReferenceMatcher::LineEnd() const {
  // This mirrors LineStart. Before a complete pair is a line end, and between its two bytes is
  // not.
  if (FPos == FEnd) return true;
  uint8_t c = *FPos;
  if (FPairSet) {
    if (c == FPairHead && FPos[1] == FPairTail) return true;
    if (c == FPairTail && FPos > FInput && FPos[-1] == FPairHead) return false;
  }
  return Separator(c);
}

bool TReferenceMatcher::WordBoundary() const {
  // Outside the input counts as a non-word byte, so a word byte at either edge forms a boundary.
  bool before = FPos > FInput && FWord[FPos[-1]];
  bool after = FPos != FEnd && FWord[*FPos];
  return before != after;
}
