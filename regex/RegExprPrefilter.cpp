// Prefilter analyses: literals every match holds, whether the input's end
// may be taken as found lazily, and the start bytes of each alternative of
// a choice.
//
// All are over-approximations of what can match, so skipping what they
// rule out never changes a result. Programs with more counted loops than
// the loop stack has levels get no required literal: a position where no
// match is possible may still raise "Loop Stack Exceeded" when tried, and
// that error must not be skipped. With at most that many loops no level
// can overflow, since a loop holds a level only while its body runs.
#include "regex/RegExprPrefilter.h"

#include <algorithm>
#include <string_view>

#include "regex/RegExprProgramWalk.h"

using namespace regexprogram;

namespace {

// Widths from this size up count as unbounded: counts of {n,} reach
// 2^31 - 2, and offsets beyond int32 are of no use to the search anyway.
constexpr int64_t Unbounded = int64_t(1) << 31;
constexpr int MaxNesting = 64;
constexpr int StartSetBudget = 64;

struct TWidth {
  int64_t Min = 0;
  int64_t Max = 0;
  void Add(int64_t min, int64_t max) {
    Min = std::min(Unbounded, Min + min);
    Max = std::min(Unbounded, Max + max);
  }
};

struct TLiteralCandidate {
  size_t Bytes = 0;
  size_t Length = 0;
  bool NoCase = false;
  int64_t MinOffset = 0;
  int64_t MaxOffset = 0;  // Unbounded: any distance
};

// Walks the width of a chain of nodes. At the top level (candidates set)
// it also records each literal that every match passes through.
class TWidthWalker {
 public:
  explicit TWidthWalker(const std::vector<uint8_t>& program) : FCode(program.data()) {}

  // Width of the chain from node up to stop (exclusive); false if unknown.
  bool Walk(size_t node, size_t stop, int depth, TWidth& width,
            std::vector<TLiteralCandidate>* candidates) {
    if (depth > MaxNesting) return false;
    return WalkChain(FCode, node, stop, [&](size_t at, size_t& next) {
      return Step(at, next, depth, width, candidates);
    });
  }

 private:
  TVisit Step(size_t node, size_t& next, int depth, TWidth& width,
              std::vector<TLiteralCandidate>* candidates) {
    uint8_t op = OpOf(FCode, node);
    if (IsGroupOpen(op) || IsGroupClose(op)) return TVisit::Follow;
    switch (op) {
      case opSucceed:
        return candidates != nullptr ? TVisit::Stop : TVisit::Abort;
      case opLoopBack:
        width.Max = Unbounded;
        return candidates == nullptr ? TVisit::Stop : TVisit::Abort;
      case opLiteral:
      case opLiteralNoCase: {
        size_t length = LiteralLength(FCode, node);
        if (candidates && length > 0)
          candidates->push_back(
              {Operand(node), length, op == opLiteralNoCase, width.Min, width.Max});
        width.Add(int64_t(length), int64_t(length));
        return TVisit::Follow;
      }
      case opAnyByte:
      case opAnyInLine:
      case opDigit:
      case opNonDigit:
      case opTinySet:
      case opTinySetNot:
      case opByteSet:
        width.Add(1, 1);
        return TVisit::Follow;
      case opBackRef:
      case opBackRefNoCase:
        width.Add(0, Unbounded);
        return TVisit::Follow;
      case opStar:
      case opStarLazy:
      case opPlus:
      case opPlusLazy:
      case opRepeatRange:
      case opRepeatRangeLazy: {
        // A back reference may capture nothing, so its repeats may be
        // empty whatever their counts.
        TSimpleRepeat shape = SimpleRepeatOf(FCode, node);
        uint8_t operandOp = OpOf(FCode, shape.Operand);
        bool backRef = IsBackRefOp(operandOp);
        // x+ holds at least one x.
        if (candidates && shape.Min > 0 && IsLiteralOp(operandOp) &&
            LiteralLength(FCode, shape.Operand) > 0)
          candidates->push_back(
              {Operand(shape.Operand), 1, operandOp == opLiteralNoCase, width.Min, width.Max});
        bool range = op == opRepeatRange || op == opRepeatRangeLazy;
        width.Add(backRef ? 0 : shape.Min, backRef || !range ? Unbounded : shape.Max);
        return TVisit::Follow;
      }
      case opInputStart:
      case opInputEnd:
      case opLineStart:
      case opLineEnd:
      case opWordBoundary:
      case opNotWordBoundary:
      case opEmpty:
      case opNoOp:
        return TVisit::Follow;
      case opAlternative:
        return Choice(node, depth, width, next) ? TVisit::Follow : TVisit::Abort;
      case opLoopEntry:
        return CountedLoop(node, depth, width, next) ? TVisit::Follow : TVisit::Abort;
      default:
        return TVisit::Abort;
    }
  }

