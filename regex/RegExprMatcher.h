// The backtracking matcher: runs a program at one position of the input.
//
// Choice points and the undo records of groups, loops and repeats live on
// a heap stack, not on the native one: the state a match needs grows with
// the input (one choice per pass of (a|b)*), and a native recursion would
// overflow long before memory runs out. The order in which choices are
// tried, and what each failed attempt puts back, are those of a recursive
// matcher that calls itself once per choice.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "regex/RegExprBacktrackStack.h"
#include "regex/RegExprProgram.h"

class TRegExpr;

class TRegExprMatcher {
 public:
  explicit TRegExprMatcher(TRegExpr& owner) : FOwner(owner) {}

  // Sets up a search over the owner's program and input.
  void Prepare();
  // MatchPrim from the first node at p: true with the end of the match in
  // end, or false with every group register as it was.
  bool MatchAt(const uint8_t* p, const uint8_t*& end);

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

  // Where an alternative loop last went back to its start, in this attempt.
  struct TLoopBackMark {
    const uint8_t* Pos = nullptr;
    uint64_t Attempt = 0;
  };

  bool Run(size_t node);
  bool Backtrack(size_t& node);
  bool EnterAlternatives(size_t alternative, size_t& node);
  bool EnterRepeat(size_t node, size_t& resume);
  bool ResumeRepeat(size_t repeat, size_t& node);
  bool NextRepeatCount(size_t node, const uint8_t* s, int64_t width, int64_t& n, int64_t min,
                       int64_t count, bool greedy) const;
  void PushRepeat(size_t node, const uint8_t* s, int64_t width, int64_t n, int64_t count);
  int64_t RegRepeat(size_t operand, int64_t max);
  bool MatchBackRef(size_t node, bool noCase, const uint8_t*& p) const;
  bool LineStartAt(const uint8_t* p) const;
  bool LineEndAt(const uint8_t* p) const;
  bool IsWordBoundary(const uint8_t* p) const;

  void Push(uint64_t word);
  uint64_t Pop();
  void PushFrame(TFrame frame, uint64_t data) { Push(data << 8 | frame); }
  void PushLoopUndo(TFrame frame, uint64_t value, uint64_t data);
  void SetGroupRegister(const uint8_t** registers, int n, TFrame frame);
  bool PassLoopBack(size_t node);
  uint64_t OffsetOf(const uint8_t* p) const { return p ? uint64_t(p - FStart) + 1 : 0; }
  const uint8_t* AtOffset(uint64_t offset) const {
    return offset ? FStart + (offset - 1) : nullptr;
  }

  TRegExpr& FOwner;
  const uint8_t* FCode = nullptr;
  const uint8_t* FPos = nullptr;
  const uint8_t* FEnd = nullptr;
  const uint8_t* FStart = nullptr;
  int32_t FLoopCounters[regexprogram::LoopStackSize] = {};
  int32_t FLoopLevel = 0;
  bool FHasLoops = false;
  TBacktrackStack FStack;
  std::vector<TLoopBackMark> FLoopBackMarks;
  uint64_t FAttempt = 0;
  size_t FChoices = 0;  // choice frames on the stack
};
