// The memo's layout: which nodes a program has, in which counted loops.
#include "regex/RegExprMemo.h"

#include <bit>
#include <utility>

#include "regex/RegExprProgram.h"
#include "regex/RegExprProgramWalk.h"

using namespace regexprogram;

void TRegExprMemo::ForgetProgram() {
  FAnalysed = false;
  FApplicable = false;
  FNodeIndex = std::vector<int32_t>();
  FNodes = std::vector<TNode>();
  FLoops.clear();
  FContexts.clear();
  FBits = std::vector<uint64_t>();
}

bool TRegExprMemo::Applicable(const uint8_t* code, size_t size) {
  if (!FAnalysed) {
    FAnalysed = true;
    FApplicable = Walk(code, size);
  }
  return FApplicable;
}

int32_t TRegExprMemo::ContextId(const std::vector<int32_t>& loops) {
  for (size_t i = 0; i < FContexts.size(); ++i)
    if (FContexts[i] == loops) return int32_t(i);
  FContexts.push_back(loops);
  return int32_t(FContexts.size() - 1);
}

namespace {

// Back references read registers; an empty literal lets a loop pass
// consume nothing. Either makes a state depend on more than the key.
bool BreaksMemo(const uint8_t* code, size_t node) {
  uint8_t op = OpOf(code, node);
  return IsBackRefOp(op) || (IsLiteralOp(op) && LiteralLength(code, node) == 0);
}

}  // namespace

// Visits every node the matcher can enter, with the counted loops around
// it. The loops around a node must be the same on every way to it, which
// holds for every program the compiler builds; anything else (or a loop
// nesting the matcher refuses) leaves the program without a memo.
bool TRegExprMemo::Walk(const uint8_t* code, size_t size) {
  FNodeIndex.assign(size, -1);
  FNodes.clear();
  FLoops.clear();
  FContexts.clear();
  ContextId({});
  std::vector<int32_t> loopIndex(size, -1);  // per opLoop(Lazy) node
  auto visit = [&](size_t node, int32_t context) {
    if (FNodeIndex[node] >= 0)
      return FNodes[size_t(FNodeIndex[node])].Context == context ? TVisit::Stop : TVisit::Abort;
    FNodeIndex[node] = int32_t(FNodes.size());
    FNodes.push_back({context, 0});
    if (BreaksMemo(code, node)) return TVisit::Abort;
    if (IsSimpleRepeat(OpOf(code, node)) && BreaksMemo(code, SimpleRepeatOf(code, node).Operand))
      return TVisit::Abort;
    return TVisit::Follow;
  };
  // Entering a counted loop adds it to the context, leaving it takes it
  // off again.
  auto step = [&](size_t node, int32_t context, TEdge edge, size_t, int32_t& into) {
    uint8_t op = OpOf(code, node);
    if (op == opLoopEntry) {
      size_t loop = NextNode(code, node);
      if (loop == 0 || loop >= size || !IsLoopOp(OpOf(code, loop))) return false;
      if (loopIndex[loop] < 0) {
        TCountedLoop shape = CountedLoopOf(code, loop);
        if (shape.Min < 0 || shape.Max < shape.Min) return false;
        loopIndex[loop] = int32_t(FLoops.size());
        FLoops.push_back({shape.Min, shape.Max});
      }
      std::vector<int32_t> inner = FContexts[size_t(context)];
      if (inner.size() == size_t(LoopStackSize)) return false;
      inner.push_back(loopIndex[loop]);
      into = ContextId(inner);
      return true;
    }
    if (!IsLoopOp(op)) return true;
    std::vector<int32_t> loops = FContexts[size_t(context)];
    if (loops.empty() || loops.back() != loopIndex[node]) return false;
    if (edge == TEdge::Exit) {
      loops.pop_back();
      into = ContextId(loops);
    }
    return true;
  };
  return WalkSteps(code, size, 1, int32_t(0), visit, step);
}

