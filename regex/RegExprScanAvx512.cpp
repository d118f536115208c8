// The AVX-512 scan of the literal finder: three probes, 64 positions a
// block. Find looks for the first occurrence; Collect gathers the
// candidates of a stretch for TLiteralWindow without a branch on where
// they lie.
//
// Every load is an aligned one. The scan walks the input in aligned
// 64-byte blocks and takes the bytes of the probes further into the
// literal (at most 63 bytes further, as the probes lie in its first 64)
// from the block and the next one with a byte permute. Unaligned loads of
// 64 bytes would each straddle two cache lines, which costs more than the
// permutes, and a third probe rules out most near misses (the "https://"
// of a search for "http://") before they reach the full comparison.
//
// The blocks at both ends are loaded with masks, so that no byte before
// from or from limit on is read. Addresses of blocks are kept as integers:
// the first block may begin before the input.
#include <algorithm>

#include "regex/RegExprScanKernels.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#define LINKGRAB_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi")))
// Inlined into the scan loop: a call would spill its vectors.
#define LINKGRAB_AVX512_INLINE \
  __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi"), always_inline)) inline

namespace literalscan {

namespace {

constexpr uintptr_t Width = 64;
// The batches prefetch this far ahead of the blocks they compare.
constexpr uintptr_t PrefetchAhead = 1024;

// Lanes from k on (k may lie outside 0..64).
inline uint64_t LanesFrom(intptr_t k) {
  return k <= 0 ? ~uint64_t(0) : k >= intptr_t(Width) ? 0 : ~uint64_t(0) << k;
}

// The block's lanes whose bytes lie in [from, limit).
inline uint64_t LanesIn(uintptr_t block, uintptr_t from, uintptr_t limit) {
  return LanesFrom(intptr_t(from - block)) & ~LanesFrom(intptr_t(limit - block));
}

// The probes' bytes, and where each lies after the lowest one (as indexes
// into the block and the next one).
class TProbes {
 public:
  LINKGRAB_AVX512_INLINE explicit TProbes(const TLiteralFinder& f) {
    // The lowest probe is compared in place, the other two (in any order)
    // after a permute.
    const size_t a = f.Probe(0);
    const size_t b = f.Probe(1);
    const size_t c = f.Probe(2);
    FLow = std::min({a, b, c});
    const size_t others[2] = {FLow == a ? b : a, FLow == c ? b : c};
    FLowByte = _mm512_set1_epi8(f.Literal()[FLow]);
    FRarest = _mm512_set1_epi8(f.Literal()[a]);
    const __m512i lanes = LaneNumbers();
    for (int k = 0; k < 2; ++k) {
      FByte[k] = _mm512_set1_epi8(f.Literal()[others[k]]);
      FIndex[k] = _mm512_add_epi8(_mm512_set1_epi8(char(others[k] - FLow)), lanes);
    }
  }

  // Zero in the lanes of a that hold the rarest probe's byte, or (with
  // nul) a NUL.
  template <bool Nul>
  LINKGRAB_AVX512_INLINE __m512i RarestOrNul(__m512i a) const {
    const __m512i x = _mm512_xor_si512(a, FRarest);
    return Nul ? _mm512_min_epu8(x, a) : x;
  }

  // The literal position of lane 0 lies this far before the block.
  uintptr_t Low() const { return FLow; }

  // Lanes where all probes fit, for the block in a and the next in b.
  LINKGRAB_AVX512_INLINE uint64_t Candidates(__m512i a, __m512i b) const {
    uint64_t mask = _mm512_cmpeq_epi8_mask(a, FLowByte);
    mask = _mm512_mask_cmpeq_epi8_mask(mask, _mm512_permutex2var_epi8(a, FIndex[0], b), FByte[0]);
    return _mm512_mask_cmpeq_epi8_mask(mask, _mm512_permutex2var_epi8(a, FIndex[1], b), FByte[1]);
  }

 private:
  LINKGRAB_AVX512_INLINE static __m512i LaneNumbers() {
    alignas(64) static constexpr uint8_t Numbers[Width] = {
        0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
        22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43,
        44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63};
    return _mm512_load_si512(Numbers);
  }

