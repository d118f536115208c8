// The vector instructions the search's inner loops may use. Builds target
// plain x86-64 (SSE2); wider loops are compiled for their instruction set
// alone and chosen once, at run time, from what the processor reports.
#pragma once

#include <cstdint>

// Ordered: each level includes the ones before it.
enum TVectorLevel : uint8_t {
  vlPortable,  // no vector loops (every processor other than x86)
  vlSse2,
  vlSsse3,  // byte shuffles
  vlAvx2,
  vlAvx512,  // AVX-512 F, BW, VL and VBMI (byte permutes across a vector)
};

// The widest level this processor supports.
TVectorLevel BestVectorLevel();
