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

  // For the scans. Positions in the literal of the probes, rarest first;
  // Probe(2) differs from the other two where the literal allows it.
  size_t Probe(int k) const { return FProbes[k]; }
  // Whether the literal occurs at q, where the bytes up to and including
  // limit may be read.
  bool OccursAt(const uint8_t* q, const uint8_t* limit) const;

  using TScan = TResult (*)(const TLiteralFinder&, const uint8_t*, const uint8_t*, bool);

 private:
  std::string FLiteral;
  size_t FProbes[ProbeCount] = {};
  // The literal's first eight bytes (fewer: zero-padded) as one word, and
  // a mask of the bytes that count: a short literal is compared at once.
  uint64_t FHead = 0;
  uint64_t FHeadMask = 0;
  TScan FScan = nullptr;
};

// What searches have learned about the current input, kept so that a
// chain of ExecNext calls reads each byte a bounded number of times.
// Cleared when the input or the program changes.
struct TInputFacts {
  // The input ends at its first NUL. End is that NUL once found (the
  // terminator after the text when the text holds none); before that,
  // the bytes before NulFreeEnd are known to hold no NUL.
  const uint8_t* End = nullptr;
  const uint8_t* NulFreeEnd = nullptr;
  // The required literal's first occurrence at or after RequiredFrom is
  // RequiredAt; RequiredNoneFrom: none at or after it.
  const uint8_t* RequiredFrom = nullptr;
  const uint8_t* RequiredAt = nullptr;
  const uint8_t* RequiredNoneFrom = nullptr;

  void Clear() { *this = TInputFacts(); }
};
