// The streaming link scanner against gumbo (parse and walk its tree for
// the same links) on the same generated 10 MiB page. The page arrives in
// 64 KiB pieces, as a download does.
#include <benchmark/benchmark.h>

#include "bench/html/GumboLinks.h"
#include "bench/html/LinkPage.h"
#include "html/HtmlLinkScanner.h"

namespace {

constexpr size_t PageBytes = size_t(10) << 20;
constexpr size_t PieceBytes = size_t(64) << 10;

const std::string& Page() {
  static const std::string page = MakeLinkPage(PageBytes);
  return page;
}

class TCountingSink : public THtmlLinkSink {
 public:
  void OnLink(const THtmlLink& ALink) override {
    ++Links;
    Bytes += ALink.Value.size();
  }
  void OnBase(std::string_view) override {}
  size_t Links = 0;
  size_t Bytes = 0;
};

void BM_HtmlLinkScanner(benchmark::State& state) {
  const std::string& page = Page();
  size_t links = 0;
  for (auto _ : state) {
    TCountingSink sink;
    THtmlLinkScanner scanner(sink);
    for (size_t pos = 0; pos < page.size(); pos += PieceBytes)
      scanner.Feed(std::string_view(page).substr(pos, PieceBytes));
    scanner.Finish();
    benchmark::DoNotOptimize(sink.Bytes);
    links = sink.Links;
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(page.size()));
  state.counters["links"] = double(links);
}

void BM_Gumbo(benchmark::State& state) {
  MeasureGumbo(state, Page());
}

}  // namespace

BENCHMARK(BM_HtmlLinkScanner)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Gumbo)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