uint64_t TRegExprMemo::BitsFor(const uint8_t* base, const uint8_t* end) {
  const uint64_t positions = uint64_t(end - base) + 1;
  const uint64_t rowBits = (positions + 63) / 64 * 64;
  if (rowBits > MaxBits) return 0;
  const uint64_t maxRows = MaxBits / rowBits;
  for (TLoop& loop : FLoops) {
    // A loop with a maximum above 1 has a body that consumes a byte per
    // pass (the compiler refuses braces, * and + over one that may not),
    // so a loop entered at or after base makes fewer than positions
    // passes: a maximum that high is never reached and the count only
    // matters up to the minimum.
    loop.Folded = loop.Max > 1 && uint64_t(loop.Max) >= positions;
    loop.Values = int64_t(loop.Folded ? loop.Min : loop.Max) + 1;
  }
  std::vector<uint64_t> states(FContexts.size(), 1);
  for (size_t c = 0; c < FContexts.size(); ++c) {
    for (int32_t loop : FContexts[c]) {
      states[c] *= uint64_t(FLoops[size_t(loop)].Values);
      if (states[c] > maxRows) return 0;
    }
  }
  uint64_t rows = 0;
  for (const TNode& node : FNodes) {
    rows += states[size_t(node.Context)];
    if (rows > maxRows) return 0;
  }
  return rows * rowBits;
}

void TRegExprMemo::Start(const uint8_t* base, const uint8_t* end) {
  FBase = base;
  FRowWords = (size_t(end - base) + 1 + 63) / 64;
  std::vector<uint64_t> states(FContexts.size(), 1);
  for (size_t c = 0; c < FContexts.size(); ++c)
    for (int32_t loop : FContexts[c])
      states[c] *= uint64_t(FLoops[size_t(loop)].Values);
  uint64_t rows = 0;
  for (TNode& node : FNodes) {
    node.FirstRow = rows;
    node.RunStart = node.RunEnd = nullptr;
    rows += states[size_t(node.Context)];
  }
  FBits.assign(size_t(rows) * FRowWords, 0);
  for (TNode& node : FNodes)
    node.Bits = FBits.data() + node.FirstRow * FRowWords;
}

uint64_t* TRegExprMemo::Row(size_t node, const int32_t* counters) {
  int32_t index = node < FNodeIndex.size() ? FNodeIndex[node] : -1;
  if (index < 0) return nullptr;
  const TNode& entry = FNodes[size_t(index)];
  if (entry.Context == 0) return entry.Bits;
  uint64_t row = entry.FirstRow;
  uint64_t stride = 1;
  const std::vector<int32_t>& loops = FContexts[size_t(entry.Context)];
  for (size_t level = loops.size(); level-- > 0;) {
    const TLoop& loop = FLoops[size_t(loops[level])];
    int64_t count = counters[level];
    if (loop.Folded && count > loop.Min) count = loop.Min;
    if (count < 0 || count >= loop.Values) return nullptr;
    row += uint64_t(count) * stride;
    stride *= uint64_t(loop.Values);
  }
  return FBits.data() + row * FRowWords;
}

int64_t TRegExprMemo::Unmarked(const uint64_t* row, int64_t bit, int64_t limit, bool down) {
  if (down) {
    while (bit >= limit) {
      int shift = int(bit & 63);
      uint64_t free = ~row[bit >> 6] & (shift == 63 ? ~uint64_t(0) : (uint64_t(2) << shift) - 1);
      if (free) {
        int64_t found = (bit & ~int64_t(63)) + 63 - std::countl_zero(free);
        return found >= limit ? found : -1;
      }
      bit = (bit & ~int64_t(63)) - 1;
    }
    return -1;
  }
  while (bit <= limit) {
    uint64_t free = ~row[bit >> 6] & (~uint64_t(0) << (bit & 63));
    if (free) {
      int64_t found = (bit & ~int64_t(63)) + std::countr_zero(free);
      return found <= limit ? found : -1;
    }
    bit = (bit | 63) + 1;
  }
  return -1;
}

bool TRegExprMemo::Run(size_t repeat, const uint8_t*& start, const uint8_t*& end) const {
  int32_t index = repeat < FNodeIndex.size() ? FNodeIndex[repeat] : -1;
  if (index < 0 || !FNodes[size_t(index)].RunStart) return false;
  start = FNodes[size_t(index)].RunStart;
  end = FNodes[size_t(index)].RunEnd;
  return true;
}

void TRegExprMemo::SetRun(size_t repeat, const uint8_t* start, const uint8_t* end) {
  int32_t index = repeat < FNodeIndex.size() ? FNodeIndex[repeat] : -1;
  if (index < 0) return;
  FNodes[size_t(index)].RunStart = start;
  FNodes[size_t(index)].RunEnd = end;
}
