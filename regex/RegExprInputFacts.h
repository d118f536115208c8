// What searches have learned about the current input, kept so that a
// chain of ExecNext calls reads each byte a bounded number of times.
// Cleared when the input or the program changes.
#pragma once

#include <cstdint>

#include "regex/RegExprLiteralWindow.h"

struct TInputFacts {
  // The input ends at its first NUL. End is that NUL once found (the
  // terminator after the text when the text holds none); before that,
  // the bytes before NulFreeEnd are known to hold no NUL.
  const uint8_t* End = nullptr;
  const uint8_t* NulFreeEnd = nullptr;
  // The required literal's first occurrence at or after RequiredFrom is
  // RequiredAt; RequiredNoneFrom: none at or after it.
  const uint8_t* RequiredFrom = nullptr;
  const uint8_t* RequiredAt = nullptr;
  const uint8_t* RequiredNoneFrom = nullptr;
  // The scan's literal ahead.
  TLiteralWindow Literals;

  void Clear() { *this = TInputFacts(); }
};
