// Percent-encoding normalisation and wildcard matching of robots.txt paths;
// the rules that use them are in RobotsRules.cpp.

#include "crawl/RobotsPattern.h"

namespace {

constexpr char HexDigits[] = "0123456789ABCDEF";

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// RFC 3986's unreserved characters: their encoded and plain forms are the
// same URL, so they compare plain.
bool IsUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

void AppendEncoded(std::string& AOut, unsigned char c) {
  AOut += '%';
  AOut += HexDigits[c >> 4];
  AOut += HexDigits[c & 15];
}

// AKeepWildcards: the text is a pattern, whose `*` and final `$` are
// operators rather than octets of a path.
std::string Normalize(std::string_view AText, bool AKeepWildcards) {
  std::string out;
  out.reserve(AText.size());
  for (size_t i = 0; i < AText.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(AText[i]);
    if (c == '%' && i + 2 < AText.size() && HexValue(AText[i + 1]) >= 0 &&
        HexValue(AText[i + 2]) >= 0) {
      auto decoded =
          static_cast<unsigned char>(HexValue(AText[i + 1]) * 16 + HexValue(AText[i + 2]));
      if (IsUnreserved(decoded)) {
        out += static_cast<char>(decoded);
      } else {
        AppendEncoded(out, decoded);
      }
      i += 2;
    } else if (c <= 0x20 || c >= 0x7F) {
      AppendEncoded(out, c);
    } else if (c == '*') {
      if (AKeepWildcards) {
        out += '*';
      } else {
        AppendEncoded(out, c);
      }
    } else if (c == '$') {
      if (AKeepWildcards && i + 1 == AText.size()) {
        out += '$';
      } else {
        AppendEncoded(out, c);
      }
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace

std::string NormalizeRobotsPath(std::string_view APath) {
  return Normalize(APath, false);
}

std::string NormalizeRobotsPattern(std::string_view APattern) {
  return Normalize(APattern, true);
}

bool RobotsPatternMatches(std::string_view APattern, std::string_view APath) {
  bool anchored = !APattern.empty() && APattern.back() == '$';
  if (anchored) APattern.remove_suffix(1);
  // Greedy matching with one resume point: on a mismatch the last `*`
  // takes one more octet. Without `$` the pattern only has to match a
  // prefix of the path.
  size_t p = 0, s = 0;
  size_t starP = std::string_view::npos, starS = 0;
  while (true) {
    if (p == APattern.size() && (!anchored || s == APath.size())) return true;
    if (p < APattern.size() && APattern[p] == '*') {
      starP = p++;
      starS = s;
      continue;
    }
    if (p < APattern.size() && s < APath.size() && APattern[p] == APath[s]) {
      ++p;
      ++s;
      continue;
    }
    if (starP == std::string_view::npos || starS >= APath.size()) return false;
    p = starP + 1;
    s = ++starS;
  }
}
