// The processor's vector level, read once.
#include "regex/RegExprCpu.h"

namespace {

TVectorLevel DetectLevel() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  // All four AVX-512 features must be present for that level; otherwise the checks fall through
  // from widest to narrowest.
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
      __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi"))
    return vlAvx512;
  if (__builtin_cpu_supports("avx2")) return vlAvx2;
  if (__builtin_cpu_supports("ssse3")) return vlSsse3;
  return __builtin_cpu_supports("sse2") ? vlSse2 : vlPortable;
#else
  return vlPortable;
#endif
}

}  // namespace

TVectorLevel BestVectorLevel() {
  // A function-local static, so detection runs only on the first call.
  static const TVectorLevel level = DetectLevel();
  return level;
}