  // Adds the width of the counted loop entered at node and sets exit to
  // the node after it.
  bool CountedLoop(size_t entry, int depth, TWidth& width, size_t& exit) {
    size_t loop = LoopOfEntry(FCode, entry);
    if (loop == 0) return false;
    TCountedLoop shape = CountedLoopOf(FCode, loop);
    TWidth body;
    if (!Walk(shape.Body, loop, depth + 1, body, nullptr)) return false;
    width.Add(std::min(Unbounded, body.Min * shape.Min), std::min(Unbounded, body.Max * shape.Max));
    exit = NextNode(FCode, loop);
    return true;
  }

  // Adds the width of the choice starting at node and sets exit to the
  // node where its alternatives meet.
  bool Choice(size_t node, int depth, TWidth& width, size_t& exit) {
    if (!IsChoice(FCode, node)) {
      exit = BranchOf(node);
      return true;
    }
    size_t meet = ChoiceMeet(FCode, node);
    if (meet == 0) return false;
    TWidth choice{Unbounded, 0};
    for (size_t alt = node; alt != meet; alt = NextNode(FCode, alt)) {
      TWidth branch;
      if (!Walk(BranchOf(alt), meet, depth + 1, branch, nullptr)) return false;
      choice.Min = std::min(choice.Min, branch.Min);
      choice.Max = std::max(choice.Max, branch.Max);
    }
    width.Add(choice.Min, choice.Max);
    exit = meet;
    return true;
  }

  const uint8_t* FCode;
};

// A superset of the bytes at which the chain from start can start a
// match (NUL, the input end, may be among them: callers never prune
// there). The walk is cut short after a few nodes; then every byte is in.
TByteSet BranchStartSet(TStartWalker& walker, const uint8_t* code, size_t start,
                        const uint8_t invert[256]) {
  TByteSet set;
  int visits = 0;
  bool complete = walker.Walk(start, [&](size_t node) {
    if (++visits > StartSetBudget) return TVisit::Abort;
    // A counted loop may raise "Loop Stack Exceeded" on entry whatever
    // the byte, so no branch that meets one is ever skipped.
    uint8_t op = OpOf(code, node);
    if (op == opLoopEntry || op == opLoop || op == opLoopLazy) return TVisit::Abort;
    return StartBytesStep(code, node, invert, set);
  });
  if (!complete) set.AddAll();
  return set;
}

}  // namespace

void TRegExprPrefilter::Clear() {
  FLiteral.clear();
  FMinOffset = FMaxOffset = 0;
  FRequired.clear();
  FRequiredNoCase = false;
  FRequiredMinOffset = 0;
  FNulSafe = false;
  FHasCountedLoops = false;
  FStreamHorizon = 0;
  FLoopBackCount = 0;
  FNodeSlot.clear();
  FBranchSets.clear();
}

