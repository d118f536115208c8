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
#include <utility>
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
  if (IsLoopOp(op)) {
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

// A step of the matcher from one node to another.
enum class TEdge {
  Next,    // the next link (from an opLoopEntry: into its loop)
  Branch,  // from an opAlternative into its branch
  Body,    // from an opLoop(Lazy) back into the loop's body
  Exit,    // from an opLoop(Lazy) out of the loop
};

// Every node the matcher can go on with from node, consumed bytes or not:
// an alternative's branch and the next alternative (or the node after
// it), a counted loop's body and its exit, every other node's next node.
// A simple repeat's operand is part of the repeat, not a step of its own.
template <class Push>
void ForEachStep(const uint8_t* program, size_t node, Push&& push) {
  uint8_t op = OpOf(program, node);
  if (op == opSucceed) return;
  if (op == opAlternative) {
    push(BranchOf(node), TEdge::Branch);
  } else if (IsLoopOp(op)) {
    push(CountedLoopOf(program, node).Body, TEdge::Body);
    push(NextNode(program, node), TEdge::Exit);
    return;
  }
  push(NextNode(program, node), TEdge::Next);
}

// Walks every node the matcher can reach from first, carrying a state
// along the steps. step(node, state, edge, target, targetState) gives the
// state at the node a step reaches, or false to end the walk. visit(node,
// state) is called at every arrival, the first one and later ones alike,
// and decides whether the walk goes on from there (it alone knows whether
// a node was seen, and with which state). A node outside the program ends
// the walk. Returns false when the walk was ended.
template <class State, class Visit, class Step>
bool WalkSteps(const uint8_t* program, size_t size, size_t first, State state, Visit&& visit,
               Step&& step) {
  std::vector<std::pair<size_t, State>> pending{{first, state}};
  while (!pending.empty()) {
    auto [node, at] = pending.back();
    pending.pop_back();
    if (node == 0) continue;
    if (node >= size) return false;
    TVisit decision = visit(node, at);
    if (decision == TVisit::Abort) return false;
    if (decision == TVisit::Stop) continue;
    bool ok = true;
    ForEachStep(program, node, [&](size_t target, TEdge edge) {
      State into = at;
      if (ok && !step(node, at, edge, target, into)) ok = false;
      if (ok) pending.emplace_back(target, into);
    });
    if (!ok) return false;
  }
  return true;
}

// The node where the alternatives of the choice at node meet, 0 if none.
inline size_t ChoiceMeet(const uint8_t* program, size_t node) {
  size_t last = node;
  while (IsChoice(program, last))
    last = NextNode(program, last);
  return NextNode(program, last);
}

// The opLoop(Lazy) node of the counted loop entered at entry, 0 if none.
inline size_t LoopOfEntry(const uint8_t* program, size_t entry) {
  size_t loop = NextNode(program, entry);
  return loop != 0 && IsLoopOp(OpOf(program, loop)) ? loop : 0;
}

// Goes along a chain of nodes from node up to stop (exclusive). visit(node,
// next) sees each node; next is the node's next node, which visit may move
// on (past a construct it took whole). Follow goes on at next, Stop ends
// the chain as complete, Abort as unknown; so does a chain that breaks off
// (a node 0) before stop. Returns true when complete.
template <class Visit>
bool WalkChain(const uint8_t* program, size_t node, size_t stop, Visit&& visit) {
  while (node != stop) {
    if (node == 0) return false;
    size_t next = NextNode(program, node);
    TVisit decision = visit(node, next);
    if (decision != TVisit::Follow) return decision == TVisit::Stop;
    node = next;
  }
  return true;
}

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
