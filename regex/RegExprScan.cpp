// Vector and portable scans of the literal finder.
#include "regex/RegExprScan.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define LINKGRAB_REGEX_X86 1
#endif

namespace {

// How common a byte is in web pages and text: higher is more common.
int Commonness(uint8_t b) {
  static constexpr std::string_view Common =
      "etaoinsrhldcumfpgwyb<>/=\".-vk,_x0123456789TAISCEj#qz;:()&%!?@~*+$";
  if (b == ' ' || b == '\n') return 1000;
  size_t index = Common.find(char(b));
  return index == std::string_view::npos ? 0 : int(Common.size() - index);
}

// Short literals: an inline loop beats a call to memcmp.
inline bool SameBytes(const uint8_t* p, const uint8_t* bytes, size_t length) {
  for (size_t i = 0; i < length; ++i)
    if (p[i] != bytes[i]) return false;
  return true;
}

// Positions from..limit-length (inclusive) one by one, from a candidate
// check of the probe byte on.
TLiteralFinder::TResult ScanBytes(const std::string& literal, size_t probe, const uint8_t* from,
                                  const uint8_t* limit, bool stopAtNul) {
  const size_t length = literal.size();
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(literal.data());
  for (const uint8_t* p = from; p < limit; ++p) {
    if (stopAtNul && *p == 0) return {nullptr, p};
    if (size_t(limit - p) < length) continue;
    if (p[probe] == bytes[probe] && std::memcmp(p, bytes, length) == 0) return {p, nullptr};
  }
  return {nullptr, nullptr};
}

}  // namespace

struct TLiteralScans {
  // A memchr loop on the first probe byte. A NUL is looked for with
  // memchr up to each candidate, so the bytes are still read only about
  // twice.
  static TLiteralFinder::TResult Portable(const TLiteralFinder& f, const uint8_t* from,
                                          const uint8_t* limit, bool stopAtNul) {
    const size_t length = f.FLiteral.size();
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(f.FLiteral.data());
    const uint8_t* checked = from;  // bytes before it hold no NUL
    for (const uint8_t* p = from; size_t(limit - p) >= length;) {
      const void* hit =
          std::memchr(p + f.FProbe1, bytes[f.FProbe1], size_t(limit - p) - length + 1);
      const uint8_t* q = hit ? static_cast<const uint8_t*>(hit) - f.FProbe1 : limit;
      if (stopAtNul && q > checked) {
        const void* nul = std::memchr(checked, 0, size_t(q - checked));
        if (nul) return {nullptr, static_cast<const uint8_t*>(nul)};
        checked = q;
      }
      if (!hit) break;
      if (std::memcmp(q, bytes, length) == 0) return {q, nullptr};
      p = q + 1;
    }
    if (stopAtNul) {
      const void* nul = std::memchr(checked, 0, size_t(limit - checked));
      if (nul) return {nullptr, static_cast<const uint8_t*>(nul)};
    }
    return {nullptr, nullptr};
  }

#ifdef LINKGRAB_REGEX_X86
  // Candidates of one block: bit i of mask is position p + i. The first
  // full match before the NUL bit (if any) wins.
  static bool Verify(const TLiteralFinder& f, const uint8_t* p, uint32_t mask, uint32_t nulMask,
                     size_t nulShift, TLiteralFinder::TResult& result) {
    const size_t length = f.FLiteral.size();
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(f.FLiteral.data());
    const uint8_t* nul = nulMask ? p + nulShift + size_t(__builtin_ctz(nulMask)) : nullptr;
    while (mask) {
      const uint8_t* q = p + __builtin_ctz(mask);
      if (nul && q >= nul) break;
      if (SameBytes(q, bytes, length)) {
        result = {q, nullptr};
        return true;
      }
      mask &= mask - 1;
    }
    if (nul) {
      result = {nullptr, nul};
      return true;
    }
    return false;
  }

  // The NUL test looks at the bytes loaded for the first probe, so the few
  // bytes from from up to that probe are checked one by one first.
  static const uint8_t* NulBeforeProbe(const TLiteralFinder& f, const uint8_t* from,
                                       const uint8_t* limit) {
    for (const uint8_t* p = from; p < from + f.FProbe1 && p < limit; ++p)
      if (*p == 0) return p;
    return nullptr;
  }