void TRegExprPrefilter::Analyse(const std::vector<uint8_t>& program,
                                const TAnalysisContext& context) {
  Clear();
  std::vector<size_t> alternatives;
  std::vector<size_t> loopBacks;
  int countedLoops = 0;
  FNulSafe = true;
  ForEachNode(program.data(), program.size(), [&](size_t node) {
    uint8_t op = OpOf(program.data(), node);
    if (op == opLoopEntry) ++countedLoops;
    if (op == opAlternative) alternatives.push_back(node);
    if (op == opLoopBack) loopBacks.push_back(node);
    if (!NulSafeNode(program.data(), node, context.Invert)) FNulSafe = false;
  });
  FHasCountedLoops = countedLoops > 0;
  if (countedLoops <= LoopStackSize) FindLiterals(program);
  FindStreamHorizon(program, countedLoops);
  ComputeBranchSets(program, alternatives, context.Invert);
  for (size_t node : loopBacks)
    FNodeSlot[node] = int32_t(FLoopBackCount++);
}

// Whether the node acts on a NUL byte in the input as it acts at the
// input's end, and never consumes a NUL. The program's result from any
// position up to the first NUL then does not depend on whether the
// matcher's end is that NUL or the end of the bytes after it.
bool TRegExprPrefilter::NulSafeNode(const uint8_t* code, size_t node, const uint8_t invert[256]) {
  uint8_t op = OpOf(code, node);
  switch (op) {
    case opInputEnd:
    case opLineEnd:
    case opAnyByte:
    case opAnyInLine:
    case opNonDigit:
      return false;
    case opTinySet: {
      const uint8_t* bytes = ClassBytes(code, node);
      return bytes[0] != 0 && bytes[1] != 0 && bytes[2] != 0;
    }
    case opTinySetNot: {
      const uint8_t* bytes = ClassBytes(code, node);
      return bytes[0] == 0 || bytes[1] == 0 || bytes[2] == 0;
    }
    case opByteSet:
      return !BitmapHas(ClassBytes(code, node), 0);
    case opLiteral:
      // An empty literal (\x00) matches at a NUL, and its repeats count
      // NUL bytes.
      return LiteralLength(code, node) > 0;
    case opLiteralNoCase:
      // Its comparison checks the bytes left; only an inverted case of
      // NUL could tell the difference.
      if (LiteralLength(code, node) == 0) return false;
      for (const uint8_t* b = LiteralBytes(code, node); *b != 0; ++b)
        if (invert[*b] == 0) return false;
      return true;
    default:
      // A repeated back reference counts empty copies up to the end.
      if (IsSimpleRepeat(op)) {
        size_t operand = SimpleRepeatOf(code, node).Operand;
        return !IsBackRefOp(OpOf(code, operand)) && NulSafeNode(code, operand, invert);
      }
      return true;
  }
}

void TRegExprPrefilter::FindLiterals(const std::vector<uint8_t>& program) {
  std::vector<TLiteralCandidate> candidates;
  TWidth width;
  TWidthWalker(program).Walk(1, 0, 0, width, &candidates);
  // The scan's literal: case-sensitive at a bounded offset; the longest,
  // then the one with the narrowest window.
  const TLiteralCandidate* best = nullptr;
  for (const TLiteralCandidate& c : candidates) {
    if (c.NoCase || c.MaxOffset >= Unbounded) continue;
    if (!best || c.Length > best->Length ||
        (c.Length == best->Length && c.MaxOffset - c.MinOffset < best->MaxOffset - best->MinOffset))
      best = &c;
  }
  const TLiteralCandidate* scanned = best;
  if (scanned) {
    FLiteral.assign(reinterpret_cast<const char*>(program.data() + best->Bytes), best->Length);
    FMinOffset = int32_t(best->MinOffset);
    FMaxOffset = int32_t(best->MaxOffset);
    FFinder.Set(FLiteral);
  }
  // Another literal every match holds, at any distance: the longest,
  // case-sensitive before case-insensitive.
  best = nullptr;
  for (const TLiteralCandidate& c : candidates) {
    if (&c == scanned) continue;
    if (!best || c.Length > best->Length || (c.Length == best->Length && best->NoCase && !c.NoCase))
      best = &c;
  }
  if (!best) return;
  FRequired.assign(reinterpret_cast<const char*>(program.data() + best->Bytes), best->Length);
  FRequiredNoCase = best->NoCase;
  FRequiredMinOffset = int32_t(std::min<int64_t>(best->MinOffset, Unbounded - 1));
  if (!FRequiredNoCase) FRequiredFinder.Set(FRequired);
}

