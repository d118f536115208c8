// The search's literal finder: the next place where a literal occurs, and
// the input's end if it comes first.
//
// Bytes of the literal chosen for being rare in web pages and text (the
// probes) are compared at many input positions at once; only positions
// where they all fit are compared in full. SSE2 and AVX2 compare two
// probes, 16 or 32 positions a round; AVX-512 three, 64 positions a round
// (RegExprScanAvx512.cpp). The widest scan the processor has is picked
// once, at run time; other processors use a memchr loop. The same vector
// pass looks for NUL, so the end of an input that ends at its first NUL is
// found without a pass of its own over the bytes before it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "regex/RegExprCpu.h"

class TLiteralFinder {
 public:
  static constexpr int ProbeCount = 3;

  // Takes the literal (not empty, no NUL byte); the scan is the widest of
  // the processor's, or a narrower one (tests).
  void Set(const std::string& literal, TVectorLevel level = BestVectorLevel());
  const std::string& Literal() const { return FLiteral; }

  struct TResult {
    const uint8_t* Hit;  // the first occurrence, or nullptr
    const uint8_t* Nul;  // when Hit is null: the first NUL found, or nullptr
  };
  // Looks from from on for the literal, in bytes before limit. The bytes
  // up to and including limit must be readable. With stopAtNul, a NUL
  // byte ends the search: Hit is then an occurrence before it, or null
  // with Nul on the NUL.
  TResult Find(const uint8_t* from, const uint8_t* limit, bool stopAtNul) const;

  // Where Batches(): the candidates of a stretch of the input at once (see
  // TLiteralWindow): positions from from on, in order, at most
  // BatchCapacity, written to out. Every occurrence of the literal before
  // End is among them; each must still be checked with OccursAt. With
  // stopAtNul the stretch ends at the first NUL (End and Nul are then that
  // NUL); otherwise End lies after from. The bytes up to and including
  // limit must be readable, and from lies before limit.
  static constexpr size_t BatchCapacity = 256;
  struct TBatch {
    const uint8_t* End;
    const uint8_t* Nul;
    size_t Count;
  };
  TBatch Collect(const uint8_t* from, const uint8_t* limit, bool stopAtNul, uintptr_t* out) const {
    return FCollect(*this, from, limit, stopAtNul, out);
  }
  // Whether the scan has Collect (the widest one has). Narrower scans
  // spend little on a call of Find, and each of their rounds ends at a
  // branch anyway.
  bool Batches() const { return FBatches; }

  // For the scans. Positions in the literal of the probes, rarest first;
  // Probe(2) differs from the other two where the literal allows it.
  size_t Probe(int k) const { return FProbes[k]; }
  // Whether the literal occurs at q, where the bytes up to and including
  // limit may be read.
  bool OccursAt(const uint8_t* q, const uint8_t* limit) const;

  using TScan = TResult (*)(const TLiteralFinder&, const uint8_t*, const uint8_t*, bool);
  using TCollect = TBatch (*)(const TLiteralFinder&, const uint8_t*, const uint8_t*, bool,
                              uintptr_t*);

 private:
  std::string FLiteral;
  size_t FProbes[ProbeCount] = {};
  // The literal's first eight bytes (fewer: zero-padded) as one word, and
  // a mask of the bytes that count: a short literal is compared at once.
  uint64_t FHead = 0;
  uint64_t FHeadMask = 0;
  TScan FScan = nullptr;
  TCollect FCollect = nullptr;  // null unless FBatches
  bool FBatches = false;
};
