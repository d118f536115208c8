// A plain backtracking matcher for tests: the search and MatchPrim as the
// engine's documentation states them, run on a compiled program, with no
// prefilter, no start analysis and no fast path. It tries every position
// and recurses at every choice, so it is slow and only meant for short
// inputs; the randomized comparison checks the engine against it.
//
// It follows the engine where the engine deliberately departs from the
// plain recursion: a pass of a loop that consumed nothing is not repeated
// (the second empty pass in a row fails), a lazy counted loop gives up its
// level while it tries the continuation, and a cleared line pair does not
// act.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string_view>
#include <vector>

#include "regex/RegExpr.h"

class TReferenceMatcher {
 public:
  // Reads the program and the settings of regex (which holds a program).
  explicit TReferenceMatcher(const TRegExpr& regex);

  // Like SearchFrom: the leftmost match from the 1-based offset in input,
  // which ends at its first NUL. Raises TTooLong after too many steps.
  bool SearchFrom(std::string_view input, int64_t offset);

  struct TTooLong {};
  // 0-based positions of register n, -1 when unset.
  int64_t Start(int n) const { return FStartP[n] ? FStartP[n] - FInput : -1; }
  int64_t End(int n) const { return FEndP[n] ? FEndP[n] - FInput : -1; }

 private:
  bool MatchPrim(size_t node);
  bool Alternatives(size_t node);
  bool Group(size_t node, const uint8_t** registers, int n);
  bool LoopEntry(size_t node);
  bool Loop(size_t node);
  bool Pass(size_t body, int32_t counter);
  bool SimpleRepeat(size_t node);
  int64_t RegRepeat(size_t operand, int64_t max);
  bool BackRef(size_t node, const uint8_t*& p) const;
  bool LineStart() const;
  bool LineEnd() const;
  bool WordBoundary() const;
  bool Separator(uint8_t c) const { return FSeparators[c]; }
  void Step();

  std::vector<uint8_t> FProgram;
  const uint8_t* FCode;
  bool FSeparators[256] = {};
  bool FWord[256] = {};
  uint8_t FInvert[256] = {};
  bool FPairSet = false;
  uint8_t FPairHead = 0;
  uint8_t FPairTail = 0;

  std::vector<uint8_t> FBytes;  // the input up to its first NUL, then a NUL
  const uint8_t* FInput = nullptr;
  const uint8_t* FEnd = nullptr;
  const uint8_t* FPos = nullptr;
  const uint8_t* FStartP[regexprogram::NumSubExps] = {};
  const uint8_t* FEndP[regexprogram::NumSubExps] = {};
  int32_t FCounters[regexprogram::LoopStackSize] = {};
  const uint8_t* FPassStart[regexprogram::LoopStackSize] = {};
  int32_t FLevel = 0;
  std::map<size_t, const uint8_t*> FLoopBackMarks;
  int64_t FSteps = 0;
};