  uintptr_t FLow = 0;
  __m512i FLowByte;
  __m512i FRarest;
  __m512i FByte[2];
  __m512i FIndex[2];
};

// Candidates and NULs of one block (out of line, so that the loop keeps
// its vectors in registers).
__attribute__((noinline)) bool CheckBlock(const TLiteralFinder& f, const TProbes& probes,
                                          uintptr_t block, uint64_t mask, uint64_t nulMask,
                                          const uint8_t* limit, TResult& result) {
  const uint8_t* nul =
      nulMask ? reinterpret_cast<const uint8_t*>(block + unsigned(__builtin_ctzll(nulMask)))
              : nullptr;
  return CheckCandidates(f, block - probes.Low(), mask, nul, limit, result);
}

// The candidate and NUL lanes of a block.
struct TMasks {
  uint64_t Candidates;
  uint64_t Nuls;
};

// A block at either end: only lanes with bytes in [from, limit) are
// loaded, and only positions from from on are candidates.
template <bool StopAtNul>
LINKGRAB_AVX512_INLINE TMasks EdgeMasks(const TProbes& probes, uintptr_t block, uintptr_t from,
                                        uintptr_t limit) {
  const uint64_t bytes = LanesIn(block, from, limit);
  const __m512i a = _mm512_maskz_loadu_epi8(bytes, reinterpret_cast<const void*>(block));
  const __m512i b = _mm512_maskz_loadu_epi8(LanesIn(block + Width, from, limit),
                                            reinterpret_cast<const void*>(block + Width));
  return {probes.Candidates(a, b) & LanesFrom(intptr_t(from + probes.Low() - block)),
          StopAtNul ? _mm512_testn_epi8_mask(a, a) & bytes : 0};
}

template <bool StopAtNul>
LINKGRAB_AVX512_INLINE bool EdgeBlock(const TLiteralFinder& f, const TProbes& probes,
                                      uintptr_t block, uintptr_t from, uintptr_t limit,
                                      TResult& result) {
  const TMasks masks = EdgeMasks<StopAtNul>(probes, block, from, limit);
  if ((masks.Candidates | masks.Nuls) == 0) return false;
  return CheckBlock(f, probes, block, masks.Candidates, masks.Nuls,
                    reinterpret_cast<const uint8_t*>(limit), result);
}

// Whether the blocks from block on are edge blocks: some position lies
// before from, or the next block reaches limit.
inline bool AtEdge(const TProbes& probes, uintptr_t block, uintptr_t from, uintptr_t limit) {
  return block < from + probes.Low() || block + 2 * Width > limit;
}

template <bool StopAtNul>
LINKGRAB_AVX512 TResult Loop(const TLiteralFinder& f, const uint8_t* fromPointer,
                             const uint8_t* limitPointer) {
  const TProbes probes(f);
  const uintptr_t from = reinterpret_cast<uintptr_t>(fromPointer);
  const uintptr_t limit = reinterpret_cast<uintptr_t>(limitPointer);
  TResult result{nullptr, nullptr};
  uintptr_t block = from & ~(Width - 1);
  // Edge blocks until every position of a block lies from from on and
  // the next block lies before limit.
  for (; block < limit && AtEdge(probes, block, from, limit); block += Width)
    if (EdgeBlock<StopAtNul>(f, probes, block, from, limit, result)) return result;
  if (block >= limit) return result;
  // Rounds of four blocks: the rarest probe's byte and NUL are looked for
  // first, in all five blocks a round's candidates depend on at once. Where
  // occurrences are rare (Find serves the sparse stretches, TLiteralWindow
  // the dense ones) most rounds end there. The processor's own prefetch
  // keeps up with these rounds; prefetch instructions only slowed them.
  __m512i a = _mm512_load_si512(reinterpret_cast<const void*>(block));
  for (; block + 5 * Width <= limit; block += 4 * Width) {
    const __m512i* at = reinterpret_cast<const __m512i*>(block);
    const __m512i b = _mm512_load_si512(at + 1);
    const __m512i c = _mm512_load_si512(at + 2);
    const __m512i d = _mm512_load_si512(at + 3);
    const __m512i e = _mm512_load_si512(at + 4);
    const __m512i any = _mm512_min_epu8(
        _mm512_min_epu8(
            _mm512_min_epu8(probes.RarestOrNul<StopAtNul>(a), probes.RarestOrNul<StopAtNul>(b)),
            _mm512_min_epu8(probes.RarestOrNul<StopAtNul>(c), probes.RarestOrNul<StopAtNul>(d))),
        probes.RarestOrNul<false>(e));
    if (_mm512_testn_epi8_mask(any, any) != 0) {
      const __m512i blocks[5] = {a, b, c, d, e};
      for (int k = 0; k < 4; ++k) {
        const uint64_t mask = probes.Candidates(blocks[k], blocks[k + 1]);
        const uint64_t nulMask = StopAtNul ? _mm512_testn_epi8_mask(blocks[k], blocks[k]) : 0;
        if ((mask | nulMask) != 0 &&
            CheckBlock(f, probes, block + k * Width, mask, nulMask, limitPointer, result))
          return result;
      }
    }
    a = e;
  }
  for (; block + 2 * Width <= limit; block += Width) {
    const __m512i b = _mm512_load_si512(reinterpret_cast<const void*>(block + Width));
    const uint64_t mask = probes.Candidates(a, b);
    const uint64_t nulMask = StopAtNul ? _mm512_testn_epi8_mask(a, a) : 0;
    if ((mask | nulMask) != 0 && CheckBlock(f, probes, block, mask, nulMask, limitPointer, result))
      return result;
    a = b;
  }
  for (; block < limit; block += Width)
    if (EdgeBlock<StopAtNul>(f, probes, block, from, limit, result)) return result;
  return result;
}

// --- Collect: the candidates of a window ---

// A batch ends before a pair of blocks once its list might not hold all
// their lanes (the two edge blocks at its start always fit).
constexpr size_t PairLanes = 2 * Width;
static_assert(TLiteralFinder::BatchCapacity >= 2 * PairLanes);

class TCollector {
 public:
  TCollector(const TProbes& probes, uintptr_t* out) : FProbes(probes), FOut(out) {}