  // The last block start for which every load stays before limit and
  // every candidate has room for the whole literal; nullptr if none.
  static const uint8_t* LastBlock(const TLiteralFinder& f, const uint8_t* from,
                                  const uint8_t* limit, size_t width) {
    size_t need = std::max(std::max(f.FProbe1, f.FProbe2) + width, width + f.FLiteral.size());
    return size_t(limit - from) >= need ? limit - need : nullptr;
  }

  __attribute__((target("avx2"), always_inline)) static inline __m256i SecondAt(const uint8_t* y,
                                                                                __m256i second) {
    return _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(y)), second);
  }

  // One block of 32 positions at p.
  template <bool StopAtNul>
  __attribute__((target("avx2"))) static bool Avx2Block(const TLiteralFinder& f, const uint8_t* p,
                                                        __m256i first, __m256i second,
                                                        TLiteralFinder::TResult& result) {
    __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + f.FProbe1));
    __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + f.FProbe2));
    __m256i c = _mm256_and_si256(_mm256_cmpeq_epi8(x, first), _mm256_cmpeq_epi8(y, second));
    uint32_t nulMask =
        StopAtNul ? uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(x, _mm256_setzero_si256())))
                  : 0;
    return Verify(f, p, uint32_t(_mm256_movemask_epi8(c)), nulMask, f.FProbe1, result);
  }

  // After a first block, the blocks are placed so that the loads for the
  // first probe are aligned; a round takes four blocks, their compares
  // tested at once. Memory bandwidth is the limit here, and aligned loads
  // never straddle two cache lines.
  template <bool StopAtNul>
  __attribute__((target("avx2"))) static TLiteralFinder::TResult Avx2Loop(const TLiteralFinder& f,
                                                                          const uint8_t* from,
                                                                          const uint8_t* limit) {
    if (StopAtNul) {
      if (const uint8_t* nul = NulBeforeProbe(f, from, limit)) return {nullptr, nul};
    }
    const __m256i first = _mm256_set1_epi8(char(f.FLiteral[f.FProbe1]));
    const __m256i second = _mm256_set1_epi8(char(f.FLiteral[f.FProbe2]));
    const __m256i zero = _mm256_setzero_si256();
    const size_t probe1 = f.FProbe1;
    const size_t probe2 = f.FProbe2;
    TLiteralFinder::TResult result{nullptr, nullptr};
    const uint8_t* p = from;
    const uint8_t* lastOne = LastBlock(f, from, limit, 32);
    if (!lastOne) return ScanBytes(f.FLiteral, probe1, p, limit, StopAtNul);
    if (Avx2Block<StopAtNul>(f, p, first, second, result)) return result;
    // Positions up to p + 32 are done; the next block may overlap them.
    p += 32 - (reinterpret_cast<uintptr_t>(p + 32 + probe1) & 31);
    for (const uint8_t* last = LastBlock(f, from, limit, 128); last && p <= last; p += 128) {
      _mm_prefetch(reinterpret_cast<const char*>(p + 1024), _MM_HINT_T0);
      _mm_prefetch(reinterpret_cast<const char*>(p + 1024 + 64), _MM_HINT_T0);
      const __m256i* x = reinterpret_cast<const __m256i*>(p + probe1);
      const uint8_t* y = p + probe2;
      __m256i x0 = _mm256_load_si256(x);
      __m256i x1 = _mm256_load_si256(x + 1);
      __m256i x2 = _mm256_load_si256(x + 2);
      __m256i x3 = _mm256_load_si256(x + 3);
      __m256i c0 = _mm256_and_si256(_mm256_cmpeq_epi8(x0, first), SecondAt(y, second));
      __m256i c1 = _mm256_and_si256(_mm256_cmpeq_epi8(x1, first), SecondAt(y + 32, second));
      __m256i c2 = _mm256_and_si256(_mm256_cmpeq_epi8(x2, first), SecondAt(y + 64, second));
      __m256i c3 = _mm256_and_si256(_mm256_cmpeq_epi8(x3, first), SecondAt(y + 96, second));
      __m256i any = _mm256_or_si256(_mm256_or_si256(c0, c1), _mm256_or_si256(c2, c3));
      if (StopAtNul) {
        __m256i low = _mm256_min_epu8(_mm256_min_epu8(x0, x1), _mm256_min_epu8(x2, x3));
        any = _mm256_or_si256(any, _mm256_cmpeq_epi8(low, zero));
      }
      if (_mm256_testz_si256(any, any)) continue;
      for (int k = 0; k < 4; ++k)
        if (Avx2Block<StopAtNul>(f, p + 32 * k, first, second, result)) return result;
    }
    for (; p <= lastOne; p += 32)
      if (Avx2Block<StopAtNul>(f, p, first, second, result)) return result;
    return ScanBytes(f.FLiteral, probe1, p, limit, StopAtNul);
  }

  static TLiteralFinder::TResult Avx2(const TLiteralFinder& f, const uint8_t* from,
                                      const uint8_t* limit, bool stopAtNul) {
    return stopAtNul ? Avx2Loop<true>(f, from, limit) : Avx2Loop<false>(f, from, limit);
  }

  static TLiteralFinder::TResult Sse2(const TLiteralFinder& f, const uint8_t* from,
                                      const uint8_t* limit, bool stopAtNul) {
    if (stopAtNul) {
      if (const uint8_t* nul = NulBeforeProbe(f, from, limit)) return {nullptr, nul};
    }
    const __m128i first = _mm_set1_epi8(char(f.FLiteral[f.FProbe1]));
    const __m128i second = _mm_set1_epi8(char(f.FLiteral[f.FProbe2]));
    const __m128i zero = _mm_setzero_si128();
    const uint8_t* p = from;
    const uint8_t* last = LastBlock(f, from, limit, 16);
    for (; last && p <= last; p += 16) {
      __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + f.FProbe1));
      __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + f.FProbe2));
      __m128i both = _mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, second));
      uint32_t mask = uint32_t(_mm_movemask_epi8(both));
      uint32_t nulMask = stopAtNul ? uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(a, zero))) : 0;
      TLiteralFinder::TResult result{nullptr, nullptr};
      if ((mask | nulMask) && Verify(f, p, mask, nulMask, f.FProbe1, result)) return result;
    }
    return ScanBytes(f.FLiteral, f.FProbe1, p, limit, stopAtNul);
  }
