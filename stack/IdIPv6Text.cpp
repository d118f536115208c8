// IPv6 address texts, both ways.

#include "stack/IdIPv6Text.h"

#include <optional>
#include <vector>

namespace {

// The value of one hex digit in either case, or -1 for any other character, which the callers take
// as a failed parse.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One group: one to four hex digits.
std::optional<uint16_t> ParseGroup(std::string_view AText) {
  // At most four digits keep the value within 16 bits, so the cast below never truncates; "0db8"
  // and "db8" both give 0x0db8.
  if (AText.empty() || AText.size() > 4) return std::nullopt;
  unsigned value = 0;
  for (char c : AText) {
    const int digit = HexValue(c);
    if (digit < 0) return std::nullopt;
    value = value * 16 + unsigned(digit);
  }
  return uint16_t(value);
}

// A dotted IPv4 tail: exactly four decimal parts of 0 to 255, no leading
// zeros (RFC 4291 2.2 writes them "in the standard IPv4 representation").
bool ParseDottedTail(std::string_view AText, std::vector<uint16_t>& VGroups) {
  uint8_t bytes[4];
  size_t start = 0;
  for (int i = 0; i < 4; ++i) {
    // The first three parts end at a dot and the fourth takes the rest of the text, so an extra
    // dot puts a non-digit into the fourth part and the text fails.
    const size_t dot = i < 3 ? AText.find('.', start) : AText.size();
    if (dot == std::string_view::npos) return false;
    const std::string_view part = AText.substr(start, dot - start);
    // A part with a leading zero such as "01" is refused, as is one longer than three digits.
    if (part.empty() || part.size() > 3 || (part.size() > 1 && part[0] == '0')) return false;
    unsigned value = 0;
    for (char c : part) {
      if (c < '0' || c > '9') return false;
      value = value * 10 + unsigned(c - '0');
    }
    if (value > 255) return false;
    bytes[i] = uint8_t(value);
    start = dot + 1;
  }
  VGroups.push_back(uint16_t(bytes[0] << 8 | bytes[1]));
  VGroups.push_back(uint16_t(bytes[2] << 8 | bytes[3]));
  return true;
}

// The groups of one side of "::" (or of the whole text without one). Only
// the last group of the text may be a dotted IPv4 address.
bool ParseGroups(std::string_view AText, bool AMayEndDotted, std::vector<uint16_t>& VGroups) {
  if (AText.empty()) return true;
  size_t start = 0;
  for (;;) {
    const size_t colon = AText.find(':', start);
    const std::string_view part = AText.substr(
        start, colon == std::string_view::npos ? std::string_view::npos : colon - start);
    // Only the final part is read as dotted, and only where the caller allows it; a dot in any
    // earlier part fails in ParseGroup.
    if (colon == std::string_view::npos && AMayEndDotted &&
        part.find('.') != std::string_view::npos) {
      return ParseDottedTail(part, VGroups);
    }
    const std::optional<uint16_t> group = ParseGroup(part);
    if (!group) return false;
    VGroups.push_back(*group);
    if (colon == std::string_view::npos) return true;
    start = colon + 1;
  }
}

}  // namespace

