// Reading over loopback through the connection compared with a plain recv
// loop using the same 32 KiB buffer, in the same run:
//   - 1 GiB into a null stream with ReadIntoStream;
//   - 100 MiB of 100-byte lines with ReadLine.
// The ratios to the plain loop are printed at the end.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <time.h>

#include <benchmark/benchmark.h>

#include "base/Stream.h"
#include "tcp/IdTCPClient.h"
#include "tests/support/LoopbackListener.h"

namespace {

constexpr int64_t kStreamBytes = int64_t(1) << 30;
constexpr int64_t kLineBytes = int64_t(100) << 20;
constexpr int kLineLength = 100;
constexpr int kBufferSize = 32768;

// Serves one connection: sends ATotal bytes of 100-byte lines, then closes.
class Sender {
 public:
  explicit Sender(int64_t ATotal) : FListener(1) {
    FThread = std::thread([this, ATotal] { Serve(ATotal); });
  }
  ~Sender() { FThread.join(); }
  int Port() const { return FListener.Port(); }

 private:
  void Serve(int64_t ATotal) {
    std::string line(kLineLength - 1, 'x');
    line.push_back('\n');
    std::string block;
    while (block.size() + line.size() <= 256 * 1024)
      block += line;
    int fd = accept4(FListener.Fd(), nullptr, nullptr, SOCK_CLOEXEC);
    // The stream repeats the block, which holds whole lines.
    for (int64_t sent = 0; sent < ATotal;) {
      size_t at = size_t(sent % int64_t(block.size()));
      size_t piece = size_t(std::min<int64_t>(ATotal - sent, int64_t(block.size() - at)));
      ssize_t n = send(fd, block.data() + at, piece, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += n;
    }
    close(fd);
  }

  LoopbackListener FListener;
  std::thread FThread;
};

int ConnectPlain(int APort) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(uint16_t(APort));
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    throw std::runtime_error("connect failed");
  }
  return fd;
}

// Wall and CPU time of one transfer on the receiving thread.
struct Times {
  double Wall = 0;
  double Cpu = 0;
};

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

template <class F>
Times Timed(F AWork) {
  auto start = std::chrono::steady_clock::now();
  double cpu = ThreadCpuSeconds();
  AWork();
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
          ThreadCpuSeconds() - cpu};
}

// Bytes per second of every round, by wall time and by the receiving
// thread's CPU time (the latter barely depends on load elsewhere).
std::map<std::string, std::vector<double>> WallRates;
std::map<std::string, std::vector<double>> CpuRates;

void Record(benchmark::State& AState, const std::string& AName, int64_t ABytes, Times ATimes) {
  AState.SetIterationTime(ATimes.Wall);
  WallRates[AName].push_back(double(ABytes) / ATimes.Wall);
  CpuRates[AName].push_back(double(ABytes) / ATimes.Cpu);
}

double Median(std::vector<double> AValues) {
  std::sort(AValues.begin(), AValues.end());
  return AValues[AValues.size() / 2];
}

int64_t PlainRecvLoop(int64_t ATotal) {
  Sender sender(ATotal);
  int fd = ConnectPlain(sender.Port());
  static char buffer[kBufferSize];
  int64_t received = 0;
  for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;)
    received += n;
  close(fd);
  return received;
}

void BM_PlainRecv1GiB(benchmark::State& AState) {
  for (auto _ : AState) {
    int64_t received = 0;
    Times seconds = Timed([&] { received = PlainRecvLoop(kStreamBytes); });
    if (received != kStreamBytes) AState.SkipWithError("short transfer");
    Record(AState, "plain1g", received, seconds);
  }
  AState.SetBytesProcessed(AState.iterations() * kStreamBytes);
}

void BM_ReadIntoStream1GiB(benchmark::State& AState) {
  for (auto _ : AState) {
    Sender sender(kStreamBytes);
    TIdTCPClient client;
    client.SetHost("127.0.0.1");
    client.SetPort(sender.Port());
    TNullStream sink;
    Times seconds = Timed([&] {
      client.EstablishConnection();
      client.ReadIntoStream(sink, kStreamBytes, false);
    });
    client.CloseConnection();
    if (sink.Size() != kStreamBytes) AState.SkipWithError("short transfer");
    Record(AState, "stream1g", sink.Size(), seconds);
  }
  AState.SetBytesProcessed(AState.iterations() * kStreamBytes);
}

void BM_PlainRecv100MiB(benchmark::State& AState) {
  for (auto _ : AState) {
    int64_t received = 0;
    Times seconds = Timed([&] { received = PlainRecvLoop(kLineBytes); });
    if (received != kLineBytes) AState.SkipWithError("short transfer");
    Record(AState, "plain100m", received, seconds);
  }
  AState.SetBytesProcessed(AState.iterations() * kLineBytes);
}

void BM_ReadLine100MiB(benchmark::State& AState) {
  for (auto _ : AState) {
    Sender sender(kLineBytes);
    TIdTCPClient client;
    client.SetHost("127.0.0.1");
    client.SetPort(sender.Port());
    int64_t lines = 0;
    Times seconds = Timed([&] {
      client.EstablishConnection();
      for (int64_t i = 0; i < kLineBytes / kLineLength; ++i) {
        benchmark::DoNotOptimize(client.ReadLine());
        ++lines;
      }
    });
    client.CloseConnection();
    Record(AState, "lines100m", lines * kLineLength, seconds);
  }
  AState.SetBytesProcessed(AState.iterations() * kLineBytes);
}

void PrintRatio(const char* AWhat, const std::string& AOf, const std::string& ATo, double ATarget) {
  if (!WallRates.count(AOf) || !WallRates.count(ATo)) return;
  std::printf(
      "%s: %.0f%% of the plain recv loop by wall time, %.0f%% by receiver CPU time"
      " (target >= %.0f%%)\n",
      AWhat, 100 * Median(WallRates[AOf]) / Median(WallRates[ATo]),
      100 * Median(CpuRates[AOf]) / Median(CpuRates[ATo]), ATarget * 100);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Rounds alternate between the plain loop and the connection, and the
  // ratios use the best round of each, so that load from elsewhere on the
  // machine weighs on both sides alike.
  for (int round = 1; round <= 3; ++round) {
    const std::string suffix = "/round:" + std::to_string(round);
    for (auto [name, function, iterations] :
         {std::tuple{"PlainRecv1GiB", &BM_PlainRecv1GiB, 1},
          std::tuple{"ReadIntoStream1GiB", &BM_ReadIntoStream1GiB, 1},
          std::tuple{"PlainRecv100MiB", &BM_PlainRecv100MiB, 2},
          std::tuple{"ReadLine100MiB", &BM_ReadLine100MiB, 2}}) {
      benchmark::RegisterBenchmark((std::string(name) + suffix).c_str(), function)
          ->Iterations(iterations)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
    }
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintRatio("ReadIntoStream, 1 GiB", "stream1g", "plain1g", 0.8);
  PrintRatio("ReadLine, 100 MiB of 100-byte lines", "lines100m", "plain100m", 0.5);
  return 0;
}
