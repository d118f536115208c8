// One table of 256 entries holds every set as a bit, so the check per byte
// is one load; runs of bytes that need no encoding are appended whole.
#include "url/PercentEncode.h"

#include <array>

#include "url/Utf8Sequence.h"

namespace {

constexpr uint8_t Bit(TEncodeSet ASet) {
  return static_cast<uint8_t>(ASet);
}

constexpr std::array<uint8_t, 256> MakeEncodeTable() {
  std::array<uint8_t, 256> table{};
  constexpr uint8_t all = 0x7F;
  const auto add = [&table](std::string_view chars, uint8_t bits) {
    for (const char c : chars)
      table[static_cast<uint8_t>(c)] |= bits;
  };
  for (int c = 0; c < 256; ++c) {
    if (c < 0x20 || c > 0x7E) table[c] = all;
  }
  const uint8_t fromQuery = Bit(TEncodeSet::Query) | Bit(TEncodeSet::SpecialQuery) |
                            Bit(TEncodeSet::Path) | Bit(TEncodeSet::Userinfo) |
                            Bit(TEncodeSet::Component);
  const uint8_t fromPath =
      Bit(TEncodeSet::Path) | Bit(TEncodeSet::Userinfo) | Bit(TEncodeSet::Component);
  const uint8_t fromUserinfo = Bit(TEncodeSet::Userinfo) | Bit(TEncodeSet::Component);
  add(" \"<>`", Bit(TEncodeSet::Fragment));
  add(" \"#<>", fromQuery);
  add("'", Bit(TEncodeSet::SpecialQuery));
  add("?^`{}", fromPath);
  add("/:;=@[\\]|", fromUserinfo);
  add("$%&+,", Bit(TEncodeSet::Component));
  return table;
}

constexpr std::array<uint8_t, 256> EncodeTable = MakeEncodeTable();

constexpr char UpperHex[] = "0123456789ABCDEF";

}  // namespace

bool InEncodeSet(uint8_t AByte, TEncodeSet ASet) {
  return (EncodeTable[AByte] & Bit(ASet)) != 0;
}

void AppendPercentEncodedByte(std::string& AOut, uint8_t AByte) {
  const char encoded[3] = {'%', UpperHex[AByte >> 4], UpperHex[AByte & 0x0F]};
  AOut.append(encoded, 3);
}

size_t AppendEncodedUtf8Sequence(std::string& AOut, std::string_view AText, size_t APos) {
  const TUtf8Sequence sequence = ReadUtf8Sequence(AText, APos);
  const std::string_view bytes =
      sequence.Valid ? AText.substr(APos, sequence.Length) : Utf8Replacement;
  for (const char c : bytes)
    AppendPercentEncodedByte(AOut, static_cast<uint8_t>(c));
  return sequence.Length;
}

void AppendPercentEncoded(std::string& AOut, std::string_view AText, TEncodeSet ASet) {
  const uint8_t bit = Bit(ASet);
  size_t pos = 0;
  while (pos < AText.size()) {
    size_t run = pos;
    while (run < AText.size() && (EncodeTable[static_cast<uint8_t>(AText[run])] & bit) == 0)
      ++run;
    AOut.append(AText.data() + pos, run - pos);
    if (run == AText.size()) return;
    const auto c = static_cast<uint8_t>(AText[run]);
    if (c < 0x80) {
      AppendPercentEncodedByte(AOut, c);
      pos = run + 1;
    } else {
      pos = run + AppendEncodedUtf8Sequence(AOut, AText, run);
    }
  }
}

bool IsAsciiHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

uint8_t HexDigitValue(char c) {
  if (c <= '9') return static_cast<uint8_t>(c - '0');
  return static_cast<uint8_t>((c | 0x20) - 'a' + 10);
}

std::string PercentDecode(std::string_view AText) {
  std::string decoded;
  decoded.reserve(AText.size());
  for (size_t i = 0; i < AText.size(); ++i) {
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
