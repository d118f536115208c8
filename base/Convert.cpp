/*
 * Every conversion shares one parser that checks the sign, the digits and the range against the
 * target type's bounds. The Try forms report failure, the strict forms turn it into EConvertError,
 * and the Def forms turn it into the default.
 */
#include "base/Convert.h"

#include <limits>

#include "base/Exception.h"
#include "base/Format.h"

namespace {

// Accumulates towards the sign so that the most negative value, whose
// magnitude has no positive counterpart, still parses.
bool ParseInteger(std::string_view text, int64_t low, int64_t high, int64_t& value) {
  size_t i = 0;
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    i = 1;
  }
  // Empty text and a lone sign are invalid.
  if (i == text.size()) return false;
  int64_t result = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c < '0' || c > '9') return false;
    int digit = c - '0';
    if (negative) {
      // Checked before multiplying, so result*10 never overflows. For int32, low is -2147483648;
      // with digit 8, (low+8)/10 is -214748364, so -214748364 may still take its last digit 8.
      if (result < (low + digit) / 10) return false;
      result = result * 10 - digit;
      if (result < low) return false;
    } else {
      // The same check for positive values: "2147483648" fails here once result is 214748364 and
      // the digit is 8.
      if (result > (high - digit) / 10) return false;
      result = result * 10 + digit;
      if (result > high) return false;
    }
  }
  value = result;
  return true;
}

[[noreturn]] void RaiseInvalidInteger(std::string_view text) {
  throw EConvertError(Format("'%s' is not a valid integer value", text));
}

}  // namespace

bool TryStrToInt(std::string_view text, int32_t& value) {
  int64_t wide = 0;
  if (!ParseInteger(text, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(),
                    wide)) {
    return false;
  }
  // Narrowing cannot change the value, since the parse already held it within int32 bounds.
  value = int32_t(wide);
  return true;
}

bool TryStrToInt64(std::string_view text, int64_t& value) {
  return ParseInteger(text, std::numeric_limits<int64_t>::min(),
                      std::numeric_limits<int64_t>::max(), value);
}

int32_t StrToInt(std::string_view text) {
  int32_t value = 0;
  if (!TryStrToInt(text, value)) RaiseInvalidInteger(text);
  return value;
}

int64_t StrToInt64(std::string_view text) {
  int64_t value = 0;
  if (!TryStrToInt64(text, value)) RaiseInvalidInteger(text);
  return value;
}

int32_t StrToIntDef(std::string_view text, int32_t def) {
  int32_t value = 0;
  return TryStrToInt(text, value) ? value : def;
}

int64_t StrToInt64Def(std::string_view text, int64_t def) {
  int64_t value = 0;
  return TryStrToInt64(text, value) ? value : def;
}

std::string IntToStr(int64_t value) {
  return std::to_string(value);
}