#endif
};

void TLiteralFinder::Set(const std::string& literal, TScanKind kind) {
  FLiteral = literal;
  // The rarest byte first, then the rarest at another position (another
  // value if the literal has one, so that the pair says more).
  FProbe1 = 0;
  for (size_t i = 1; i < literal.size(); ++i)
    if (Commonness(uint8_t(literal[i])) < Commonness(uint8_t(literal[FProbe1]))) FProbe1 = i;
  FProbe2 = FProbe1;
  for (size_t i = 0; i < literal.size(); ++i) {
    if (i == FProbe1) continue;
    bool better = FProbe2 == FProbe1;
    if (!better) {
      bool otherValue = literal[i] != literal[FProbe1];
      bool bestOtherValue = literal[FProbe2] != literal[FProbe1];
      better = otherValue != bestOtherValue
                   ? otherValue
                   : Commonness(uint8_t(literal[i])) < Commonness(uint8_t(literal[FProbe2]));
    }
    if (better) FProbe2 = i;
  }
  FScan = &TLiteralScans::Portable;
#ifdef LINKGRAB_REGEX_X86
  __builtin_cpu_init();
  if (kind == skSse2) {
    FScan = &TLiteralScans::Sse2;
  } else if (kind == skBest) {
    FScan = __builtin_cpu_supports("avx2") ? &TLiteralScans::Avx2 : &TLiteralScans::Sse2;
  }
#else
  (void)kind;
#endif
}

TLiteralFinder::TResult TLiteralFinder::Find(const uint8_t* from, const uint8_t* limit,
                                             bool stopAtNul) const {
  if (from >= limit) return {nullptr, nullptr};
  return FScan(*this, from, limit, stopAtNul);
}
