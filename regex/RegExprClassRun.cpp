// The class run: a scalar table loop, and SSSE3, AVX2 and AVX-512 loops on x86-64.
#include "regex/RegExprClassRun.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {
size_t PlainRun(const TClassRun& run, const uint8_t* p, size_t limit);
#if defined(__x86_64__)
size_t Ssse3Run(const TClassRun& run, const uint8_t* p, size_t limit);
size_t Avx2Run(const TClassRun& run, const uint8_t* p, size_t limit);
size_t Avx512Run(const TClassRun& run, const uint8_t* p, size_t limit);
#endif
}  // namespace

void TClassRun::Finish(TVectorLevel level) {
  std::memset(Low, 0, sizeof Low);
  std::memset(High, 0, sizeof High);
  for (int b = 0; b < 256; ++b) {
    if (!Member[b]) continue;
    uint8_t bit = uint8_t(1u << ((b >> 4) & 7));
    if (b < 128) {
      Low[b & 15] |= bit;
    } else {
      High[b & 15] |= bit;
    }
  }
  level = std::min(level, BestVectorLevel());
  Length = &PlainRun;
#if defined(__x86_64__)
  if (level >= vlSsse3) Length = &Ssse3Run;
  if (level >= vlAvx2) Length = &Avx2Run;
  if (level >= vlAvx512) Length = &Avx512Run;
#endif
}

namespace {

size_t ScalarRun(const TClassRun& run, const uint8_t* p, size_t count, size_t limit) {
  const uint8_t* member = run.Member;
  // Eight bytes per round while they all belong.
  while (count + 8 <= limit && (member[p[count]] & member[p[count + 1]] & member[p[count + 2]] &
                                member[p[count + 3]] & member[p[count + 4]] & member[p[count + 5]] &
                                member[p[count + 6]] & member[p[count + 7]]))
    count += 8;
  while (count < limit && member[p[count]])
    ++count;
  return count;
}

#if defined(__x86_64__)

__attribute__((target("ssse3"))) size_t Ssse3Run(const TClassRun& run, const uint8_t* p,
                                                 size_t limit) {
  const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(run.Low));
  const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(run.High));
  // The bit of a byte's row within its nibble table: 1 << (h mod 8).
  const __m128i rowBit = _mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
  const __m128i nibble = _mm_set1_epi8(0x0F);
  const __m128i zero = _mm_setzero_si128();
  size_t count = 0;
  while (count + 16 <= limit) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + count));
    __m128i lo = _mm_and_si128(bytes, nibble);
    __m128i hi = _mm_and_si128(_mm_srli_epi16(bytes, 4), nibble);
    __m128i upper = _mm_cmplt_epi8(bytes, zero);  // bytes 128-255
    __m128i rows = _mm_or_si128(_mm_andnot_si128(upper, _mm_shuffle_epi8(low, lo)),
                                _mm_and_si128(upper, _mm_shuffle_epi8(high, lo)));
    __m128i hit = _mm_and_si128(rows, _mm_shuffle_epi8(rowBit, hi));
    unsigned outside = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(hit, zero)));
    if (outside != 0) return count + size_t(__builtin_ctz(outside));
    count += 16;
  }
  return ScalarRun(run, p, count, limit);
}

// The same test on 32 bytes at a time: the shuffles work within each
// 16-byte half, so both halves hold the nibble tables.
__attribute__((target("avx2"))) size_t Avx2Run(const TClassRun& run, const uint8_t* p,
                                               size_t limit) {
  const __m256i low =
      _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(run.Low)));
  const __m256i high =
      _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(run.High)));
  const __m256i rowBit =
      _mm256_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16,
                       32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  const __m256i zero = _mm256_setzero_si256();
  size_t count = 0;
  while (count + 32 <= limit) {
    __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + count));
    __m256i lo = _mm256_and_si256(bytes, nibble);
    __m256i hi = _mm256_and_si256(_mm256_srli_epi16(bytes, 4), nibble);
    __m256i upper = _mm256_cmpgt_epi8(zero, bytes);  // bytes 128-255
    __m256i rows =
        _mm256_blendv_epi8(_mm256_shuffle_epi8(low, lo), _mm256_shuffle_epi8(high, lo), upper);
    __m256i hit = _mm256_and_si256(rows, _mm256_shuffle_epi8(rowBit, hi));
    unsigned outside = unsigned(_mm256_movemask_epi8(_mm256_cmpeq_epi8(hit, zero)));
    if (outside != 0) return count + size_t(__builtin_ctz(outside));
    count += 32;
  }
  return count + Ssse3Run(run, p + count, limit - count);
}

// A 16-byte table in each quarter of a vector (the zero-masked form:
// GCC 12 warns of an uninitialized value in the plain one).
__attribute__((target("avx512f,avx512bw"))) inline __m512i Broadcast(__m128i table) {
  return _mm512_maskz_broadcast_i32x4(__mmask16(0xFFFF), table);
}

// The same test on 64 bytes at a time, with masked loads: the bytes at
// and after limit are never read, and count as outside the class. A run
// shorter than 64 bytes (a link's path, mostly) then takes one round, so
// the loop's exit is the same branch every time.
__attribute__((target("avx512f,avx512bw"))) size_t Avx512Run(const TClassRun& run, const uint8_t* p,
                                                             size_t limit) {
  const __m512i low = Broadcast(_mm_loadu_si128(reinterpret_cast<const __m128i*>(run.Low)));
  const __m512i high = Broadcast(_mm_loadu_si128(reinterpret_cast<const __m128i*>(run.High)));
  const __m512i rowBit =
      Broadcast(_mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128));
  const __m512i nibble = _mm512_set1_epi8(0x0F);
  for (size_t count = 0;; count += 64) {
    const size_t left = limit - count;
    const __mmask64 valid = left >= 64 ? ~__mmask64(0) : (__mmask64(1) << left) - 1;
    const __m512i bytes = _mm512_maskz_loadu_epi8(valid, p + count);
    const __m512i lo = _mm512_and_si512(bytes, nibble);
    const __m512i hi = _mm512_and_si512(_mm512_srli_epi16(bytes, 4), nibble);
    const __m512i rows = _mm512_mask_blend_epi8(
        _mm512_movepi8_mask(bytes), _mm512_shuffle_epi8(low, lo), _mm512_shuffle_epi8(high, lo));
    const __mmask64 member = _mm512_test_epi8_mask(rows, _mm512_shuffle_epi8(rowBit, hi)) & valid;
    if (~member != 0) return count + size_t(__builtin_ctzll(~member));
  }
}

#endif

size_t PlainRun(const TClassRun& run, const uint8_t* p, size_t limit) {
  return ScalarRun(run, p, 0, limit);
}

}  // namespace
