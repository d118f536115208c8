// Compiles arbitrary expressions and runs them over small arbitrary inputs.
//
// Input layout: one byte of modifiers, then the expression and the subject
// separated by the first 0xFF byte (no separator: the subject is empty).
// Every outcome but a crash, a sanitizer report or a hang is fine: an
// ERegExpr is the expected way to refuse an expression or to end a search.
//
// Each search has a small step budget, so every input ends within a few
// milliseconds whatever its pattern; run the fuzzer with a -timeout of a
// second or two and a hang is a finding again. Every input is searched
// twice, without the memo and with it from the first step: when neither
// run ends in an error, both must find the same matches and groups.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "regex/RegExpr.h"

namespace {

constexpr uint64_t StepsPerSearch = 100000;
constexpr int MaxMatches = 64;

struct TRun {
  bool Failed = false;          // ended in an ERegExpr
  std::vector<int64_t> Groups;  // position and length of every register, per match
};

TRun Search(std::string_view expression, std::string_view subject, uint8_t modifiers,
            TRegExpr::TMemoization memo) {
  TRun run;
  TRegExpr regex;
  // Keep runaway patterns cheap: the limits, not memory or time, end them.
  regex.SetBacktrackLimit(size_t(1) << 20);
  regex.SetStepBudget(StepsPerSearch);
  regex.SetMemoization(memo);
  regex.SetModifiers(modifiers & 63);
  if (modifiers & 64) regex.SetLinePairedSeparator("");
  try {
    regex.SetExpression(expression);
    int matches = 0;
    for (bool found = regex.Exec(subject); found && matches < MaxMatches;
         found = regex.ExecNext()) {
      for (int32_t n = 0; n < 15; ++n) {
        std::string text = regex.MatchedText(n);
        int64_t pos = regex.MatchPos(n);
        int64_t len = regex.MatchLen(n);
        if (pos != -1 && (pos < 1 || len < 0 || size_t(pos - 1 + len) > subject.size()))
          __builtin_trap();
        if (text.size() != size_t(len < 0 ? 0 : len)) __builtin_trap();
        run.Groups.push_back(pos);
        run.Groups.push_back(len);
      }
      ++matches;
    }
  } catch (const ERegExpr&) {
    run.Failed = true;
  }
  return run;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  size_t split = rest.find('\xFF');
  std::string_view expression = rest.substr(0, split);
  std::string_view subject = split == std::string_view::npos ? "" : rest.substr(split + 1);
  if (subject.size() > 64) subject = subject.substr(0, 64);

  TRun plain = Search(expression, subject, data[0], TRegExpr::tmNever);
  TRun memo = Search(expression, subject, data[0], TRegExpr::tmAlways);
  if (!plain.Failed && !memo.Failed && plain.Groups != memo.Groups) __builtin_trap();
  return 0;
}
