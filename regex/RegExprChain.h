// A program that is a plain chain: optional bytes, literals and a final
// repeat of a byte class, such as h?ttps?://[a-z0-9./]+. The link scan
// runs one such program at every place its literal occurs; matching the
// chain directly skips the node dispatch and the backtrack stack of the
// general matcher.
//
// Only the optional bytes leave a choice, so the chain backtracks by
// recursion over them (at most MaxOptionals deep). Greedy optionals try
// the byte first, lazy ones without it first; the repeat is the last
// element, so it takes as many bytes as it can and the match ends there.
// The order of attempts, and so every result, is that of the general
// matcher.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "regex/RegExprClassRun.h"

class TRegExprChain {
 public:
  // One element of the chain.
  struct TElement {
    enum TKind : uint8_t { ekOptional, ekLiteral, ekRun };
    TKind Kind;
    bool Greedy;     // ekOptional: with the byte first
    uint8_t Byte;    // ekOptional
    size_t Literal;  // ekLiteral: offset of its NUL-terminated bytes in the program
    size_t Class;    // ekRun: index of its class table
    int64_t Min;     // ekRun
    int64_t Max;     // ekRun
    // ekLiteral of at most eight bytes: its bytes as one word, compared
    // at once where eight input bytes can be read.
    uint64_t Word = 0;
    uint64_t Mask = 0;
    size_t Length = 0;
  };

  static constexpr int MaxOptionals = 8;

  // Reads the program as a chain; false (and no chain) when it is not
  // one. classIndex gives the class table of every class node.
  bool Build(const uint8_t* code, const std::vector<int32_t>& classIndex);
  void Clear() { FElements.clear(); }
  bool Empty() const { return FElements.empty(); }

  // The chain's match at p, with its end; end is where the input ends
  // (its byte is a NUL, as is every byte after the input's first NUL).
  // work counts the elements entered and the bytes compared.
  bool Match(const uint8_t* code, const std::vector<TClassRun>& classes, const uint8_t* p,
             const uint8_t* end, const uint8_t*& matchEnd, uint64_t& work) const {
    return MatchFrom(0, code, classes, p, end, matchEnd, work);
  }

 private:
  bool MatchFrom(size_t i, const uint8_t* code, const std::vector<TClassRun>& classes,
                 const uint8_t* p, const uint8_t* end, const uint8_t*& matchEnd,
                 uint64_t& work) const;
  bool Add(const TElement& element);
  bool AddRepeat(const uint8_t* code, size_t node, const std::vector<int32_t>& classIndex,
                 size_t& next);

  std::vector<TElement> FElements;
};
