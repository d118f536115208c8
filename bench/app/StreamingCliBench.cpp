// linkgrab-cli streaming a large body, against curl, in the same run:
//   - `linkgrab-cli -o - URL` piped to a reader, for 1 GiB framed three ways:
//     by Content-Length (nginx), chunked, and ended by the close (both from
//     a small streaming server in this program); curl: `curl -s URL` piped
//     to the same reader. Ours and curl run in turns; the best wall and
//     processor time of 3 runs each, and the peak memory (maximum resident
//     set) of the downloading process.
//   - `linkgrab-cli URL` (link mode) on a 1 GiB body without links (from the
//     small server, ended by the close) against `curl -s URL | grep -oE`
//     with the link pattern: the best wall time of each and our peak memory.
// The figures and ratios are printed at the end.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "tests/support/LoopbackListener.h"
#include "tests/support/NginxServer.h"
#include "tests/support/ProgramRun.h"

namespace {

constexpr long long kBigBytes = 1LL << 30;
constexpr size_t kServerBlock = 64 * 1024;

// Answers every request with kBigBytes, chunked for a path that holds
// "chunked", otherwise without a length and ended by closing. One
// connection at a time, which is all a download needs.
class StreamingServer {
 public:
  StreamingServer() : FListener(4) {
    FThread = std::thread([this] { Run(); });
  }
  ~StreamingServer() {
    FStop = true;
    FThread.join();
  }
  std::string Url(const std::string& APath) const {
    return "http://127.0.0.1:" + std::to_string(FListener.Port()) + APath;
  }

