// A table of 256 actions per scan makes the check per byte one load; runs
// of bytes that need no encoding are appended whole.
#include "url/PercentEncode.h"

#include <array>

#include "url/Utf8Sequence.h"

namespace {

constexpr char UpperHex[] = "0123456789ABCDEF";

// Indexed by the numeric value of TEncodeSet, so the order here must follow the enum's
// declaration.
constexpr std::array<TComponentScan, 7> WholeTextScans = {
    MakeComponentScan(TEncodeSet::C0Control), MakeComponentScan(TEncodeSet::Fragment),
    MakeComponentScan(TEncodeSet::Query),     MakeComponentScan(TEncodeSet::SpecialQuery),
    MakeComponentScan(TEncodeSet::Path),      MakeComponentScan(TEncodeSet::Userinfo),
    MakeComponentScan(TEncodeSet::Component),
};

}  // namespace

void AppendPercentEncodedByte(std::string& AOut, uint8_t AByte) {
  const char encoded[3] = {'%', UpperHex[AByte >> 4], UpperHex[AByte & 0x0F]};
  AOut.append(encoded, 3);
}

size_t AppendEncodedUtf8Sequence(std::string& AOut, std::string_view AText, size_t APos) {
  const TUtf8Sequence sequence = ReadUtf8Sequence(AText, APos);
  // A malformed sequence is written as the three bytes of U+FFFD, but the input still advances by
  // the length the reader reports.
  const std::string_view bytes =
      sequence.Valid ? AText.substr(APos, sequence.Length) : Utf8Replacement;
  for (const char c : bytes)
    AppendPercentEncodedByte(AOut, static_cast<uint8_t>(c));
  return sequence.Length;
}

size_t AppendPercentEncodedUntil(std::string& AOut, std::string_view AText, size_t APos,
                                 const TComponentScan& AScan) {
  const size_t size = AText.size();
  size_t pos = APos;
  while (pos < size) {
    size_t run = pos;
    // Bytes above 0x7E are never Copy, because every set holds them, so each run is pure ASCII.
    while (run < size && AScan[static_cast<uint8_t>(AText[run])] == TByteAction::Copy)
      ++run;
    AOut.append(AText.data() + pos, run - pos);
    if (run == size) return size;
    const auto c = static_cast<uint8_t>(AText[run]);
    // A stop byte is left unconsumed: with PathScan, "a b/c" appends "a%20b" and returns 3.
    if (AScan[c] == TByteAction::Stop) return run;
    if (c < 0x80) {
      AppendPercentEncodedByte(AOut, c);
      pos = run + 1;
    } else {
      pos = run + AppendEncodedUtf8Sequence(AOut, AText, run);
    }
  }
  return size;
}

void AppendPercentEncoded(std::string& AOut, std::string_view AText, TEncodeSet ASet) {
  AppendPercentEncodedUntil(AOut, AText, 0, WholeTextScans[static_cast<size_t>(ASet)]);
}

bool IsAsciiHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

uint8_t HexDigitValue(char c) {
  if (c <= '9') return static_cast<uint8_t>(c - '0');
  // ORing in 0x20 lower-cases a letter: 'B' (0x42) becomes 'b', which gives 11.
  return static_cast<uint8_t>((c | 0x20) - 'a' + 10);
}

std::string PercentDecode(std::string_view AText) {
  std::string decoded;
  decoded.reserve(AText.size());
  for (size_t i = 0; i < AText.size(); ++i) {
    // Only a complete "%XX" is decoded, so "%4" and "%zz" stay as they are.
    if (AText[i] == '%' && i + 2 < AText.size() && IsAsciiHexDigit(AText[i + 1]) &&
        IsAsciiHexDigit(AText[i + 2])) {
      decoded.push_back(
          static_cast<char>(HexDigitValue(AText[i + 1]) << 4 | HexDigitValue(AText[i + 2])));
      i += 2;
    } else {
      decoded.push_back(AText[i]);
    }
  }
  return decoded;
}
