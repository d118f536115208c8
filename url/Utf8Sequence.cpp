// The UTF-8 decoder's rule for one sequence: a lead byte fixes the count of
// continuation bytes and, for E0, ED, F0 and F4, a narrower range for the
// first of them (no overlong forms, no surrogates, nothing above U+10FFFF).
// A byte outside the expected range ends the malformed sequence without
// being consumed, so it is read again as the start of the next one.
#include "url/Utf8Sequence.h"

#include <cstdint>

TUtf8Sequence ReadUtf8Sequence(std::string_view AText, size_t APos) {
  const auto lead = static_cast<uint8_t>(AText[APos]);
  size_t needed = 0;
  uint8_t lower = 0x80;
  uint8_t upper = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    needed = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    needed = 2;
    if (lead == 0xE0) lower = 0xA0;
    if (lead == 0xED) upper = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    needed = 3;
    if (lead == 0xF0) lower = 0x90;
    if (lead == 0xF4) upper = 0x8F;
  } else {
    return {1, false};
  }
  size_t length = 1;
  for (; length <= needed; ++length) {
    if (APos + length >= AText.size()) return {length, false};
    const auto next = static_cast<uint8_t>(AText[APos + length]);
    if (next < lower || next > upper) return {length, false};
    lower = 0x80;
    upper = 0xBF;
  }
  return {length, true};
}
