// The SSE2 and AVX2 scans of the literal finder: two probes, 16 or 32
// positions a block.
#include <algorithm>

#include "regex/RegExprScanKernels.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace literalscan {

namespace {

// The NUL test looks at the bytes loaded for the first probe, so the few
// bytes from from up to that probe are checked one by one first.
const uint8_t* NulBeforeProbe(const TLiteralFinder& f, const uint8_t* from, const uint8_t* limit) {
  for (const uint8_t* p = from; p < from + f.Probe(0) && p < limit; ++p)
    if (*p == 0) return p;
  return nullptr;
}

// The last block start for which every load stays before limit and
// every candidate has room for the whole literal; nullptr if none.
const uint8_t* LastBlock(const TLiteralFinder& f, const uint8_t* from, const uint8_t* limit,
                         size_t width) {
  size_t need = std::max(std::max(f.Probe(0), f.Probe(1)) + width, width + f.Literal().size());
  return size_t(limit - from) >= need ? limit - need : nullptr;
}

// A block of candidates at p, its NULs seen at the first probe.
bool CheckBlock(const TLiteralFinder& f, const uint8_t* p, uint32_t mask, uint32_t nulMask,
                const uint8_t* limit, TResult& result) {
  const uint8_t* nul = nulMask ? p + f.Probe(0) + __builtin_ctz(nulMask) : nullptr;
  return CheckCandidates(f, reinterpret_cast<uintptr_t>(p), mask, nul, limit, result);
}

__attribute__((target("avx2"), always_inline)) inline __m256i SecondAt(const uint8_t* y,
                                                                       __m256i second) {
  return _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(y)), second);
}

// One block of 32 positions at p.
template <bool StopAtNul>
__attribute__((target("avx2"))) bool Avx2Block(const TLiteralFinder& f, const uint8_t* p,
                                               const uint8_t* limit, __m256i first, __m256i second,
                                               TResult& result) {
  __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + f.Probe(0)));
  __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + f.Probe(1)));
  __m256i c = _mm256_and_si256(_mm256_cmpeq_epi8(x, first), _mm256_cmpeq_epi8(y, second));
  uint32_t nulMask =
      StopAtNul ? uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(x, _mm256_setzero_si256()))) : 0;
  return CheckBlock(f, p, uint32_t(_mm256_movemask_epi8(c)), nulMask, limit, result);
}

// After a first block, the blocks are placed so that the loads for the
// first probe are aligned; a round takes four blocks, their compares
// tested at once. Memory bandwidth is the limit here, and aligned loads
// never straddle two cache lines.
template <bool StopAtNul>
__attribute__((target("avx2"))) TResult Avx2Loop(const TLiteralFinder& f, const uint8_t* from,
                                                 const uint8_t* limit) {
  if (StopAtNul) {
    if (const uint8_t* nul = NulBeforeProbe(f, from, limit)) return {nullptr, nul};
  }
  const size_t probe1 = f.Probe(0);
  const size_t probe2 = f.Probe(1);
  const __m256i first = _mm256_set1_epi8(f.Literal()[probe1]);
  const __m256i second = _mm256_set1_epi8(f.Literal()[probe2]);
  const __m256i zero = _mm256_setzero_si256();
  TResult result{nullptr, nullptr};
  const uint8_t* p = from;
  const uint8_t* lastOne = LastBlock(f, from, limit, 32);
  if (!lastOne) return ByteByByte(f, p, limit, StopAtNul);
  if (Avx2Block<StopAtNul>(f, p, limit, first, second, result)) return result;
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
      if (Avx2Block<StopAtNul>(f, p + 32 * k, limit, first, second, result)) return result;
  }
  for (; p <= lastOne; p += 32)
    if (Avx2Block<StopAtNul>(f, p, limit, first, second, result)) return result;
  return ByteByByte(f, p, limit, StopAtNul);
}

}  // namespace

TResult Sse2(const TLiteralFinder& f, const uint8_t* from, const uint8_t* limit, bool stopAtNul) {
  if (stopAtNul) {
    if (const uint8_t* nul = NulBeforeProbe(f, from, limit)) return {nullptr, nul};
  }
  const __m128i first = _mm_set1_epi8(f.Literal()[f.Probe(0)]);
  const __m128i second = _mm_set1_epi8(f.Literal()[f.Probe(1)]);
  const __m128i zero = _mm_setzero_si128();
  const uint8_t* p = from;
  const uint8_t* last = LastBlock(f, from, limit, 16);
  for (; last && p <= last; p += 16) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + f.Probe(0)));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + f.Probe(1)));
    __m128i both = _mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, second));
    uint32_t mask = uint32_t(_mm_movemask_epi8(both));
    uint32_t nulMask = stopAtNul ? uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(a, zero))) : 0;
    TResult result{nullptr, nullptr};
    if ((mask | nulMask) && CheckBlock(f, p, mask, nulMask, limit, result)) return result;
  }
  return ByteByByte(f, p, limit, stopAtNul);
}

TResult Avx2(const TLiteralFinder& f, const uint8_t* from, const uint8_t* limit, bool stopAtNul) {
  return stopAtNul ? Avx2Loop<true>(f, from, limit) : Avx2Loop<false>(f, from, limit);
}

}  // namespace literalscan

#endif
