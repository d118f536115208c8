// The HTTP client compared with curl against the same nginx on loopback, in
// the same run:
//   - one 1 GiB download into a null stream (curl: -o /dev/null), with the
//     default RecvBufferSize of 32 KiB and with 128 KiB (curl reads about
//     100 KiB per receive);
//   - 2,000 GETs of a 10 KiB page over one keep-alive connection (curl: all
//     URLs in one process, each written to /dev/null), the two taking turns;
//   - FetchText of a 256 MiB body: the peak memory it adds, as a multiple of
//     the body size.
// The ratios are printed at the end.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/http/CurlComparison.h"
#include "http/IdHTTP.h"
#include "tests/support/NginxServer.h"

namespace {

constexpr long long kBigBytes = 1LL << 30;
constexpr long long kTextBytes = 256LL << 20;
constexpr int kPageBytes = 10 * 1024;
constexpr int kPageRequests = 2000;

NginxServer& Server() {
  static std::unique_ptr<NginxServer> server = [] {
    auto s = std::make_unique<NginxServer>();
    s->WriteSparseFile("big.bin", kBigBytes);
    s->WriteSparseFile("text.bin", kTextBytes);
    s->WriteFile("page.html", std::string(kPageBytes, 'p'));
    if (!s->Start()) throw std::runtime_error("nginx: " + s->Error());
    return s;
  }();
  return *server;
}

// Best wall time of each benchmark, for the ratios.
void BM_Download1GiB_Ours(benchmark::State& state) {
  std::string url = Server().Url("/big.bin");
  for (auto _ : state) {
    TIdHTTP http;
    http.RecvBufferSize = int(state.range(0));
    TNullStream sink;
    double start = Now();
    http.FetchToStream(url, &sink);
    Record("download ours " + std::to_string(state.range(0) / 1024) + " KiB", Now() - start);
    if (sink.Size() != kBigBytes) state.SkipWithError("short body");
  }
  state.SetBytesProcessed(state.iterations() * kBigBytes);
}

void BM_Download1GiB_Curl(benchmark::State& state) {
  std::string url = Server().Url("/big.bin");
  for (auto _ : state) {
    double start = Now();
    RunCurl({"-o", "/dev/null", url});
    Record("download curl", Now() - start);
  }
  state.SetBytesProcessed(state.iterations() * kBigBytes);
}

// Ours and curl take turns within each iteration, so that a change in the
// machine's load in the middle of the run weighs on both alike.
void KeepAliveOurs(const std::string& AUrl, benchmark::State& AState) {
  TIdHTTP http;
  double start = Now();
  for (int i = 0; i < kPageRequests; ++i) {
    if (http.FetchText(AUrl).size() != size_t(kPageBytes)) AState.SkipWithError("short body");
  }
  Record("keep-alive ours", Now() - start);
}

void KeepAliveCurl(const std::string& AConfig) {
  double start = Now();
  RunCurl({"-K", AConfig});
  Record("keep-alive curl", Now() - start);
}

void BM_KeepAlive2000_OursAndCurl(benchmark::State& state) {
  std::string url = Server().Url("/page.html");
  std::string config = Server().Dir() + "/curl-urls.txt";
  {
    std::ofstream out(config);
    for (int i = 0; i < kPageRequests; ++i)
      out << "url = \"" << url << "\"\noutput = \"/dev/null\"\n";
  }
  bool oursFirst = true;
  for (auto _ : state) {
    if (oursFirst) KeepAliveOurs(url, state);
    KeepAliveCurl(config);
    if (!oursFirst) KeepAliveOurs(url, state);
    oursFirst = !oursFirst;
  }
}

// Kilobytes of a "VmHWM:"/"VmRSS:" line of /proc/self/status.
long long StatusKb(const std::string& AField) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(AField, 0) == 0) return std::stoll(line.substr(AField.size()));
  }
  return -1;
}

void BM_FetchText256MiB_Memory(benchmark::State& state) {
  std::string url = Server().Url("/text.bin");
  double worst = 0;
  for (auto _ : state) {
    TIdHTTP http;
    // Resets the peak to the current size, so the peak below is this
    // request's.
    std::ofstream("/proc/self/clear_refs") << "5";
    long long base = StatusKb("VmRSS:");
    std::string text = http.FetchText(url);
    long long peak = StatusKb("VmHWM:");
    if (text.size() != size_t(kTextBytes)) state.SkipWithError("short body");
    worst = std::max(worst, double(peak - base) * 1024.0 / double(kTextBytes));
  }
  state.counters["peak_per_body"] = worst;
  BestSeconds()["memory peak per body"] = worst;
}

BENCHMARK(BM_Download1GiB_Ours)
    ->Arg(32768)
    ->Arg(131072)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Download1GiB_Curl)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeepAlive2000_OursAndCurl)->Iterations(7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FetchText256MiB_Memory)->Iterations(2)->Unit(benchmark::kMillisecond);

void PrintRatio(const char* AWhat, const std::string& AOurs, const std::string& ACurl) {
  auto& best = BestSeconds();
  if (!best.count(AOurs) || !best.count(ACurl)) return;
  std::printf("%-28s ours %.3f s  curl %.3f s  ratio ours/curl %.2f\n", AWhat, best[AOurs],
              best[ACurl], best[AOurs] / best[ACurl]);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintRatio("1 GiB download, 32 KiB recv", "download ours 32 KiB", "download curl");
  PrintRatio("1 GiB download, 128 KiB recv", "download ours 128 KiB", "download curl");
  PrintRatio("2000 keep-alive GETs", "keep-alive ours", "keep-alive curl");
  if (BestSeconds().count("memory peak per body")) {
    std::printf("%-28s peak memory %.2f x body\n", "FetchText 256 MiB",
                BestSeconds()["memory peak per body"]);
  }
  return 0;
}
