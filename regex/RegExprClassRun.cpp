// The class run: scalar table loop, and a 16-byte SSSE3 loop on x86-64.
#include "regex/RegExprClassRun.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

void TClassRun::Finish() {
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

using TRunFunction = size_t (*)(const TClassRun&, const uint8_t*, size_t);

size_t PlainRun(const TClassRun& run, const uint8_t* p, size_t limit) {
  return ScalarRun(run, p, 0, limit);
}

TRunFunction ChooseRun() {
  if (__builtin_cpu_supports("avx2")) return &Avx2Run;
  return __builtin_cpu_supports("ssse3") ? &Ssse3Run : &PlainRun;
}

#endif

}  // namespace

size_t ClassRunLength(const TClassRun& run, const uint8_t* p, size_t limit) {
#if defined(__x86_64__)
  static const TRunFunction chosen = ChooseRun();
  return chosen(run, p, limit);
#else
  return ScalarRun(run, p, 0, limit);
#endif
}
