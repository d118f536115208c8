// Address parsing works on bytes: every character that can be part of an
// address is ASCII, so any other byte simply fails the checks.
#include "url/IpAddress.h"

#include <vector>

#include "url/PercentEncode.h"

namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Values are clamped here, far above anything an address part may hold, so
// a long run of digits cannot overflow and still fails the range checks.
constexpr uint64_t NumberClamp = uint64_t(1) << 40;

// Value never exceeds NumberClamp.
struct TIpv4Number {
  uint64_t Value = 0;
};

// An IPv4 part: "0x"/"0X" hex, a leading "0" octal, else decimal; "0x"
// alone is zero. nullopt when a character is not a digit of the radix.
std::optional<TIpv4Number> ParseIpv4Number(std::string_view AText) {
  // An empty part fails, so "1..2" fails the whole address.
  if (AText.empty()) return std::nullopt;
  unsigned radix = 10;
  if (AText.size() >= 2 && AText[0] == '0' && (AText[1] == 'x' || AText[1] == 'X')) {
    AText.remove_prefix(2);
    radix = 16;
  } else if (AText.size() >= 2 && AText[0] == '0') {
    AText.remove_prefix(1);
    radix = 8;
  }
  uint64_t value = 0;
  for (const char c : AText) {
    unsigned digit = 0;
    if (radix == 16 && IsAsciiHexDigit(c)) {
      digit = HexDigitValue(c);
    } else if (IsDigit(c) && unsigned(c - '0') < radix) {
      digit = unsigned(c - '0');
    } else {
      return std::nullopt;
    }
    value = value * radix + digit;
    // For example, a run of twenty decimal nines stops growing at 2^40 and then fails every limit
    // in ParseIpv4.
    if (value > NumberClamp) value = NumberClamp;
  }
  return TIpv4Number{value};
}

// Splits on "." keeping empty parts.
std::vector<std::string_view> SplitOnDots(std::string_view AText) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    const size_t dot = AText.find('.', start);
    if (dot == std::string_view::npos) {
      // The text after the last dot always makes a part, so "a." gives "a" and "".
      parts.push_back(AText.substr(start));
      return parts;
    }
    parts.push_back(AText.substr(start, dot - start));
    start = dot + 1;
  }
}

}  // namespace

bool EndsInANumber(std::string_view AAsciiDomain) {
  std::string_view text = AAsciiDomain;
  // Only one trailing dot is dropped: "1.2.3." checks "3", while "1.2.3.." checks "" and gives
  // false.
  if (!text.empty() && text.back() == '.') text.remove_suffix(1);
  const size_t dot = text.rfind('.');
  const std::string_view last = dot == std::string_view::npos ? text : text.substr(dot + 1);
  if (last.empty()) return false;
  bool allDigits = true;
  for (const char c : last)
    allDigits = allDigits && IsDigit(c);
  if (allDigits) return true;
  // A part that is not all digits counts only in the "0x" form, and "0x" alone counts as well.
  if (last.size() < 2 || last[0] != '0' || (last[1] != 'x' && last[1] != 'X')) return false;
  for (const char c : last.substr(2)) {
    if (!IsAsciiHexDigit(c)) return false;
  }
  return true;
}

std::optional<uint32_t> ParseIpv4(std::string_view AText) {
  std::vector<std::string_view> parts = SplitOnDots(AText);
  // One trailing empty part is dropped, so "1.2.3.4." has four parts; a lone "" stays and then
  // fails its number parse.
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::nullopt;
  std::vector<uint64_t> numbers;
  numbers.reserve(parts.size());
  for (const std::string_view part : parts) {
    const std::optional<TIpv4Number> number = ParseIpv4Number(part);
    if (!number) return std::nullopt;
    numbers.push_back(number->Value);
  }
  // Every part except the last fills exactly one byte.
  for (size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return std::nullopt;
  }
  // The last part fills the bytes left over: with two parts it must be below 2^24, with four below
  // 256, and with one below 2^32.
  const uint64_t lastLimit = uint64_t(1) << (8 * (5 - numbers.size()));
  if (numbers.back() >= lastLimit) return std::nullopt;
  uint64_t address = numbers.back();
  for (size_t i = 0; i + 1 < numbers.size(); ++i)
    address += numbers[i] << (8 * (3 - i));
  return static_cast<uint32_t>(address);
}

void AppendIpv4(std::string& AOut, uint32_t AAddress) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    AOut += std::to_string((AAddress >> shift) & 0xFF);
    if (shift != 0) AOut.push_back('.');
  }
}

