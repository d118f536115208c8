// How many bytes of well-formed UTF-8 start at a position, judged the way
// the Encoding Standard's UTF-8 decoder judges them: a malformed sequence
// is its maximal subpart (the bytes that could still have begun a valid
// sequence), and the decoder puts one U+FFFD in its place.
#pragma once

#include <cstddef>
#include <string_view>

struct TUtf8Sequence {
  size_t Length = 0;   // bytes taken from the input
  bool Valid = false;  // false: the bytes stand for one U+FFFD
};

// The sequence starting at APos (APos < AText.size(), AText[APos] >= 0x80).
TUtf8Sequence ReadUtf8Sequence(std::string_view AText, size_t APos);

// The UTF-8 bytes of U+FFFD REPLACEMENT CHARACTER.
inline constexpr std::string_view Utf8Replacement = "\xEF\xBF\xBD";
