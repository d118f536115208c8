// The walk over a program's graph from a node to the nodes where a match
// can take its first byte.
//
// The start analysis, the start sets of alternatives and the search's
// required bytes all ask the same question, "what can come first from
// here", so they share this one traversal and differ only in what they do
// at each node. The walk follows every way through nodes that match empty
// (group marks, anchors, no-ops, choices, repeats and counted loops that
// may be skipped); the visitor decides at each node whether to go on
// through it. Each node is visited once per walk, so the work is bounded
// by the program's size whatever its loops, and the native stack does not
// grow with the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "regex/RegExprProgram.h"

namespace regexprogram {

enum class TVisit {
  Follow,  // go on with the node's empty-width successors
  Stop,    // the node is handled; do not go past it
  Abort,   // end the whole walk
};

// Nodes a walk goes on with from node, without consuming a byte:
// - opAlternative: the branch of each alternative of its choice (or the
//   one branch of a lone alternative);
// - a simple repeat: its operand, and its next node when the minimum is 0;
// - opLoop(Lazy): the body, and the next node when the minimum is 0 (the
//   body must run that often before the loop can be left);
// - every other node: its next node.
template <class Push>
void ForEachSuccessor(const uint8_t* program, size_t node, Push&& push) {
  uint8_t op = OpOf(program, node);
  if (op == opAlternative) {
    if (!IsChoice(program, node)) {
      push(BranchOf(node));
      return;
    }
    for (size_t alt = node; alt != 0 && OpOf(program, alt) == opAlternative;
         alt = NextNode(program, alt))
      push(BranchOf(alt));
    return;
  }
  if (IsSimpleRepeat(op)) {
    TSimpleRepeat shape = SimpleRepeatOf(program, node);
    push(shape.Operand);
    if (shape.Min == 0) push(NextNode(program, node));
    return;
  }
  if (op == opLoop || op == opLoopLazy) {
    TCountedLoop shape = CountedLoopOf(program, node);
    push(shape.Body);
    if (shape.Min == 0) push(NextNode(program, node));
    return;
  }
  push(NextNode(program, node));
}

class TStartWalker {
 public:
  explicit TStartWalker(const std::vector<uint8_t>& program)
      : FProgram(program.data()), FMark(program.size(), 0) {}

  // Visits every node reachable from first as described above. Returns
  // false when the visitor aborted the walk.
  template <class Visit>
  bool Walk(size_t first, Visit&& visit) {
    // A fresh mark per walk: resetting costs nothing, so many small walks
    // over one large program stay cheap.
    ++FEpoch;
    FPending.clear();
    FPending.push_back(first);
    while (!FPending.empty()) {
      size_t node = FPending.back();
      FPending.pop_back();
      if (node == 0 || node >= FMark.size() || FMark[node] == FEpoch) continue;
      FMark[node] = FEpoch;
      TVisit step = visit(node);
      if (step == TVisit::Abort) return false;
      if (step == TVisit::Stop) continue;
      ForEachSuccessor(FProgram, node, [this](size_t next) { FPending.push_back(next); });
    }
    return true;
  }

 private:
  const uint8_t* FProgram;
  std::vector<uint32_t> FMark;
  uint32_t FEpoch = 0;
  std::vector<size_t> FPending;
};

// The start-set rule of one node: adds to set the bytes at which a match
// can go on from node (NUL standing for the input end) and says whether
// the walk goes past the node. invert maps a byte to its other case.
// - consuming nodes add their first bytes and stop; any byte, back
//   references (whose capture is unknown here), line ends (whose
//   separators may change between searches) and opSucceed add all;
// - nodes that match empty are followed;
// - an opcode outside the table aborts the walk.
TVisit StartBytesStep(const uint8_t* program, size_t node, const uint8_t invert[256],
                      TByteSet& set);

}  // namespace regexprogram
