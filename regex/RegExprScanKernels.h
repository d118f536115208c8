// The scans behind TLiteralFinder::Find, one per vector level, and the
// candidate check they share. Each has Find's contract.
#pragma once

#include <cstdint>

#include "regex/RegExprScan.h"

namespace literalscan {

using TResult = TLiteralFinder::TResult;

// Every position, one by one (the end of a vector scan).
TResult ByteByByte(const TLiteralFinder& f, const uint8_t* from, const uint8_t* limit,
                   bool stopAtNul);
// memchr on the first probe.
TResult Portable(const TLiteralFinder& f, const uint8_t* from, const uint8_t* limit,
                 bool stopAtNul);

#if defined(__x86_64__) || defined(__i386__)
TResult Sse2(const TLiteralFinder& f, const uint8_t* from, const uint8_t* limit, bool stopAtNul);
TResult Avx2(const TLiteralFinder& f, const uint8_t* from, const uint8_t* limit, bool stopAtNul);
TResult Avx512(const TLiteralFinder& f, const uint8_t* from, const uint8_t* limit, bool stopAtNul);
TLiteralFinder::TBatch CollectAvx512(const TLiteralFinder& f, const uint8_t* from,
                                     const uint8_t* limit, bool stopAtNul, uintptr_t* out);
#endif

// The candidates of a block: bit i of mask is position first + i, in
// order (first is an address: the block may begin before the input, its
// bits there are clear). The first where the literal occurs before nul
// (the first NUL, or nullptr) wins; with none, a NUL ends the search.
// False: neither.
inline bool CheckCandidates(const TLiteralFinder& f, uintptr_t first, uint64_t mask,
                            const uint8_t* nul, const uint8_t* limit, TResult& result) {
  for (; mask != 0; mask &= mask - 1) {
    const uint8_t* q = reinterpret_cast<const uint8_t*>(first + unsigned(__builtin_ctzll(mask)));
    if (nul && q >= nul) break;
    if (f.OccursAt(q, limit)) {
      result = {q, nullptr};
      return true;
    }
  }
  if (!nul) return false;
  result = {nullptr, nul};
  return true;
}

}  // namespace literalscan
