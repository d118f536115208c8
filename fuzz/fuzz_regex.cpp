// Compiles arbitrary expressions and runs them over small arbitrary inputs.
//
// Input layout: one byte of modifiers, then the expression and the subject
// separated by the first 0xFF byte (no separator: the subject is empty).
// Every outcome but a crash, a sanitizer report or a hang is fine: an
// ERegExpr is the expected way to refuse an expression.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "regex/RegExpr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  size_t split = rest.find('\xFF');
  std::string_view expression = rest.substr(0, split);
  std::string_view subject = split == std::string_view::npos ? "" : rest.substr(split + 1);
  if (subject.size() > 64) subject = subject.substr(0, 64);

  TRegExpr regex;
  // Keep runaway patterns cheap: the limit, not memory, ends them.
  regex.SetBacktrackLimit(size_t(1) << 20);
  regex.SetModifiers(data[0] & 63);
  if (data[0] & 64) regex.SetLinePairedSeparator("");
  try {
    regex.SetExpression(expression);
    int matches = 0;
    for (bool found = regex.Exec(subject); found && matches < 64; found = regex.ExecNext()) {
      for (int32_t n = 0; n < 15; ++n) {
        std::string text = regex.MatchedText(n);
        int64_t pos = regex.MatchPos(n);
        int64_t len = regex.MatchLen(n);
        if (pos != -1 && (pos < 1 || len < 0 || size_t(pos - 1 + len) > subject.size()))
          __builtin_trap();
        if (text.size() != size_t(len < 0 ? 0 : len)) __builtin_trap();
      }
      ++matches;
    }
  } catch (const ERegExpr&) {
  }
  return 0;
}