bool ParseIPv6Text(std::string_view AText, TIdIn6Addr* VAddress) {
  std::vector<uint16_t> head;
  std::vector<uint16_t> tail;
  // Without "::" the text must give exactly eight groups, a dotted tail counting as two; with it,
  // the groups after the gap go to the end of the address and the groups between stay zero.
  const size_t gap = AText.find("::");
  if (gap == std::string_view::npos) {
    if (!ParseGroups(AText, true, head) || head.size() != 8) return false;
  } else {
    const std::string_view before = AText.substr(0, gap);
    const std::string_view after = AText.substr(gap + 2);
    if (after.find("::") != std::string_view::npos) return false;
    if (!ParseGroups(before, false, head) || !ParseGroups(after, true, tail)) return false;
    // "::" stands for at least one group.
    if (head.size() + tail.size() > 7) return false;
  }
  if (VAddress != nullptr) {
    TIdIn6Addr bytes{};
    for (size_t i = 0; i < head.size(); ++i) {
      bytes[2 * i] = uint8_t(head[i] >> 8);
      bytes[2 * i + 1] = uint8_t(head[i]);
    }
    // The tail fills the last groups: "2001:db8::1" gives head {0x2001, 0x0db8} and tail {1}, so
    // first is 7 and groups 2 to 6 stay zero.
    const size_t first = 8 - tail.size();
    for (size_t i = 0; i < tail.size(); ++i) {
      bytes[2 * (first + i)] = uint8_t(tail[i] >> 8);
      bytes[2 * (first + i) + 1] = uint8_t(tail[i]);
    }
    *VAddress = bytes;
  }
  return true;
}

namespace {

// RFC 5952 5: ::ffff:0:0/96 is written with its IPv4 part dotted.
bool IsIPv4Mapped(const TIdIn6Addr& AAddress) {
  // Bytes 0 to 9 must be zero and bytes 10 and 11 must be 0xff; the last four bytes are then
  // written as the dotted part.
  for (int i = 0; i < 10; ++i) {
    if (AAddress[size_t(i)] != 0) return false;
  }
  return AAddress[10] == 0xff && AAddress[11] == 0xff;
}

void AppendHex(std::string& AText, uint16_t AGroup) {
  static const char digits[] = "0123456789abcdef";
  bool started = false;
  // Leading zero digits are skipped, but the digit at shift 0 is always written, so 0 gives "0"
  // and 0x0db8 gives "db8".
  for (int shift = 12; shift >= 0; shift -= 4) {
    const int digit = (AGroup >> shift) & 0xf;
    if (digit != 0 || started || shift == 0) {
      AText.push_back(digits[digit]);
      started = true;
    }
  }
}

}  // namespace

std::string IPv6ToText(const TIdIn6Addr& AAddress) {
  if (IsIPv4Mapped(AAddress)) {
    return "::ffff:" + std::to_string(AAddress[12]) + "." + std::to_string(AAddress[13]) + "." +
           std::to_string(AAddress[14]) + "." + std::to_string(AAddress[15]);
  }
  uint16_t groups[8];
  for (int i = 0; i < 8; ++i) {
    groups[i] = uint16_t(AAddress[size_t(2 * i)] << 8 | AAddress[size_t(2 * i + 1)]);
  }
  // The longest run of zero groups, the first one of equal length; a lone
  // zero group is not shortened (RFC 5952 4.2.2, 4.2.3).
  int bestStart = -1;
  // Starting at 1 and comparing strictly means only runs of two or more zero groups are chosen,
  // and of equal runs the first one is kept.
  int bestLength = 1;
  for (int i = 0; i < 8;) {
    if (groups[i] != 0) {
      ++i;
      continue;
    }
    int end = i;
    while (end < 8 && groups[end] == 0)
      ++end;
    if (end - i > bestLength) {
      bestStart = i;
      bestLength = end - i;
    }
    i = end;
  }
  std::string text;
  for (int i = 0; i < 8; ++i) {
    // The chosen run becomes "::" and i skips to its last group; for 1:0:0:2:0:0:0:3 the second
    // run wins and the text is "1:0:0:2::3", with a colon added only where the text does not
    // already end in one.
    if (i == bestStart) {
      text += "::";
      i += bestLength - 1;
      continue;
    }
    if (!text.empty() && text.back() != ':') text.push_back(':');
    AppendHex(text, groups[i]);
  }
  return text;
}

std::string_view WithoutBrackets(std::string_view AHost) {
  // Only a text longer than two characters is unwrapped, so "[]" comes back as given.
  if (AHost.size() > 2 && AHost.front() == '[' && AHost.back() == ']') {
    return AHost.substr(1, AHost.size() - 2);
  }
  return AHost;
}
