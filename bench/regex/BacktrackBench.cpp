// Searches whose backtracking grows exponentially with the input: with the
// memo each must end within 10 ms; without it (tmNever) the default step
// budget must end it within about a second.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "regex/RegExpr.h"
#include "tests/regex/FuzzedExpression.h"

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

// The fuzzer's find of FuzzedExpression.h, as it was filed.
TCase FuzzedOptionals() {
  const TFuzzedExpression fuzzed = FuzzedOptionalAtoms();
  return {fuzzed.Modifiers, fuzzed.Expression, fuzzed.Subject};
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