 private:
  void Run() {
    while (!FStop) {
      pollfd p{FListener.Fd(), POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      int fd = accept4(FListener.Fd(), nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      Serve(fd);
      close(fd);
    }
  }

  bool SendAll(int AFd, const char* AData, size_t ACount) {
    while (ACount > 0) {
      ssize_t n = send(AFd, AData, ACount, MSG_NOSIGNAL);
      if (n <= 0) return false;
      AData += n;
      ACount -= size_t(n);
    }
    return true;
  }

  void Serve(int AFd) {
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
      ssize_t n = recv(AFd, buffer, sizeof buffer, 0);
      if (n <= 0) return;
      request.append(buffer, size_t(n));
    }
    const bool chunked = request.find("chunked") < request.find("\r\n");
    const std::string head = chunked ? "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                     : "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n";
    if (!SendAll(AFd, head.data(), head.size())) return;
    char size[32];
    const int sizeLength = std::snprintf(size, sizeof size, "%zx\r\n", kServerBlock);
    for (long long sent = 0; sent < kBigBytes && !FStop; sent += kServerBlock) {
      if (chunked && !SendAll(AFd, size, size_t(sizeLength))) return;
      if (!SendAll(AFd, FBlock.data(), FBlock.size())) return;
      if (chunked && !SendAll(AFd, "\r\n", 2)) return;
    }
    if (chunked) SendAll(AFd, "0\r\n\r\n", 5);
  }

  LoopbackListener FListener;
  std::atomic<bool> FStop{false};
  // Lines of text without a link, so that grep meets lines of a usual
  // length in the link mode's comparison.
  std::string FBlock = [] {
    std::string line(63, 'b');
    line += '\n';
    std::string block;
    while (block.size() < kServerBlock)
      block += line;
    return block.substr(0, kServerBlock);
  }();
  std::thread FThread;
};

struct Servers {
  NginxServer Nginx;
  std::unique_ptr<StreamingServer> Streaming;
  Servers() {
    Nginx.WriteSparseFile("big.bin", kBigBytes);
    if (!Nginx.Start()) throw std::runtime_error("nginx: " + Nginx.Error());
    Streaming = std::make_unique<StreamingServer>();
  }
};

Servers& Shared() {
  static Servers servers;
  return servers;
}

struct PipedRun {
  double Seconds = 0;
  long long Bytes = 0;
  long long PeakKb = 0;
  double CpuSeconds = 0;
  int Status = -1;
};

// Runs AArgs with its standard output into a pipe that this process reads
// and drops, as a reader at the end of a shell pipe would.
PipedRun RunPiped(const std::vector<std::string>& AArgs) {
  PipedRun run;
  const auto start = std::chrono::steady_clock::now();
  const ProgramResult result = RunProgramPiped(
      AArgs, [&](const char*, size_t ACount) { run.Bytes += (long long)ACount; }, 600000);
  run.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.PeakKb = result.PeakKb;
  run.CpuSeconds = result.CpuSeconds;
  run.Status = result.Status;
  return run;
}

// Best time, least processor time and largest peak of each named run.
struct Figures {
  double BestSeconds = 1e9;
  double BestCpuSeconds = 1e9;
  long long PeakKb = 0;
};
std::map<std::string, Figures>& AllFigures() {
  static std::map<std::string, Figures> figures;
  return figures;
}

// One run of a command into the named figures; false (and the benchmark
// skipped) when it failed or delivered the wrong length.
bool MeasureOnce(benchmark::State& AState, const std::string& AName,
                 const std::vector<std::string>& AArgs, long long AExpectedBytes) {
  Figures& figures = AllFigures()[AName];
  const PipedRun run = RunPiped(AArgs);
  if (run.Status != 0) {
    AState.SkipWithError((AName + ": exit status " + std::to_string(run.Status)).c_str());
    return false;
  }
  if (AExpectedBytes >= 0 && run.Bytes != AExpectedBytes) {
    AState.SkipWithError((AName + ": wrong length " + std::to_string(run.Bytes)).c_str());
    return false;
  }
  figures.BestSeconds = std::min(figures.BestSeconds, run.Seconds);
  figures.BestCpuSeconds = std::min(figures.BestCpuSeconds, run.CpuSeconds);
  figures.PeakKb = std::max(figures.PeakKb, run.PeakKb);
  AState.counters[AName + " peak_MiB"] = double(figures.PeakKb) / 1024.0;
  return true;
}

std::string Cli() {
  return BinDir() + "/linkgrab-cli";
}

std::string SourceUrl(int ASource) {
  switch (ASource) {
    case 0:
      return Shared().Nginx.Url("/big.bin");
    case 1:
      return Shared().Streaming->Url("/chunked");
    default:
      return Shared().Streaming->Url("/close");
  }
}

const char* SourceName(int ASource) {
  static const char* names[] = {"length", "chunked", "close"};
  return names[ASource];
}

// Ours and curl take turns, so that a change in the machine's load
// between them does not decide the ratio.
void BM_PipeOut(benchmark::State& AState) {
  const int source = int(AState.range(0));
  const std::string name = SourceName(source);
  const std::string url = SourceUrl(source);
  for (auto _ : AState) {
    if (!MeasureOnce(AState, "ours " + name, {Cli(), "-o", "-", url}, kBigBytes)) return;
    if (!MeasureOnce(AState, "curl " + name, {"/usr/bin/curl", "-s", "-S", "--fail", url},
                     kBigBytes)) {
      return;
    }
  }
}

// The link pattern as an extended regular expression of grep (which exits
// with 1 when it finds nothing).
constexpr const char* kGrepLinkPattern = "h?ttp://[a-zA-Z0-9+.;/$?%!*:,~_&@=-]+";

void BM_LinkMode1GiB(benchmark::State& AState) {
  const std::string url = Shared().Streaming->Url("/close");
  for (auto _ : AState) {
    if (!MeasureOnce(AState, "link mode", {Cli(), url}, 0)) return;
    if (!MeasureOnce(
            AState, "curl | grep",
            {"sh", "-c",
             "curl -s '" + url + "' | LC_ALL=C grep -oE '" + kGrepLinkPattern + "'; [ $? -le 1 ]"},
            0)) {
      return;
    }
  }
}

BENCHMARK(BM_PipeOut)->DenseRange(0, 2)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinkMode1GiB)->Iterations(3)->Unit(benchmark::kMillisecond);

void PrintFigures() {
  auto& all = AllFigures();
  for (int source = 0; source < 3; ++source) {
    const std::string name = SourceName(source);
    if (!all.count("ours " + name) || !all.count("curl " + name)) continue;
    const Figures& ours = all["ours " + name];
    const Figures& curl = all["curl " + name];
    std::printf(
        "-o - of 1 GiB (%-7s)  ours %.3f s, cpu %.3f s, %.1f MiB   curl %.3f s, cpu %.3f s, "
        "%.1f MiB   ratios ours/curl: time %.2f cpu %.2f\n",
        name.c_str(), ours.BestSeconds, ours.BestCpuSeconds, double(ours.PeakKb) / 1024.0,
        curl.BestSeconds, curl.BestCpuSeconds, double(curl.PeakKb) / 1024.0,
        ours.BestSeconds / curl.BestSeconds, ours.BestCpuSeconds / curl.BestCpuSeconds);
  }
  if (all.count("link mode") && all.count("curl | grep")) {
    const Figures& link = all["link mode"];
    const Figures& grep = all["curl | grep"];
    std::printf(
        "link mode on 1 GiB          ours %.3f s, %.1f MiB   curl | grep %.3f s   ratio %.2f\n",
        link.BestSeconds, double(link.PeakKb) / 1024.0, grep.BestSeconds,
        link.BestSeconds / grep.BestSeconds);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintFigures();
  return 0;
}
