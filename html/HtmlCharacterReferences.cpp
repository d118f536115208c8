// Decoding of attribute values; the table of named references is generated
// (HtmlNamedReferences.inc, by html/tools/gen_named_references.py).
#include "html/HtmlCharacterReferences.h"

#include <algorithm>
#include <iterator>

namespace {

struct TNamedReference {
  std::string_view Name;
  std::string_view Replacement;
};

constexpr TNamedReference NamedReferences[] = {
#include "html/HtmlNamedReferences.inc"
};

// Numbers past the maximum saturate here: all of them become U+FFFD.
constexpr uint32_t SaturatedNumber = 0x110000;

bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAsciiHexDigit(char c) {
  return IsAsciiDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool IsAsciiAlphanumeric(char c) {
  return IsAsciiDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
uint32_t HexValue(char c) {
  if (IsAsciiDigit(c)) return uint32_t(c - '0');
  return uint32_t((c | 0x20) - 'a' + 10);
}

void AppendUtf8(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out += char(code);
  } else if (code < 0x800) {
    out += char(0xC0 | (code >> 6));
    out += char(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += char(0xE0 | (code >> 12));
    out += char(0x80 | ((code >> 6) & 0x3F));
    out += char(0x80 | (code & 0x3F));
  } else {
    out += char(0xF0 | (code >> 18));
    out += char(0x80 | ((code >> 12) & 0x3F));
    out += char(0x80 | ((code >> 6) & 0x3F));
    out += char(0x80 | (code & 0x3F));
  }
}

// The windows-1252 meanings that the standard gives references to 0x80-0x9F.
uint32_t C1Replacement(uint32_t number) {
  static constexpr uint16_t Table[32] = {
      0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  return Table[number - 0x80];
}

// A numeric reference at text (just after "&#"): appends its value and
// returns the bytes it used, or 0 when no digits follow (it stays as written).
size_t DecodeNumeric(std::string& out, std::string_view text) {
  size_t pos = 0;
  bool hex = !text.empty() && (text[0] == 'x' || text[0] == 'X');
  if (hex) ++pos;
  size_t digitsStart = pos;
  uint32_t number = 0;
  while (pos < text.size() && (hex ? IsAsciiHexDigit(text[pos]) : IsAsciiDigit(text[pos]))) {
    uint32_t digit = hex ? HexValue(text[pos]) : uint32_t(text[pos] - '0');
    number = std::min(SaturatedNumber, number * (hex ? 16 : 10) + digit);
    ++pos;
  }
  if (pos == digitsStart) return 0;
  if (pos < text.size() && text[pos] == ';') ++pos;
  AppendNumericReference(out, number);
  return pos;
}

}  // namespace

void AppendNumericReference(std::string& AOut, uint32_t ANumber) {
  if (ANumber == 0 || ANumber > 0x10FFFF || (ANumber >= 0xD800 && ANumber <= 0xDFFF))
    ANumber = 0xFFFD;
  else if (ANumber >= 0x80 && ANumber <= 0x9F)
    ANumber = C1Replacement(ANumber);
  AppendUtf8(AOut, ANumber);
}

TNamedReferenceMatch MatchNamedReference(std::string_view AText) {
  // Narrow the sorted table one character at a time; the last range that
  // starts with a complete name gives the longest match.
  const TNamedReference* lo = std::begin(NamedReferences);
  const TNamedReference* hi = std::end(NamedReferences);
  TNamedReferenceMatch match;
  for (size_t depth = 0; depth < AText.size() && lo != hi; ++depth) {
    char c = AText[depth];
    lo = std::lower_bound(lo, hi, c, [depth](const TNamedReference& r, char v) {
      return r.Name.size() <= depth || r.Name[depth] < v;
    });
    hi = std::upper_bound(lo, hi, c, [depth](char v, const TNamedReference& r) {
      return r.Name.size() > depth && v < r.Name[depth];
    });
    if (lo != hi && lo->Name.size() == depth + 1) match = {depth + 1, lo->Replacement};
  }
  return match;
}

void AppendDecodedAttributeValue(std::string& AOut, std::string_view ARaw) {
  size_t pos = 0;
  while (pos < ARaw.size()) {
    size_t special = ARaw.find_first_of(std::string_view("&\r\0", 3), pos);
    if (special == std::string_view::npos) special = ARaw.size();
    AOut.append(ARaw.substr(pos, special - pos));
    pos = special;
    if (pos == ARaw.size()) break;
    char c = ARaw[pos++];
    if (c == '\r') {
      AOut += '\n';
      if (pos < ARaw.size() && ARaw[pos] == '\n') ++pos;
      continue;
    }
    if (c == '\0') {
      AOut += "\xEF\xBF\xBD";
      continue;
    }
    std::string_view rest = ARaw.substr(pos);
    if (!rest.empty() && rest[0] == '#') {
      size_t used = DecodeNumeric(AOut, rest.substr(1));
      if (used) {
        pos += 1 + used;
        continue;
      }
      AOut += '&';
      continue;
    }
    TNamedReferenceMatch match = MatchNamedReference(rest);
    // In attributes, a name without ';' followed by '=' or an alphanumeric
    // stays as written: old pages put such text in query strings.
    bool legacyText = match.Length && rest[match.Length - 1] != ';' && match.Length < rest.size() &&
                      (rest[match.Length] == '=' || IsAsciiAlphanumeric(rest[match.Length]));
    if (!match.Length || legacyText) {
      AOut += '&';
      continue;
    }
    AOut.append(match.Replacement);
    pos += match.Length;
  }
}
