// The links of a generated 10 MiB page (about 100,000 links of every kind,
// a <base href> near the top):
//   - TPageLinks (tokenizer, link rules and URL resolution) on the page in
//     64 KiB pieces, against gumbo parsing the same page and walking its
//     tree for the link attributes;
//   - `linkgrab-cli --html URL` end to end against `lynx -dump -listonly
//     URL`, both fetching the page from nginx on loopback;
//   - the peak memory of `linkgrab-cli --html` on a 256 MiB page.
// The ratios are printed at the end.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/html/GumboLinks.h"
#include "bench/html/LinkPage.h"
#include "links/PageLinks.h"
#include "tests/support/NginxServer.h"
#include "tests/support/ProgramRun.h"

namespace {

constexpr size_t PageBytes = size_t(10) << 20;
constexpr size_t BigPageBytes = size_t(256) << 20;
constexpr size_t PieceBytes = size_t(64) << 10;
constexpr const char* PageUrl = "https://www.example.org/docs/3/index.html";

const std::string& Page() {
  static const std::string page = MakeLinkPage(PageBytes);
  return page;
}

std::map<std::string, double>& Seconds() {
  static std::map<std::string, double> seconds;
  return seconds;
}

void BM_PageLinks(benchmark::State& state) {
  const std::string& page = Page();
  size_t links = 0;
  for (auto _ : state) {
    size_t count = 0;
    TPageLinks pageLinks(PageUrl, [&count](const TPageLink&) { ++count; });
    for (size_t pos = 0; pos < page.size(); pos += PieceBytes)
      pageLinks.Feed(std::string_view(page).substr(pos, PieceBytes));
    pageLinks.Finish();
    links = count;
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(page.size()));
  state.counters["links"] = double(links);
}

void BM_Gumbo(benchmark::State& state) {
  MeasureGumbo(state, Page());
}

struct TRun {
  double Seconds = 0;
  long PeakKb = 0;
  size_t Lines = 0;
  int Status = -1;
};

// The peak resident memory of a running process so far. Not the rusage
// of wait4: a child forked from this large process starts its count with
// this process's own peak.
long PeakKbOf(pid_t APid) {
  FILE* status = std::fopen(("/proc/" + std::to_string(APid) + "/status").c_str(), "r");
  if (!status) return 0;
  char line[256];
  long kb = 0;
  while (std::fgets(line, sizeof line, status))
    if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1) break;
  std::fclose(status);
  return kb;
}

// Runs AArgs with its output read and counted here (as a pipe reader
// would), sampling its peak memory every 10 ms until it ends.
TRun RunCounted(const std::vector<std::string>& AArgs) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  std::vector<std::string> args = AArgs;
  std::vector<char*> argv;
  for (std::string& arg : args)
    argv.push_back(arg.data());
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    const int devNull = open("/dev/null", O_WRONLY);
    dup2(devNull, STDERR_FILENO);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(fds[1]);
  TRun run;
  char buffer[65536];
  for (;;) {
    pollfd readable{fds[0], POLLIN, 0};
    if (poll(&readable, 1, 10) == 0) {
      run.PeakKb = std::max(run.PeakKb, PeakKbOf(pid));
      continue;
    }
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i)
      run.Lines += buffer[i] == '\n';
    run.PeakKb = std::max(run.PeakKb, PeakKbOf(pid));
  }
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  run.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

struct TServer {
  NginxServer Nginx;
  TServer() {
    Nginx.WriteFile("page.html", Page());
    Nginx.WriteFile("big.html", MakeLinkPage(BigPageBytes));
    if (!Nginx.Start()) throw std::runtime_error("nginx: " + Nginx.Error());
  }
};

TServer& Server() {
  static TServer server;
  return server;
}

void RunProgramBench(benchmark::State& state, const std::string& AName,
                     const std::vector<std::string>& AArgs) {
  TRun best;
  for (auto _ : state) {
    const TRun run = RunCounted(AArgs);
    if (run.Status != 0) state.SkipWithError((AName + " failed").c_str());
    state.SetIterationTime(run.Seconds);
    if (best.Seconds == 0 || run.Seconds < best.Seconds) best = run;
  }
  state.counters["lines"] = double(best.Lines);
  state.counters["peak_MiB"] = double(best.PeakKb) / 1024;
  Seconds()[AName] = best.Seconds;
}

void BM_CliHtml(benchmark::State& state) {
  RunProgramBench(state, "cli",
                  {BinDir() + "/linkgrab-cli", "--html", Server().Nginx.Url("/page.html")});
}

void BM_LynxListOnly(benchmark::State& state) {
  RunProgramBench(state, "lynx",
                  {"lynx", "-dump", "-listonly", "-nonumbers", Server().Nginx.Url("/page.html")});
}

void BM_CliHtmlPeakMemory256MiB(benchmark::State& state) {
  TRun run;
  for (auto _ : state) {
    run = RunCounted({BinDir() + "/linkgrab-cli", "--html", Server().Nginx.Url("/big.html")});
    if (run.Status != 0) state.SkipWithError("linkgrab-cli failed");
    state.SetIterationTime(run.Seconds);
  }
  state.counters["links"] = double(run.Lines);
  state.counters["peak_MiB"] = double(run.PeakKb) / 1024;
}

}  // namespace

BENCHMARK(BM_PageLinks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Gumbo)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CliHtml)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
// lynx takes minutes on the page: one run.
BENCHMARK(BM_LynxListOnly)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_CliHtmlPeakMemory256MiB)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const auto& seconds = Seconds();
  if (seconds.count("cli") && seconds.count("lynx") && seconds.at("lynx") > 0)
    std::printf("linkgrab-cli --html / lynx -dump -listonly (best wall time): %.3f\n",
                seconds.at("cli") / seconds.at("lynx"));
  return 0;
}
