// Searches whose backtracking grows exponentially with the input: with the
// memo each must end within 10 ms; without it (tmNever) the default step
// budget must end it within about a second.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "regex/RegExpr.h"

namespace {

struct TCase {
  uint32_t Modifiers;
  std::string Expression;
  std::string Subject;
};

// (x+x+)+y against 10,000 x's and "zy".
TCase NestedPlus() {
  TRegExpr defaults;
  return {defaults.Modifiers(), "(x+x+)+y", std::string(10000, 'x') + "zy"};
}

// A fuzzer's find: 124 bytes of optional atoms against 9 bytes, in the
// fuzz target's layout (modifiers, expression, 0xFF, subject).
TCase FuzzedOptionals() {
  const std::string hex =
      "3f0ab93f0a3f0a3f3f0ab93f0a3f0a3f0a3f2f3f0a3f0ab93f0a3f0a3f0a3f2f3f0a3f0a3f0ab93f0a3fb93f0a0a"
      "b93f0a3f0a0a3f3f2f3f0a3f0a3f0ab93f0a3fb93f0a3f0a3f0a3f0ab93f0a3fb93f0a0ab93f0a3f0a1a3f3f2f3f"
      "0a3f0a3f0ab93f0a3fb93f0a3f0a3f0a3f0a3f2f3f0a3f0a3f0a3f2f3fd40a3f0aff3f3f0a3f2f3f181818";
  std::string bytes;
  for (size_t i = 0; i < hex.size(); i += 2)
    bytes += char(std::strtol(hex.substr(i, 2).c_str(), nullptr, 16));
  size_t split = bytes.find('\xFF', 1);
  return {uint32_t(uint8_t(bytes[0]) & 63), bytes.substr(1, split - 1), bytes.substr(split + 1)};
}

// The same with the one byte it requires appended: the search can no
// longer stop at once and has to try the expression at every position.
TCase FuzzedOptionalsWithD4() {
  TCase c = FuzzedOptionals();
  c.Subject += '\xD4';
  return c;
}

// (.*a){12}c against 28 a's and "bc": a counted loop, so the loop's
// counter is part of the memo's key.
TCase CountedLoop() {
  TRegExpr defaults;
  return {defaults.Modifiers(), "(.*a){12}c", std::string(28, 'a') + "bc"};
}

void BM_Backtrack(benchmark::State& state, TCase (*make)(), TRegExpr::TMemoization mode) {
  const TCase c = make();
  TRegExpr regex;
  regex.SetModifiers(c.Modifiers);
  regex.SetExpression(c.Expression);
  regex.SetMemoization(mode);
  const char* outcome = "";
  for (auto _ : state) {
    try {
      outcome = regex.Exec(c.Subject) ? "found" : "not found";
    } catch (const ERegExpr& e) {
      outcome = e.ErrorNumber == reeStepBudgetExceeded ? "step budget" : "other error";
    }
  }
  state.SetLabel(outcome);
  state.counters["memo"] = regex.Memoized();
}

BENCHMARK_CAPTURE(BM_Backtrack, NestedPlusMemo, NestedPlus, TRegExpr::tmAuto)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Backtrack, NestedPlusBudget, NestedPlus, TRegExpr::tmNever)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK_CAPTURE(BM_Backtrack, FuzzedMemo, FuzzedOptionals, TRegExpr::tmAuto)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Backtrack, FuzzedBudget, FuzzedOptionals, TRegExpr::tmNever)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK_CAPTURE(BM_Backtrack, FuzzedD4Memo, FuzzedOptionalsWithD4, TRegExpr::tmAuto)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Backtrack, FuzzedD4Budget, FuzzedOptionalsWithD4, TRegExpr::tmNever)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK_CAPTURE(BM_Backtrack, CountedLoopMemo, CountedLoop, TRegExpr::tmAuto)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Backtrack, CountedLoopBudget, CountedLoop, TRegExpr::tmNever)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

}  // namespace
