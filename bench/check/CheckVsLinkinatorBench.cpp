// linkgrab-cli --check against linkinator 7 on a generated site of a few
// hundred pages served by a local nginx, with broken links injected: both
// get every page's URL and the same concurrency, and must find the same
// broken links. Printed at the end: the ratio of their wall-clock times,
// of their peak memory (GNU time's maximum resident set), and the requests
// each made (nginx's access log).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "bench/check/GeneratedSite.h"
#include "bench/check/PeerReports.h"
#include "tests/support/NginxServer.h"
#include "tests/support/ProgramRun.h"

namespace {

// Passed to TGeneratedSite and used for the URL list, so the pages written and the pages checked
// are the same p0.html to p299.html.
constexpr int Pages = 300;
// Given to both tools: to linkgrab-cli as both its total and its per-host limit, since every page
// is on the one nginx host, and to linkinator as --concurrency.
constexpr int Concurrency = 16;

// Ok turns true only at the end of the constructor, after linkinator is found and nginx has
// started; every early return leaves it false.
struct Fixture {
  NginxServer Nginx;
  std::vector<std::string> PageUrls;
  std::string Linkinator;
  bool Ok = false;

  Fixture() {
    Linkinator = PeerPath("LINKINATOR", LINKGRAB_PEERS_DIR "/node_modules/.bin/linkinator");
    if (access(Linkinator.c_str(), X_OK) != 0) {
      std::fprintf(stderr, "linkinator not found at %s (set LINKINATOR, or run scripts/bench)\n",
                   Linkinator.c_str());
      return;
    }
    for (int i = 0; i < Pages; ++i)
      Nginx.WriteFile(GeneratedPageName(i), MakeGeneratedPage(TGeneratedSite{Pages}, i));
    // The pages' image links pick img/N.png with N taken modulo 50, so these 50 files answer all
    // of them; only the img/noneN.png links stay broken.
    for (int i = 0; i < 50; ++i)
      Nginx.WriteFile("img/" + std::to_string(i) + ".png", std::string(2000, 'x'));
    Nginx.WriteFile("style.css", "body { margin: 0 }\n");
    if (!Nginx.Start()) {
      std::fprintf(stderr, "nginx did not start: %s\n", Nginx.Error().c_str());
      return;
    }
    for (int i = 0; i < Pages; ++i)
      PageUrls.push_back(Nginx.Url("/" + GeneratedPageName(i)));
    Ok = true;
  }
};

// The function-local static builds the site and starts nginx on the first call only; main makes
// that call before any benchmark runs.
Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

std::vector<std::string> CliCommand() {
  std::vector<std::string> command = {BinDir() + "/linkgrab-cli",
                                      "--check",
                                      "-s",
                                      "--parallel-max",
                                      std::to_string(Concurrency),
                                      "--host-max",
                                      std::to_string(Concurrency)};
  command.insert(command.end(), Shared().PageUrls.begin(), Shared().PageUrls.end());
  return command;
}

std::vector<std::string> LinkinatorCommand() {
  std::vector<std::string> command = {Shared().Linkinator};
  command.insert(command.end(), Shared().PageUrls.begin(), Shared().PageUrls.end());
  command.insert(command.end(), {"--concurrency", std::to_string(Concurrency), "--format", "json"});
  return command;
}

// Seconds and Runs add up over every iteration, PeakKiB keeps the largest value, and Requests and
// Broken keep only the last run's values.
struct TMeasure {
  double Seconds = 0;
  long PeakKiB = 0;
  size_t Requests = 0;
  int Runs = 0;
  std::set<std::string> Broken;
};
TMeasure Cli;
TMeasure Linkinator;

void RunCommand(benchmark::State& AState, const std::vector<std::string>& ACommand, bool AIsCli,
                TMeasure& AMeasure) {
  if (!Shared().Ok) {
    AState.SkipWithError("the fixture did not start");
    return;
  }
  const std::string peakFile = Shared().Nginx.Dir() + "/peak.txt";
  // GNU time's %M writes the child's maximum resident set in KiB to peakFile, overwritten on each
  // run; the measured wall time includes time itself.
  std::vector<std::string> timed = {"/usr/bin/time", "-f", "%M", "-o", peakFile};
  timed.insert(timed.end(), ACommand.begin(), ACommand.end());
  for (auto _ : AState) {
    // Only the log lines added after this point belong to this run.
    const size_t logged = Shared().Nginx.AccessLog().size();
    const auto start = std::chrono::steady_clock::now();
    const ProgramResult r = RunProgram(timed, {}, 300000);
    // Time and the run count are added before the failure check, so a failed run still enters the
    // mean.
    AMeasure.Seconds +=
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ++AMeasure.Runs;
    // A nonzero exit status is not a failure here: both checkers exit that way when they find
    // broken links.
    if (r.TimedOut || r.Status < 0) {
      AState.SkipWithError(("command failed: " + r.Err).c_str());
      return;
    }
    AMeasure.Broken = AIsCli ? LinkgrabBrokenUrls(r.Out) : LinkinatorBrokenUrls(r.Out);
    AMeasure.PeakKiB = std::max(AMeasure.PeakKiB, PeakKiB(peakFile));
    // The sleep is paused out of the benchmark's own timing; Seconds has already been taken.
    AState.PauseTiming();
    usleep(200000);  // nginx writes its log lines after the responses
    AMeasure.Requests = Shared().Nginx.AccessLog().size() - logged;
    AState.ResumeTiming();
  }
}

void BM_LinkgrabCheck(benchmark::State& AState) {
  RunCommand(AState, CliCommand(), true, Cli);
}
void BM_Linkinator(benchmark::State& AState) {
  RunCommand(AState, LinkinatorCommand(), false, Linkinator);
}

// Real time, because the work happens in child processes, which this process's CPU time does not
// show.
BENCHMARK(BM_LinkgrabCheck)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Linkinator)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (!Shared().Ok) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (Cli.Runs == 0 || Linkinator.Runs == 0) return 1;
  const double cliMean = Cli.Seconds / Cli.Runs;
  const double peerMean = Linkinator.Seconds / Linkinator.Runs;
  std::printf("pages: %d, concurrency %d\n", Pages, Concurrency);
  // Below 1 means linkgrab-cli was faster: a mean of 1.2 s against 2.4 s prints 0.500.
  std::printf("time: linkgrab-cli %.3f s, linkinator %.3f s, ratio %.3f\n", cliMean, peerMean,
              cliMean / peerMean);
  std::printf("peak memory: linkgrab-cli %ld KiB, linkinator %ld KiB, ratio %.3f\n", Cli.PeakKiB,
              Linkinator.PeakKiB, double(Cli.PeakKiB) / double(Linkinator.PeakKiB));
  std::printf("requests: linkgrab-cli %zu, linkinator %zu\n", Cli.Requests, Linkinator.Requests);
  // LinkinatorBrokenUrls drops fragments, so a page linked both with and without #s2 is one entry
  // on that side.
  const bool same = Cli.Broken == Linkinator.Broken;
  std::printf("broken links: linkgrab-cli %zu, linkinator %zu, %s\n", Cli.Broken.size(),
              Linkinator.Broken.size(), same ? "the same" : "DIFFERENT");
  if (!same) {
    for (const std::string& url : Cli.Broken)
      if (!Linkinator.Broken.count(url)) std::printf("  only linkgrab-cli: %s\n", url.c_str());
    for (const std::string& url : Linkinator.Broken)
      if (!Cli.Broken.count(url)) std::printf("  only linkinator: %s\n", url.c_str());
  }
  // The exit status is 0 only when both tools reported the same broken links.
  return same ? 0 : 1;
}
