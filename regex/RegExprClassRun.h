// How many bytes from a position belong to a byte class: the inner loop of
// a repeat such as [a-z0-9./]+ over the path of a URL.
//
// The class is kept twice: as a 256-entry table for single bytes, and as
// two 16-byte nibble tables that let SSSE3 test 16 bytes at once, AVX2 32
// and AVX-512 64 (the low nibble picks a byte of the table, the high
// nibble a bit of it). The vector loop is chosen at run time from what the
// CPU has.
#pragma once

#include <cstddef>
#include <cstdint>

#include "regex/RegExprCpu.h"

struct TClassRun {
  using TLength = size_t (*)(const TClassRun& run, const uint8_t* p, size_t limit);

  uint8_t Member[256];  // 1 for every byte of the class
  uint8_t Low[16];      // bit h of Low[n]: byte h * 16 + n belongs (h 0-7)
  uint8_t High[16];     // the same for bytes 128-255 (h 8-15)
  TLength Length;       // the loop of the level chosen

  // Builds both forms from the table in Member, and picks the widest
  // loop of the processor, or a narrower one (tests).
  void Finish(TVectorLevel level = BestVectorLevel());
};

// The number of bytes from p on, at most limit, that belong to the class.
inline size_t ClassRunLength(const TClassRun& run, const uint8_t* p, size_t limit) {
  return run.Length(run, p, limit);
}
