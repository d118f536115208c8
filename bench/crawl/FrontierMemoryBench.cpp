// Memory of the in-memory frontier: 100,000 URLs of a generated site
// (spread over a few hosts, as a crawl with --scope domain meets them)
// added, then half of them taken. The heap in use is read from the C
// library before and after; the figure is the bytes per URL beyond the
// URL's own bytes, whose bound is 1 KiB.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <string>

#include "crawl/MemoryFrontier.h"

namespace {

constexpr int Pages = 100000;

std::string HostOf(int AIndex) {
  return "http://docs" + std::to_string(AIndex % 4) + ".example.org";
}

std::string UrlOf(int AIndex) {
  return HostOf(AIndex) + "/library/section-" + std::to_string(AIndex / 100) + "/page-" +
         std::to_string(AIndex) + ".html?lang=en";
}

size_t HeapInUse() {
  return mallinfo2().uordblks;
}

void BM_FrontierMemory(benchmark::State& AState) {
  for (auto _ : AState) {
    size_t urlBytes = 0;
    size_t before = HeapInUse();
    {
      TMemoryFrontier frontier;
      for (int i = 0; i < Pages; ++i) {
        std::string url = UrlOf(i);
        urlBytes += url.size();
        frontier.Add(HostOf(i), url, 1);
      }
      size_t allWaiting = HeapInUse() - before;
      for (int i = 0; i < Pages / 2; ++i)
        frontier.Done(*frontier.Next(HostOf(i)));
      size_t halfDone = HeapInUse() - before;
      AState.counters["url_bytes_avg"] = double(urlBytes) / Pages;
      AState.counters["overhead_per_url_waiting"] = (double(allWaiting) - urlBytes) / Pages;
      AState.counters["overhead_per_url_half_done"] = (double(halfDone) - urlBytes) / Pages;
    }
  }
}
BENCHMARK(BM_FrontierMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
