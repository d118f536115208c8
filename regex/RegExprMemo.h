// Memoized backtracking: the states a search has already entered.
//
// A state is a node, the pass counters of the counted loops around it and
// an input position. In a program without back references and without
// empty literals (\x00), whether the program can still match from a state
// depends on nothing else: registers are read only by back references,
// and every loop pass consumes a byte, so the empty-pass guards never act
// and the loop level is fixed by the node. A match ends the search, so a
// state entered a second time can only fail again, whatever path led to
// it, and the matcher skips it. The bitmap is shared by all start
// positions of one search, which bounds the whole search by the number of
// states times the number of positions (the idea of RE2's BitState).
//
// Counters enter the key only as far as they can change what the loop
// does: below the minimum every value counts; at or above it only the
// distance to the maximum does, and a maximum that no count of passes
// through the rest of the input can reach folds all those values into one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class TRegExprMemo {
 public:
  // The bitmap may take this many bits (4 MiB); larger searches go
  // without the memo and rely on the step budget alone.
  static constexpr uint64_t MaxBits = uint64_t(32) << 20;

  // Forgets the program's layout: a new program comes next.
  void ForgetProgram();
  // Walks the program once (on first use); false when the memo cannot
  // apply to it.
  bool Applicable(const uint8_t* code, size_t size);
  // Bits a search over positions base..end (end included) needs, or 0 when
  // that is more than MaxBits.
  uint64_t BitsFor(const uint8_t* base, const uint8_t* end);
  // Starts an empty memo for positions base..end; BitsFor said it fits.
  void Start(const uint8_t* base, const uint8_t* end);

  // The bits of node's states at the loop counters, one per position, or
  // nullptr for a node the layout does not know.
  uint64_t* Row(size_t node, const int32_t* counters);
  size_t BitOf(const uint8_t* p) const { return size_t(p - FBase); }

  // Marks p in row; true when it was not marked yet.
  static bool Enter(uint64_t* row, size_t bit) {
    uint64_t mask = uint64_t(1) << (bit & 63);
    uint64_t& word = row[bit >> 6];
    if (word & mask) return false;
    word |= mask;
    return true;
  }
  static void Mark(uint64_t* row, size_t bit) { row[bit >> 6] |= uint64_t(1) << (bit & 63); }
  // The highest (down) or lowest unmarked bit from bit on towards limit
  // (both included), or -1 when all are marked.
  static int64_t Unmarked(const uint64_t* row, int64_t bit, int64_t limit, bool down);

  // The last run of operand bytes counted for a repeat: every byte from
  // start up to end belongs, the byte at end does not (or is the end).
  // False when none is known.
  bool Run(size_t repeat, const uint8_t*& start, const uint8_t*& end) const;
  void SetRun(size_t repeat, const uint8_t* start, const uint8_t* end);

 private:
  struct TLoop {
    int32_t Min;
    int32_t Max;
    // Per search: values of the key's digit, and whether counts from Min
    // up fold into one.
    int64_t Values = 1;
    bool Folded = false;
  };
  struct TNode {
    int32_t Context;                    // index into FContexts; 0 = in no counted loop
    uint64_t FirstRow;                  // per search
    uint64_t* Bits = nullptr;           // per search: the row of a node in no loop
    const uint8_t* RunStart = nullptr;  // the last run of a repeat's operand
    const uint8_t* RunEnd = nullptr;
  };

  bool Walk(const uint8_t* code, size_t size);
  int32_t ContextId(const std::vector<int32_t>& loops);

  bool FAnalysed = false;
  bool FApplicable = false;
  std::vector<int32_t> FNodeIndex;  // per program byte: index into FNodes, -1 = none
  std::vector<TNode> FNodes;
  std::vector<TLoop> FLoops;
  std::vector<std::vector<int32_t>> FContexts;  // loop indexes, outermost first

  const uint8_t* FBase = nullptr;
  size_t FRowWords = 0;
  std::vector<uint64_t> FBits;
};
