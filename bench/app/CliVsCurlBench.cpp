// linkgrab-cli URL against `curl -s URL | grep -oE PATTERN` on a 10 MiB HTML
// page from a local nginx, taking turns: both must print the same lines;
// the ratio of their mean wall-clock times is printed at the end (below 1:
// linkgrab-cli is faster).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/NginxServer.h"
#include "tests/support/ProgramRun.h"

namespace {

// The link pattern in POSIX ERE spelling: inside a bracket expression a
// backslash is an ordinary byte, so the set is written without escapes and
// with the hyphen last.
constexpr const char* GrepPattern = "h?ttp://[a-zA-Z0-9+.;/$?%!*:,~_&@=-]+";
constexpr size_t PageSize = 10 * 1024 * 1024;

// A page of paragraphs with links of every kind the scan meets: quoted
// hrefs, bare links ending in a full stop, https links (not found), and
// long runs of text without any link.
std::string MakePage() {
  std::string page = "<!DOCTYPE html>\n<html><head><title>bench</title></head><body>\n";
  for (unsigned i = 0; page.size() < PageSize; ++i) {
    const std::string n = std::to_string(i);
    page += "<p>Paragraph " + n +
            " with some ordinary words that a reader would skim, and punctuation (like this); "
            "<a href=\"http://www.example.com/articles/" +
            n + "/index.html?ref=list&amp;page=" + n + "\">article " + n +
            "</a> and a mirror at ttp://mirror" + n + ".example.net/pub/file-" + n +
            ".tar.gz. Secure copy: https://secure.example.org/" + n +
            " is not matched; see also http://example.org/~user_" + n +
            "/a,b;c=d!e*f:g@h$i%20j."
            "</p>\n";
  }
  page += "</body></html>\n";
  return page;
}

struct Fixture {
  NginxServer Nginx;
  std::string Url;
  bool Ok = false;

  Fixture() {
    Nginx.WriteFile("page.html", MakePage());
    if (!Nginx.Start()) {
      std::fprintf(stderr, "nginx did not start: %s\n", Nginx.Error().c_str());
      return;
    }
    Url = Nginx.Url("/page.html");
    Ok = true;
  }
};

Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

std::vector<std::string> CliCommand() {
  return {BinDir() + "/linkgrab-cli", Shared().Url};
}

std::vector<std::string> CurlGrepCommand() {
  return {"sh", "-c", "curl -s '" + Shared().Url + "' | LC_ALL=C grep -oE '" + GrepPattern + "'"};
}

// Mean wall-clock seconds per run of each command, for the ratio.
double CliSeconds = 0;
double CurlSeconds = 0;

// Wall-clock seconds of one run of ACommand; an empty result when it fails.
std::optional<double> TimedRun(benchmark::State& AState, const std::vector<std::string>& ACommand) {
  const auto start = std::chrono::steady_clock::now();
  const ProgramResult r = RunProgram(ACommand, {}, 60000);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (r.Status != 0) {
    AState.SkipWithError(("command failed: " + r.Err).c_str());
    return std::nullopt;
  }
  benchmark::DoNotOptimize(r.Out.data());
  return seconds;
}

// The two commands take turns, each going first every other time, so that
// a change in the machine's load during the run weighs on both alike.
void BM_LinkgrabCliAndCurlPipeGrep(benchmark::State& AState) {
  if (!Shared().Ok) {
    AState.SkipWithError("nginx is not running");
    return;
  }
  double cli = 0;
  double curl = 0;
  int64_t runs = 0;
  for (auto _ : AState) {
    const bool cliFirst = runs % 2 == 0;
    std::optional<double> first = TimedRun(AState, cliFirst ? CliCommand() : CurlGrepCommand());
    std::optional<double> second = TimedRun(AState, cliFirst ? CurlGrepCommand() : CliCommand());
    if (!first || !second) return;
    cli += cliFirst ? *first : *second;
    curl += cliFirst ? *second : *first;
    ++runs;
  }
  CliSeconds = cli / double(runs);
  CurlSeconds = curl / double(runs);
  AState.counters["cli_ms"] = CliSeconds * 1000;
  AState.counters["curl_grep_ms"] = CurlSeconds * 1000;
}

BENCHMARK(BM_LinkgrabCliAndCurlPipeGrep)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(6);

// Both commands print the same lines for the page.
bool SameOutput() {
  const ProgramResult cli = RunProgram(CliCommand(), {}, 60000);
  const ProgramResult curl = RunProgram(CurlGrepCommand(), {}, 60000);
  size_t lines = 0;
  for (char c : cli.Out)
    lines += c == '\n';
  std::printf("links: %zu lines, %zu bytes; outputs %s\n", lines, cli.Out.size(),
              cli.Out == curl.Out ? "identical" : "DIFFER");
  return cli.Status == 0 && curl.Status == 0 && cli.Out == curl.Out;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (!Shared().Ok) return 1;
  const bool same = SameOutput();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (CliSeconds > 0 && CurlSeconds > 0) {
    std::printf("time ratio linkgrab-cli / (curl | grep): %.3f\n", CliSeconds / CurlSeconds);
  }
  return same ? 0 : 1;
}