// The parser walks the text once with an index; reading past the end
// yields '\0', which no branch accepts as part of an address.
std::optional<TIpv6Pieces> ParseIpv6(std::string_view AText) {
  TIpv6Pieces address{};
  size_t pieceIndex = 0;
  std::optional<size_t> compress;
  size_t pointer = 0;
  // Reads past the end yield '\0', which no branch accepts, so the index needs no separate bound
  // check.
  const auto at = [&AText](size_t i) { return i < AText.size() ? AText[i] : '\0'; };
  // A leading ":" must be "::". It marks the zero run at piece 1, and the pieces read after it are
  // moved to the end later.
  if (at(0) == ':') {
    if (at(1) != ':') return std::nullopt;
    pointer = 2;
    compress = ++pieceIndex;
  }
  while (pointer < AText.size()) {
    // Any content after eight pieces fails.
    if (pieceIndex == 8) return std::nullopt;
    if (at(pointer) == ':') {
      if (compress) return std::nullopt;
      ++pointer;
      compress = ++pieceIndex;
      continue;
    }
    unsigned value = 0;
    size_t length = 0;
    // At most four hex digits are read; a fifth digit is neither ":" nor the end, so the address
    // fails below.
    while (length < 4 && IsAsciiHexDigit(at(pointer))) {
      value = value * 0x10 + HexDigitValue(at(pointer));
      ++pointer;
      ++length;
    }
    if (at(pointer) == '.') {
      if (length == 0) return std::nullopt;
      // The hex digits just read were the first IPv4 number, so the pointer goes back to reread
      // them as decimal. The dotted tail fills two pieces, so at most six may come before it.
      pointer -= length;
      if (pieceIndex > 6) return std::nullopt;
      int numbersSeen = 0;
      while (pointer < AText.size()) {
        if (numbersSeen > 0) {
          if (at(pointer) != '.' || numbersSeen >= 4) return std::nullopt;
          ++pointer;
        }
        if (!IsDigit(at(pointer))) return std::nullopt;
        std::optional<unsigned> ipv4Piece;
        while (IsDigit(at(pointer))) {
          const unsigned number = unsigned(at(pointer) - '0');
          if (!ipv4Piece) {
            ipv4Piece = number;
          } else if (*ipv4Piece == 0) {
            return std::nullopt;
          } else {
            *ipv4Piece = *ipv4Piece * 10 + number;
          }
          if (*ipv4Piece > 255) return std::nullopt;
          ++pointer;
        }
        // Each pair of numbers makes one piece: "1.2" gives 0x0102.
        address[pieceIndex] = static_cast<uint16_t>(address[pieceIndex] * 0x100 + *ipv4Piece);
        ++numbersSeen;
        if (numbersSeen == 2 || numbersSeen == 4) ++pieceIndex;
      }
      if (numbersSeen != 4) return std::nullopt;
      break;
    }
    if (at(pointer) == ':') {
      ++pointer;
      // A ":" cannot end the text, so "1:2:" fails.
      if (pointer >= AText.size()) return std::nullopt;
    } else if (pointer < AText.size()) {
      return std::nullopt;
    }
    address[pieceIndex] = static_cast<uint16_t>(value);
    ++pieceIndex;
  }
  if (compress) {
    // For example, "1::2" leaves 1 at index 0 and 2 at index 2, with compress at 2 (index 1 stays
    // zero). One swap then moves the 2 to index 7.
    size_t swaps = pieceIndex - *compress;
    pieceIndex = 7;
    while (pieceIndex != 0 && swaps > 0) {
      std::swap(address[pieceIndex], address[*compress + swaps - 1]);
      --pieceIndex;
      --swaps;
    }
  } else if (pieceIndex != 8) {
    // Without "::", all eight pieces must be given.
    return std::nullopt;
  }
  return address;
}

namespace {

// The start of the longest run of at least two zero pieces (the first of
// equally long runs), or 8 when there is none.
size_t CompressedPieceIndex(const TIpv6Pieces& AAddress) {
  size_t longestIndex = 8;
  // Starting at 1 means a single zero piece is never compressed.
  size_t longestSize = 1;
  size_t index = 0;
  while (index < 8) {
    if (AAddress[index] != 0) {
      ++index;
      continue;
    }
    const size_t start = index;
    while (index < 8 && AAddress[index] == 0)
      ++index;
    // The comparison is strict, so of two equally long runs the first is kept.
    if (index - start > longestSize) {
      longestIndex = start;
      longestSize = index - start;
    }
  }
  return longestIndex;
}

}  // namespace

void AppendIpv6(std::string& AOut, const TIpv6Pieces& AAddress) {
  static constexpr char lowerHex[] = "0123456789abcdef";
  const size_t compress = CompressedPieceIndex(AAddress);
  bool ignore0 = false;
  for (size_t pieceIndex = 0; pieceIndex < 8; ++pieceIndex) {
    const uint16_t piece = AAddress[pieceIndex];
    // Skips the rest of the zero run that "::" has already stood for.
    if (ignore0 && piece == 0) continue;
    ignore0 = false;
    if (compress == pieceIndex) {
      // For example, [0,0,0,0,0,0,0,1] writes "::" at piece 0, skips the zeros and gives "::1".
      AOut += pieceIndex == 0 ? "::" : ":";
      ignore0 = true;
      continue;
    }
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const unsigned digit = (piece >> shift) & 0xF;
      // Leading zero digits are skipped, but shift 0 always prints, so a zero piece prints "0".
      if (digit == 0 && !started && shift != 0) continue;
      started = true;
      AOut.push_back(lowerHex[digit]);
    }
    if (pieceIndex != 7) AOut.push_back(':');
  }
}
