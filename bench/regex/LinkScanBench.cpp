// The link scan over generated corpora: our engine (Exec/ExecNext, as
// ExtractLinks runs it), PCRE2 with JIT and RE2 on the same bytes. Before
// timing, all three must agree on the number of links and a checksum of
// their positions and lengths.
#include <benchmark/benchmark.h>

// Must be defined before pcre2.h is included: it selects the 8-bit code-unit API, which the
// pcre2_* calls below resolve to.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>
#include <re2/re2.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "Corpus.h"
#include "app/ExtractLinks.h"
#include "regex/RegExpr.h"

namespace {

// 32 << 20 = 33,554,432 bytes, the minimum size of each generated corpus.
constexpr size_t CorpusBytes = size_t(32) << 20;

// Holds what one full scan found: the number of matches and an order-sensitive fingerprint of
// their positions and lengths.
struct TScanResult {
  uint64_t Count = 0;
  uint64_t Checksum = 0;

  void Add(uint64_t offset, uint64_t length) {
    ++Count;
    // Each match is XORed in and then multiplied, with unsigned wraparound modulo 2^64, so the
    // same matches in a different order give a different checksum. For example, the first match at
    // offset 10 with length 4 makes the checksum 10000034 * 1099511628211.
    Checksum = (Checksum ^ (offset * 1000003 + length)) * 1099511628211ULL;
  }
  // Two scans agree only when both the count and the checksum are equal.
  bool operator==(const TScanResult&) const = default;
};

const std::string& HtmlCorpus() {
  // Built once, on the first call from main before any timing, and then shared by every check and
  // iteration.
  static const std::string corpus = MakeHtmlCorpus(CorpusBytes);
  return corpus;
}

const std::string& TextCorpus() {
  static const std::string corpus = MakeTextCorpus(CorpusBytes);
  return corpus;
}

TScanResult ScanOurs(const std::string& body) {
  TScanResult result;
  // A new TRegExpr is built and compiled on every call, so BM_Ours times the compile as well as
  // the scan.
  TRegExpr regex;
  regex.SetExpression(LinkPattern);
  for (bool found = regex.ExecInPlace(body); found; found = regex.ExecNext())
    result.Add(uint64_t(regex.MatchPos(0) - 1), uint64_t(regex.MatchLen(0)));
  return result;
}

class TPcre2Jit {
 public:
  TPcre2Jit() {
    int error = 0;
    PCRE2_SIZE offset = 0;
    FCode = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(LinkPattern.data()), LinkPattern.size(), 0,
                          &error, &offset, nullptr);
    // pcre2_jit_match needs the complete-mode JIT. A failed compile or JIT ends the process rather
    // than timing an interpreted fallback.
    if (!FCode || pcre2_jit_compile(FCode, PCRE2_JIT_COMPLETE) != 0) {
      std::fprintf(stderr, "PCRE2 compile or JIT failed\n");
      std::abort();
    }
    // Sized from the compiled pattern and reused for every match of every Scan.
    FData = pcre2_match_data_create_from_pattern(FCode, nullptr);
  }
  ~TPcre2Jit() {
    pcre2_match_data_free(FData);
    pcre2_code_free(FCode);
  }

  TScanResult Scan(const std::string& body) {
    TScanResult result;
    auto subject = reinterpret_cast<PCRE2_SPTR>(body.data());
    PCRE2_SIZE start = 0;
    // The pattern never matches empty, so each search resumes at the end
    // of the previous match, as ExecNext does.
    while (pcre2_jit_match(FCode, subject, body.size(), start, 0, FData, nullptr) > 0) {
      PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(FData);
      // ovector[0] and ovector[1] are the start and end offsets of the whole match.
      result.Add(ovector[0], ovector[1] - ovector[0]);
      start = ovector[1];
    }
    return result;
  }

 private:
  pcre2_code* FCode = nullptr;
  pcre2_match_data* FData = nullptr;
};

