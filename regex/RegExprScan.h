// The search's literal finder: the next place where a literal occurs, and
// the input's end if it comes first.
//
// Two bytes of the literal, chosen for being rare in web pages and text,
// are compared 32 (AVX2) or 16 (SSE2) input positions at a time; only
// positions where both fit are compared in full. The vector width is
// picked once, at run time, from what the processor supports; other
// processors use a memchr loop. The same vector pass looks for NUL, so the
// end of an input that ends at its first NUL is found without a pass of
// its own over the bytes before it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class TLiteralFinder {
 public:
  // The widest scan the processor supports, or a narrower one (tests).
  enum TScanKind { skBest, skSse2, skPortable };

  // Takes the literal (not empty, no NUL byte).
  void Set(const std::string& literal, TScanKind kind = skBest);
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

 private:
  using TScan = TResult (*)(const TLiteralFinder&, const uint8_t*, const uint8_t*, bool);
  friend struct TLiteralScans;

  std::string FLiteral;
  size_t FProbe1 = 0;  // positions in the literal of the two bytes compared first
  size_t FProbe2 = 0;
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