void TRegExprPrefilter::ComputeBranchSets(const std::vector<uint8_t>& program,
                                          const std::vector<size_t>& alternatives,
                                          const uint8_t invert[256]) {
  const uint8_t* code = program.data();
  FNodeSlot.assign(program.size(), -1);
  FBranchSets.resize(alternatives.size());
  TStartWalker walker(program);
  // Later alternatives of a chain lie further on in the block, so walking
  // backwards has each Rest ready before the alternative in front of it.
  for (size_t i = alternatives.size(); i-- > 0;) {
    size_t node = alternatives[i];
    TBranchStartSets& sets = FBranchSets[i];
    sets.Own = BranchStartSet(walker, code, BranchOf(node), invert);
    sets.Rest = sets.Own;
    size_t next = NextNode(code, node);
    if (IsChoice(code, node)) {
      if (next > node && FNodeSlot[next] >= 0) {
        sets.Rest.Merge(FBranchSets[size_t(FNodeSlot[next])].Rest);
      } else {
        sets.Rest.AddAll();
      }
    }
    FNodeSlot[node] = int32_t(i);
  }
}

namespace {

// Nodes that look before the match start, at the input's ends or at
// captures: a piece of the input does not decide them.
bool NeedsWholeInput(const uint8_t* code, size_t node) {
  uint8_t op = OpOf(code, node);
  if (IsSimpleRepeat(op)) op = OpOf(code, SimpleRepeatOf(code, node).Operand);
  switch (op) {
    case opInputStart:
    case opInputEnd:
    case opLineStart:
    case opLineEnd:
    case opWordBoundary:
    case opNotWordBoundary:
    case opBackRef:
    case opBackRefNoCase:
      return true;
    default:
      return false;
  }
}

// The last node of the top-level chain before opSucceed, taking choices
// and counted loops whole; 0 when the top level is a choice.
size_t LastTopNode(const uint8_t* code) {
  if (IsChoice(code, 1)) return 0;
  size_t last = 0;
  bool complete = WalkChain(code, BranchOf(1), 0, [&](size_t node, size_t& next) {
    uint8_t op = OpOf(code, node);
    if (op == opSucceed) return TVisit::Stop;
    if (op == opAlternative) next = IsChoice(code, node) ? ChoiceMeet(code, node) : BranchOf(node);
    if (op == opLoopEntry) {
      size_t loop = LoopOfEntry(code, node);
      if (loop == 0) return TVisit::Abort;
      next = NextNode(code, loop);
    }
    last = node;
    return TVisit::Follow;
  });
  return complete ? last : 0;
}

}  // namespace

void TRegExprPrefilter::FindStreamHorizon(const std::vector<uint8_t>& program, int countedLoops) {
  const uint8_t* code = program.data();
  // Skipping positions a piece has decided must not skip the error of a
  // loop stack that overflows there.
  if (countedLoops > LoopStackSize) return;
  bool whole = false;
  ForEachNode(code, program.size(),
              [&](size_t node) { whole = whole || NeedsWholeInput(code, node); });
  if (whole) return;
  // An attempt reads the bytes of its match and at most two after them
  // (the byte that ends a repeat, the pair tail after a line separator).
  std::vector<TLiteralCandidate> unused;
  TWidth width;
  if (TWidthWalker(program).Walk(1, 0, 0, width, &unused) && width.Max < Unbounded) {
    FStreamHorizon = width.Max + 2;
    return;
  }
  const size_t last = LastTopNode(code);
  if (last == 0 || !IsSimpleRepeat(OpOf(code, last)) || !IsGreedyOp(OpOf(code, last))) return;
  const TSimpleRepeat run = SimpleRepeatOf(code, last);
  if (run.Max < MaxBracesCount) return;
  TWidth prefix;
  if (!TWidthWalker(program).Walk(BranchOf(1), last, 0, prefix, nullptr) || prefix.Max >= Unbounded)
    return;
  FStreamHorizon = prefix.Max + run.Min + 2;
}