  bool Full() const { return FCount + PairLanes > TLiteralFinder::BatchCapacity; }

  // Appends the block's candidates before its first NUL; true at a NUL,
  // which ends the batch.
  bool Append(uintptr_t block, uint64_t mask, uint64_t nulMask) {
    const uintptr_t first = block - FProbes.Low();
    const uintptr_t nul = nulMask ? block + unsigned(__builtin_ctzll(nulMask)) : 0;
    for (; mask != 0; mask &= mask - 1) {
      const uintptr_t q = first + unsigned(__builtin_ctzll(mask));
      if (nul && q >= nul) break;
      FOut[FCount++] = q;
    }
    if (nul) FNul = reinterpret_cast<const uint8_t*>(nul);
    return nul != 0;
  }

  // Two blocks in a row, in the common case without a branch on where
  // their candidates lie: each block's first lane is written whether it
  // has one or not, and counted if it has. The one branch left is for the
  // rare cases (a block with more than one candidate, a NUL), which are
  // left to Append: true then, and nothing is counted.
  bool TakeFirsts(uintptr_t block, uint64_t mask0, uint64_t mask1, uint64_t nulMask) {
    FOut[FCount] = FirstOf(block, mask0);
    const size_t second = FCount + (mask0 != 0);
    FOut[second] = FirstOf(block + Width, mask1);
    if (((mask0 & (mask0 - 1)) | (mask1 & (mask1 - 1)) | nulMask) != 0) return true;
    FCount = second + (mask1 != 0);
    return false;
  }

  // The batch, where positions from end on were not looked at.
  TLiteralFinder::TBatch Batch(uintptr_t end) const {
    return {FNul ? FNul : reinterpret_cast<const uint8_t*>(end), FNul, FCount};
  }