TScanResult ScanRe2(const RE2& regex, const std::string& body) {
  TScanResult result;
  re2::StringPiece input(body);
  re2::StringPiece match;
  size_t start = 0;
  // Searches body[start, size) unanchored. An nsubmatch of 1 fills only the whole match, not any
  // groups.
  while (regex.Match(input, start, body.size(), RE2::UNANCHORED, &match, 1)) {
    // The match points into body, so pointer subtraction gives its zero-based offset.
    size_t offset = size_t(match.data() - body.data());
    result.Add(offset, match.size());
    // Resumes at the end of the previous match, as the PCRE2 scan does.
    start = offset + match.size();
  }
  return result;
}

const RE2& Re2Link() {
  // Compiled once and shared; every later call returns the same object.
  static const RE2 regex{std::string(LinkPattern)};
  return regex;
}

// The engines must agree before any of them is timed.
void CheckSameMatches(const char* name, const std::string& corpus) {
  // Every engine scans the whole corpus once here, untimed. A difference in count or checksum
  // aborts before any benchmark runs.
  TPcre2Jit pcre;
  TScanResult ours = ScanOurs(corpus);
  TScanResult pcreResult = pcre.Scan(corpus);
  TScanResult re2Result = ScanRe2(Re2Link(), corpus);
  std::fprintf(stderr, "%s corpus: %zu bytes, %llu links\n", name, corpus.size(),
               static_cast<unsigned long long>(ours.Count));
  if (!(ours == pcreResult) || !(ours == re2Result)) {
    std::fprintf(stderr, "%s: engines disagree: ours %llu, PCRE2 %llu, RE2 %llu links\n", name,
                 static_cast<unsigned long long>(ours.Count),
                 static_cast<unsigned long long>(pcreResult.Count),
                 static_cast<unsigned long long>(re2Result.Count));
    std::abort();
  }
}

void Report(benchmark::State& state, const std::string& corpus, const TScanResult& result) {
  // Throughput is the whole corpus per iteration, so rates are bytes of input per second.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(corpus.size()));
  // The link count of the last iteration, reported next to the timing.
  state.counters["links"] = double(result.Count);
}

void BM_Ours(benchmark::State& state, const std::string& (*corpus)()) {
  TScanResult result;
  for (auto _ : state) {
    // corpus() returns the static string by reference, so no corpus is rebuilt inside the timed
    // loop.
    result = ScanOurs(corpus());
    benchmark::DoNotOptimize(result);
  }
  Report(state, corpus(), result);
}

// Times the full extraction. Its output length is reported, but it is never compared with the
// other engines.
void BM_ExtractLinks(benchmark::State& state, const std::string& (*corpus)()) {
  size_t bytes = 0;
  for (auto _ : state) {
    std::string links = ExtractLinks(corpus());
    bytes = links.size();
    benchmark::DoNotOptimize(links);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(corpus().size()));
  state.counters["result_bytes"] = double(bytes);
}

void BM_Pcre2Jit(benchmark::State& state, const std::string& (*corpus)()) {
  TPcre2Jit pcre;
  TScanResult result;
  for (auto _ : state) {
    result = pcre.Scan(corpus());
    benchmark::DoNotOptimize(result);
  }
  Report(state, corpus(), result);
}

void BM_Re2(benchmark::State& state, const std::string& (*corpus)()) {
  TScanResult result;
  for (auto _ : state) {
    result = ScanRe2(Re2Link(), corpus());
    benchmark::DoNotOptimize(result);
  }
  Report(state, corpus(), result);
}

// Each engine runs on both corpora; ExtractLinks runs on the HTML corpus only.
BENCHMARK_CAPTURE(BM_Ours, Html, HtmlCorpus)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Pcre2Jit, Html, HtmlCorpus)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Re2, Html, HtmlCorpus)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ExtractLinks, Html, HtmlCorpus)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Ours, Text, TextCorpus)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Pcre2Jit, Text, TextCorpus)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Re2, Text, TextCorpus)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Builds both corpora and checks agreement before benchmark::Initialize, so a mismatch stops the
  // run before any timing.
  CheckSameMatches("html", HtmlCorpus());
  CheckSameMatches("text", TextCorpus());
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
