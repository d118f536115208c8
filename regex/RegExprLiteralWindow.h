// The occurrences of the search's literal ahead of a chain of searches.
//
// A link scan asks for the next occurrence once per match. Asking the
// finder each time would end each of its vector scans with a branch the
// processor cannot predict (where the next link lies) and begin the next
// with partial blocks. The window instead takes the candidates of a few
// kilobytes at once (TLiteralFinder::Collect, where the processor has the
// widest scan) and hands them out in turn.
#pragma once

#include <cstddef>
#include <cstdint>

#include "regex/RegExprScan.h"

class TLiteralWindow {
 public:
  void Clear() { *this = TLiteralWindow(); }

  // finder.Find(from, limit, stopAtNul), from the window where it holds
  // the answer (or from Find itself, for a finder that does not batch).
  // Calls may come in any order; the input's bytes must not change while
  // the window is kept.
  TLiteralFinder::TResult Find(const TLiteralFinder& finder, const uint8_t* from,
                               const uint8_t* limit, bool stopAtNul);

 private:
  void Fill(const uint8_t* from);

  // What the window was taken for.
  const TLiteralFinder* FFinder = nullptr;
  const uint8_t* FLimit = nullptr;
  bool FStopAtNul = false;
  // The candidates from FFrom up to FBatch.End, from FNext on in the list.
  const uint8_t* FFrom = nullptr;
  TLiteralFinder::TBatch FBatch{nullptr, nullptr, 0};
  size_t FNext = 0;
  uintptr_t FCandidates[TLiteralFinder::BatchCapacity];
};