 private:
  // The position of the block's lowest lane in mask (any value without).
  uintptr_t FirstOf(uintptr_t block, uint64_t mask) const {
    return block - FProbes.Low() + unsigned(__builtin_ctzll(mask | (uint64_t(1) << 63)));
  }

  const TProbes& FProbes;
  uintptr_t* FOut;
  size_t FCount = 0;
  const uint8_t* FNul = nullptr;
};

// An edge block of a batch; true when the batch ends there.
template <bool StopAtNul>
LINKGRAB_AVX512_INLINE bool CollectEdge(TCollector& collector, const TProbes& probes,
                                        uintptr_t block, uintptr_t from, uintptr_t limit) {
  const TMasks masks = EdgeMasks<StopAtNul>(probes, block, from, limit);
  return collector.Append(block, masks.Candidates, masks.Nuls);
}

template <bool StopAtNul>
LINKGRAB_AVX512 TLiteralFinder::TBatch CollectLoop(const TLiteralFinder& f,
                                                   const uint8_t* fromPointer,
                                                   const uint8_t* limitPointer, size_t bytes,
                                                   uintptr_t* out) {
  const TProbes probes(f);
  TCollector collector(probes, out);
  const uintptr_t from = reinterpret_cast<uintptr_t>(fromPointer);
  const uintptr_t limit = reinterpret_cast<uintptr_t>(limitPointer);
  uintptr_t block = from & ~(Width - 1);
  const uintptr_t stop = block + bytes;
  // A block's positions end this far after it; those of the blocks
  // before block end at block - Low.
  const uintptr_t reach = Width - probes.Low();
  for (; block < limit && AtEdge(probes, block, from, limit); block += Width)
    if (CollectEdge<StopAtNul>(collector, probes, block, from, limit))
      return collector.Batch(block + reach);
  if (block >= limit) return collector.Batch(limit);
  __m512i a = _mm512_load_si512(reinterpret_cast<const void*>(block));
  for (; block + 3 * Width <= limit; block += 2 * Width) {
    if (block >= stop || collector.Full()) return collector.Batch(block - probes.Low());
    _mm_prefetch(reinterpret_cast<const char*>(block + PrefetchAhead), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(block + PrefetchAhead + Width), _MM_HINT_T0);
    const __m512i b = _mm512_load_si512(reinterpret_cast<const void*>(block + Width));
    const __m512i c = _mm512_load_si512(reinterpret_cast<const void*>(block + 2 * Width));
    const uint64_t mask0 = probes.Candidates(a, b);
    const uint64_t mask1 = probes.Candidates(b, c);
    const __m512i low = _mm512_min_epu8(a, b);
    const uint64_t nulMask = StopAtNul ? _mm512_testn_epi8_mask(low, low) : 0;
    if (collector.TakeFirsts(block, mask0, mask1, nulMask)) {
      if (collector.Append(block, mask0, StopAtNul ? _mm512_testn_epi8_mask(a, a) : 0))
        return collector.Batch(block + reach);
      if (collector.Append(block + Width, mask1, StopAtNul ? _mm512_testn_epi8_mask(b, b) : 0))
        return collector.Batch(block + Width + reach);
    }
    a = c;
  }
  for (; block < limit; block += Width) {
    if (collector.Full()) return collector.Batch(block - probes.Low());
    if (CollectEdge<StopAtNul>(collector, probes, block, from, limit))
      return collector.Batch(block + reach);
  }
  return collector.Batch(limit);
}

}  // namespace

TResult Avx512(const TLiteralFinder& f, const uint8_t* from, const uint8_t* limit, bool stopAtNul) {
  return stopAtNul ? Loop<true>(f, from, limit) : Loop<false>(f, from, limit);
}

TLiteralFinder::TBatch CollectAvx512(const TLiteralFinder& f, const uint8_t* from,
                                     const uint8_t* limit, bool stopAtNul, size_t bytes,
                                     uintptr_t* out) {
  return stopAtNul ? CollectLoop<true>(f, from, limit, bytes, out)
                   : CollectLoop<false>(f, from, limit, bytes, out);
}

}  // namespace literalscan

#endif
