// Splitting a srcset into candidates, tokenizing each candidate's
// descriptors (commas inside parentheses do not end a candidate) and
// checking the descriptors: one width ("100w"), or one density ("1.5x"),
// with an optional height ("200h") only beside a width.
#include "html/Srcset.h"

#include <string>

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A valid non-negative integer that is not zero.
enum class TNumber { Invalid, Zero, Positive, Negative };

// Accepts one or more digits and no sign, so it never returns Negative; all zeros ("000") gives
// Zero, and any other digit gives Positive.
TNumber ParseNonNegativeInteger(std::string_view AText) {
  if (AText.empty()) return TNumber::Invalid;
  bool nonZero = false;
  for (char c : AText) {
    if (!IsDigit(c)) return TNumber::Invalid;
    nonZero |= c != '0';
  }
  return nonZero ? TNumber::Positive : TNumber::Zero;
}

// A valid floating-point number: -?(digits | digits? "." digits)([eE][+-]?digits)?
TNumber ParseFloatingPoint(std::string_view AText) {
  size_t pos = 0;
  // A '-' makes the result Negative only if a nonzero digit follows: "-0.0" returns Zero.
  bool negative = pos < AText.size() && AText[pos] == '-';
  if (negative) ++pos;
  bool nonZero = false;
  size_t digits = 0;
  while (pos < AText.size() && IsDigit(AText[pos])) nonZero |= AText[pos++] != '0', ++digits;
  if (pos < AText.size() && AText[pos] == '.') {
    ++pos;
    size_t fraction = 0;
    while (pos < AText.size() && IsDigit(AText[pos])) nonZero |= AText[pos++] != '0', ++fraction;
    // A '.' must be followed by digits: "1." is Invalid, while ".5" passes because fraction digits
    // count toward the digit total.
    if (fraction == 0) return TNumber::Invalid;
    digits += fraction;
  }
  // At least one mantissa digit is needed, so "", "-" and "e5" are Invalid.
  if (digits == 0) return TNumber::Invalid;
  if (pos < AText.size() && (AText[pos] == 'e' || AText[pos] == 'E')) {
    ++pos;
    if (pos < AText.size() && (AText[pos] == '-' || AText[pos] == '+')) ++pos;
    size_t exponent = 0;
    while (pos < AText.size() && IsDigit(AText[pos])) ++pos, ++exponent;
    if (exponent == 0) return TNumber::Invalid;
  }
  if (pos != AText.size()) return TNumber::Invalid;
  if (!nonZero) return TNumber::Zero;
  return negative ? TNumber::Negative : TNumber::Positive;
}

// The descriptor parser: whether the candidate's descriptors are valid.
bool DescriptorsValid(const std::vector<std::string_view>& ADescriptors) {
  bool width = false, density = false, height = false;
  for (std::string_view descriptor : ADescriptors) {
    char last = descriptor.empty() ? '\0' : descriptor.back();
    // Splits a descriptor into its last character and the number before it: "100w" gives 'w' and
    // "100".
    std::string_view number = descriptor.substr(0, descriptor.empty() ? 0 : descriptor.size() - 1);
    // The suffix is compared case-sensitively, so "100W" reaches the final else and invalidates
    // the candidate.
    if (last == 'w' && ParseNonNegativeInteger(number) != TNumber::Invalid) {
      // A second width, or a width after a density, invalidates the candidate.
      if (width || density) return false;
      if (ParseNonNegativeInteger(number) == TNumber::Zero) return false;
      width = true;
    } else if (last == 'x' && ParseFloatingPoint(number) != TNumber::Invalid) {
      // A density cannot join any other descriptor: "100w 2x" and "2x 2x" both fail.
      if (width || density || height) return false;
      // Only a negative density is refused, so "0x" and "-0x" (which parses as Zero) are kept.
      if (ParseFloatingPoint(number) == TNumber::Negative) return false;
      density = true;
    } else if (last == 'h' && ParseNonNegativeInteger(number) != TNumber::Invalid) {
      // A height may appear once and never beside a density; whether a width is present is checked
      // only at the end.
      if (height || density) return false;
      if (ParseNonNegativeInteger(number) == TNumber::Zero) return false;
      height = true;
    } else {
      return false;
    }
  }
  // A height needs a width: "200h" alone fails, "100w 200h" passes, and no descriptors at all is
  // valid.
  return !height || width;
}

// Tokenizes the descriptors after a URL, from APos up to the ',' that ends
// the candidate (consumed) or the end.
size_t CollectDescriptors(std::string_view AValue, size_t APos, std::vector<std::string_view>& AOut) {
  enum { InDescriptor, InParens, AfterDescriptor } state = InDescriptor;
  while (APos < AValue.size() && IsSpace(AValue[APos])) ++APos;
  size_t start = APos;
  auto flush = [&](size_t AEnd) {
    // Only non-empty text is kept, so a ',' right after the URL's blanks adds no descriptor.
    if (AEnd > start) AOut.push_back(AValue.substr(start, AEnd - start));
  };
  for (; APos < AValue.size(); ++APos) {
    char c = AValue[APos];
    switch (state) {
      case InDescriptor:
        if (IsSpace(c)) {
          flush(APos);
          state = AfterDescriptor;
        } else if (c == ',') {
          flush(APos);
          // The comma that ends the candidate is consumed; the caller resumes after it.
          return APos + 1;
        } else if (c == '(') {
          // Inside parentheses, blanks and commas belong to the descriptor: in "1x (a, b), c" the
          // first candidate ends only at the comma after ')'.
          state = InParens;
        }
        break;
      case InParens:
        if (c == ')') state = InDescriptor;
        break;
      case AfterDescriptor:
        if (!IsSpace(c)) {
          state = InDescriptor;
          start = APos;
          // Steps back so the loop's increment re-reads this character in InDescriptor; a ','
          // after blanks ("1x , b") then ends the candidate.
          --APos;
        }
        break;
    }
  }
  // At the end, a descriptor still open, or an unclosed parenthesis, is kept; after blanks it was
  // already flushed.
  if (state != AfterDescriptor) flush(APos);
  return APos;
}

}  // namespace

void ParseSrcsetUrls(std::string_view AValue, std::vector<std::string_view>& AUrls) {
  std::vector<std::string_view> descriptors;
  size_t pos = 0;
  while (true) {
    while (pos < AValue.size() && (IsSpace(AValue[pos]) || AValue[pos] == ',')) ++pos;
    if (pos >= AValue.size()) return;
    size_t urlStart = pos;
    while (pos < AValue.size() && !IsSpace(AValue[pos])) ++pos;
    std::string_view url = AValue.substr(urlStart, pos - urlStart);
    descriptors.clear();
    // A URL ending in ',' has its trailing commas dropped and takes no descriptors: "a.png, b.png"
    // yields "a.png", then "b.png".
    if (url.back() == ',') {
      while (!url.empty() && url.back() == ',') url.remove_suffix(1);
    } else {
      pos = CollectDescriptors(AValue, pos, descriptors);
    }
    if (!url.empty() && DescriptorsValid(descriptors)) AUrls.push_back(url);
  }
}
