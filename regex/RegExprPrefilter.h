// Analyses beyond the start analysis that let the search and the matcher
// skip hopeless work. They only ever rule out attempts that would fail
// without any effect, so matches, registers and errors stay the same.
//
// - A literal that every match contains, at a bounded distance from the
//   match start: the search finds it with a vector scan and tries only
//   the few positions before it.
// - Another literal every match contains, at any distance: once the rest
//   of the input lacks it, the search stops.
// - Whether the program acts on a NUL byte as it acts at the input's end,
//   so that the search may find the end lazily.
// - For each alternative of a choice, a superset of the bytes its branch
//   can begin with: the matcher skips branches (and leaves no backtrack
//   entry) that cannot match at the current byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "regex/RegExprAnalysis.h"
#include "regex/RegExprProgram.h"
#include "regex/RegExprScan.h"

struct TBranchStartSets {
  regexprogram::TByteSet Own;   // bytes this alternative's branch may begin with
  regexprogram::TByteSet Rest;  // the same for this alternative and every later one
};

class TRegExprPrefilter {
 public:
  void Clear();
  // Analyses a program built by the compiler.
  void Analyse(const std::vector<uint8_t>& program, const TAnalysisContext& context);

  // The program holds counted loops (opLoopEntry).
  bool HasCountedLoops() const { return FHasCountedLoops; }

  bool HasLiteral() const { return !FLiteral.empty(); }
  const std::string& Literal() const { return FLiteral; }
  // Every match holds Literal at match start + k, MinOffset <= k <= MaxOffset.
  int32_t LiteralMinOffset() const { return FMinOffset; }
  int32_t LiteralMaxOffset() const { return FMaxOffset; }
  const TLiteralFinder& LiteralFinder() const { return FFinder; }

  // Every match holds Required at match start + k, k >= RequiredMinOffset
  // (case-insensitively when RequiredNoCase); another literal than Literal.
  bool HasRequired() const { return !FRequired.empty(); }
  const std::string& Required() const { return FRequired; }
  bool RequiredNoCase() const { return FRequiredNoCase; }
  int32_t RequiredMinOffset() const { return FRequiredMinOffset; }
  // For a case-sensitive Required.
  const TLiteralFinder& RequiredFinder() const { return FRequiredFinder; }

  // The program's result from any position up to the input's first NUL
  // is the same whether the matcher's end is that NUL or lies further on.
  bool NulSafe() const { return FNulSafe; }

  // Start sets of the alternative at node, or nullptr when it has none
  // (a single alternative, or a node that is no alternative).
  const TBranchStartSets* BranchSets(size_t node) const {
    if (node >= FNodeSlot.size()) return nullptr;
    int32_t index = FNodeSlot[node];
    return index < 0 ? nullptr : &FBranchSets[size_t(index)];
  }

  // Scanning an input that arrives in pieces: 0 when a match may depend on
  // the bytes before its start or on where the whole input ends (anchors,
  // word boundaries, back references, unbounded matches of other shapes).
  // Otherwise H: an attempt at position q in an input cut short at end
  // fares as in the whole input when q + H < end, except a match that
  // reaches end, which might still grow (a match either has at most
  // H - 2 bytes, or ends in a greedy repeat of one byte with no upper
  // bound whose run only a byte outside it ends).
  int64_t StreamHorizon() const { return FStreamHorizon; }

  // Each opLoopBack node has a slot 0..LoopBackCount()-1 for the matcher.
  size_t LoopBackCount() const { return FLoopBackCount; }
  int32_t LoopBackSlot(size_t node) const { return FNodeSlot[node]; }

 private:
  void FindLiterals(const std::vector<uint8_t>& program);
  void FindStreamHorizon(const std::vector<uint8_t>& program, int countedLoops);
  static bool NulSafeNode(const uint8_t* code, size_t node, const uint8_t invert[256]);
  void ComputeBranchSets(const std::vector<uint8_t>& program,
                         const std::vector<size_t>& alternatives, const uint8_t invert[256]);

  std::string FLiteral;
  int32_t FMinOffset = 0;
  int32_t FMaxOffset = 0;
  TLiteralFinder FFinder;
  std::string FRequired;
  bool FRequiredNoCase = false;
  int32_t FRequiredMinOffset = 0;
  TLiteralFinder FRequiredFinder;
  bool FNulSafe = false;
  bool FHasCountedLoops = false;
  int64_t FStreamHorizon = 0;
  size_t FLoopBackCount = 0;
  // Per program byte: the slot of the alternative or loop-back node there.
  std::vector<int32_t> FNodeSlot;
  std::vector<TBranchStartSets> FBranchSets;
};
