// A crawl with link checking of a generated site of a few hundred pages
// served by a local nginx, with a robots.txt that shuts out one directory
// and broken links injected: linkgrab-cli -r --check against linkinator 7
// (--recurse) at the same concurrency and wget --spider -r (one
// connection), each from the same start page. Printed at the end: the
// ratio of the wall-clock times (ours / theirs), peak memory (GNU time's
// maximum resident set), the broken links each found, the requests each
// made and how many of them went to the shut-out directory (nginx's
// access log).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "tests/support/NginxServer.h"
#include "tests/support/ProgramRun.h"

namespace {

constexpr int Pages = 300;
constexpr int PrivatePages = 20;
constexpr int Concurrency = 16;
const char* const Disallowed = "/private/";

std::string PageName(int AIndex) {
  return "p" + std::to_string(AIndex) + ".html";
}

// A page of text with links of the kinds documentation pages have:
// relative links to other pages (some with fragments), images, a style
// sheet, a mail address; every fifth page links a page and an image that
// do not exist, every seventh a page of the shut-out directory.
std::string MakePage(int AIndex) {
  std::string page = "<!DOCTYPE html>\n<html><head><title>Page " + std::to_string(AIndex) +
                     "</title><link rel=stylesheet href=\"style.css\"></head><body>\n";
  for (int k = 0; k < 15; ++k) {
    const int target = (AIndex * 7 + k * 13 + 1) % Pages;
    page += "<p>Section " + std::to_string(k) + " of a page that says a few things. <a href=\"" +
            PageName(target) + (k % 5 == 0 ? "#s2" : "") + "\">see page " + std::to_string(target) +
            "</a></p>\n";
  }
  // The next page too, so that every page is reachable from the first.
  page += "<p><a href=\"" + PageName((AIndex + 1) % Pages) + "\">next</a></p>\n";
  for (int k = 0; k < 3; ++k)
    page += "<img src=\"img/" + std::to_string((AIndex + k * 17) % 50) + ".png\" alt=\"\">\n";
  page += "<p><a href=\"mailto:docs@example.org\">write to us</a></p>\n";
  if (AIndex % 5 == 0) {
    page += "<a href=\"missing/" + std::to_string(AIndex) + ".html\">gone</a>\n";
    page += "<img src=\"img/none" + std::to_string(AIndex % 20) + ".png\">\n";
  }
  if (AIndex % 7 == 0)
    page += "<a href=\"private/" + std::to_string(AIndex % PrivatePages) + ".html\">staff</a>\n";
  return page + "</body></html>\n";
}

// A page of the shut-out directory: links to its neighbours, so that a
// crawler that ignores robots.txt walks the whole directory.
std::string MakePrivatePage(int AIndex) {
  return "<!DOCTYPE html>\n<html><head><title>Staff " + std::to_string(AIndex) +
         "</title></head><body>\n<a href=\"" + std::to_string((AIndex + 1) % PrivatePages) +
         ".html\">next</a>\n<a href=\"../p0.html\">home</a>\n</body></html>\n";
}

std::string PeerPath(const char* AVariable, const std::string& ADefault) {
  const char* path = std::getenv(AVariable);
  return path != nullptr ? path : ADefault;
}

struct Fixture {
  NginxServer Nginx;
  std::string StartUrl;
  std::string Linkinator = PeerPath("LINKINATOR", "/work/wt/peers/node_modules/.bin/linkinator");
  std::string Wget = PeerPath("WGET", "/usr/bin/wget");
  bool Ok = false;

  Fixture() {
    for (int i = 0; i < Pages; ++i)
      Nginx.WriteFile(PageName(i), MakePage(i));
    for (int i = 0; i < PrivatePages; ++i)
      Nginx.WriteFile("private/" + std::to_string(i) + ".html", MakePrivatePage(i));
    for (int i = 0; i < 50; ++i)
      Nginx.WriteFile("img/" + std::to_string(i) + ".png", std::string(2000, 'x'));
    Nginx.WriteFile("style.css", "body { margin: 0 }\n");
    Nginx.WriteFile("index.html",
                    "<!DOCTYPE html>\n<title>Home</title><a href=\"p0.html\">start</a>\n");
    Nginx.WriteFile("robots.txt", std::string("User-agent: *\nDisallow: ") + Disallowed + "\n");
    if (!Nginx.Start()) {
      std::fprintf(stderr, "nginx did not start: %s\n", Nginx.Error().c_str());
      return;
    }
    // The site's root: linkinator recurses only below its start URL.
    StartUrl = Nginx.Url("/");
    Ok = true;
  }
};

Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

enum TPeer { pLinkgrab, pLinkinator, pWget };

std::vector<std::string> Command(TPeer APeer) {
  const Fixture& f = Shared();
  switch (APeer) {
    case pLinkgrab:
      return {BinDir() + "/linkgrab-cli",
              "-r",
              "--check",
              "-s",
              "--depth",
              "100000",
              "--parallel-max",
              std::to_string(Concurrency),
              "--host-max",
              std::to_string(Concurrency),
              f.StartUrl};
    case pLinkinator:
      return {f.Linkinator, f.StartUrl, "--recurse", "--concurrency", std::to_string(Concurrency),
              "--format",   "json"};
    case pWget:
      return {f.Wget,    "--spider", "-r", "-l", "inf", "-nv", "-P", f.Nginx.Dir() + "/wget",
              f.StartUrl};
  }
  return {};
}

std::vector<std::string> Lines(const std::string& AText) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < AText.size()) {
    const size_t end = AText.find('\n', pos);
    lines.push_back(AText.substr(pos, end - pos));
    if (end == std::string::npos) break;
    pos = end + 1;
  }
  return lines;
}

// Our report: the URL before " (on " of each line.
std::set<std::string> LinkgrabBroken(const ProgramResult& AResult) {
  std::set<std::string> broken;
  for (const std::string& line : Lines(AResult.Out)) {
    const size_t on = line.rfind(" (on ");
    if (on == std::string::npos || on == 0) continue;
    const size_t start = line.rfind(' ', on - 1);
    if (start != std::string::npos) broken.insert(line.substr(start + 1, on - start - 1));
  }
  return broken;
}

// linkinator's JSON: the "url" of every link object whose state is
// BROKEN, without a fragment.
std::set<std::string> LinkinatorBroken(const ProgramResult& AResult) {
  const std::string& out = AResult.Out;
  std::set<std::string> broken;
  size_t pos = 0;
  while ((pos = out.find("\"state\": \"BROKEN\"", pos)) != std::string::npos) {
    const size_t object = out.rfind('{', pos);
    const size_t key = out.find("\"url\": \"", object);
    const size_t start = key + 8;
    const std::string url = out.substr(start, out.find('"', start) - start);
    broken.insert(url.substr(0, url.find('#')));
    ++pos;
  }
  return broken;
}

// wget's closing list on standard error: "Found N broken links." then
// one URL a line up to a blank line.
std::set<std::string> WgetBroken(const ProgramResult& AResult) {
  std::set<std::string> broken;
  bool inList = false;
  for (const std::string& line : Lines(AResult.Err)) {
    if (line.rfind("Found ", 0) == 0 && line.find("broken link") != std::string::npos) {
      inList = true;
    } else if (inList && line.rfind("http", 0) == 0) {
      broken.insert(line.substr(0, line.find(' ')));
    } else if (inList && !line.empty()) {
      inList = false;
    }
  }
  return broken;
}

// GNU time's %M: the last line of its file that is a number (a line before
// it says so when the command's exit status was not 0).
long PeakKiB(const std::string& AFile) {
  std::ifstream in(AFile);
  long kib = 0;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) {
      kib = std::stol(line);
    }
  }
  return kib;
}

struct TMeasure {
  double Seconds = 0;
  long PeakKiB = 0;
  size_t Requests = 0;
  size_t DisallowedRequests = 0;
  int Runs = 0;
  std::set<std::string> Broken;
};
TMeasure Measures[3];
const char* const Names[3] = {"linkgrab-cli", "linkinator", "wget"};

std::set<std::string> Broken(TPeer APeer, const ProgramResult& AResult) {
  switch (APeer) {
    case pLinkgrab:
      return LinkgrabBroken(AResult);
    case pLinkinator:
      return LinkinatorBroken(AResult);
    case pWget:
      return WgetBroken(AResult);
  }
  return {};
}

void CountRequests(size_t AFrom, TMeasure& AMeasure) {
  const std::vector<std::string> log = Shared().Nginx.AccessLog();
  AMeasure.Requests = log.size() - AFrom;
  AMeasure.DisallowedRequests =
      size_t(std::count_if(log.begin() + long(AFrom), log.end(), [](const std::string& ALine) {
        return ALine.find(std::string(" ") + Disallowed) != std::string::npos;
      }));
}

void RunPeer(benchmark::State& AState, TPeer APeer) {
  if (!Shared().Ok) {
    AState.SkipWithError("the fixture did not start");
    return;
  }
  const std::vector<std::string> command = Command(APeer);
  if (access(command[0].c_str(), X_OK) != 0) {
    AState.SkipWithError((std::string(Names[APeer]) + " not found at " + command[0]).c_str());
    return;
  }
  TMeasure& measure = Measures[APeer];
  const std::string peakFile = Shared().Nginx.Dir() + "/peak.txt";
  std::vector<std::string> timed = {"/usr/bin/time", "-f", "%M", "-o", peakFile};
  timed.insert(timed.end(), command.begin(), command.end());
  for (auto _ : AState) {
    const size_t logged = Shared().Nginx.AccessLog().size();
    const auto start = std::chrono::steady_clock::now();
    const ProgramResult r = RunProgram(timed, {}, 300000);
    measure.Seconds +=
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ++measure.Runs;
    if (r.TimedOut || r.Status < 0) {
      AState.SkipWithError(("command failed: " + r.Err).c_str());
      return;
    }
    measure.Broken = Broken(APeer, r);
    measure.PeakKiB = std::max(measure.PeakKiB, PeakKiB(peakFile));
    AState.PauseTiming();
    usleep(200000);  // nginx writes its log lines after the responses
    CountRequests(logged, measure);
    AState.ResumeTiming();
  }
  AState.counters["broken"] = double(measure.Broken.size());
  AState.counters["requests"] = double(measure.Requests);
  AState.counters["disallowed"] = double(measure.DisallowedRequests);
  AState.counters["peak_KiB"] = double(measure.PeakKiB);
  // Ours over theirs, when ours has run before.
  const TMeasure& ours = Measures[pLinkgrab];
  if (APeer != pLinkgrab && ours.Runs > 0 && measure.Runs > 0) {
    AState.counters["time_ratio"] = (ours.Seconds / ours.Runs) / (measure.Seconds / measure.Runs);
    AState.counters["memory_ratio"] = double(ours.PeakKiB) / double(measure.PeakKiB);
  }
}

void BM_LinkgrabCrawlCheck(benchmark::State& AState) {
  RunPeer(AState, pLinkgrab);
}
void BM_LinkinatorRecurse(benchmark::State& AState) {
  RunPeer(AState, pLinkinator);
}
void BM_WgetSpider(benchmark::State& AState) {
  RunPeer(AState, pWget);
}

BENCHMARK(BM_LinkgrabCrawlCheck)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_LinkinatorRecurse)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_WgetSpider)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

double Mean(const TMeasure& AMeasure) {
  return AMeasure.Seconds / AMeasure.Runs;
}

void PrintDifferences(const TMeasure& AOurs, TPeer APeer) {
  const TMeasure& theirs = Measures[APeer];
  for (const std::string& url : AOurs.Broken)
    if (!theirs.Broken.count(url)) std::printf("  only linkgrab-cli: %s\n", url.c_str());
  for (const std::string& url : theirs.Broken)
    if (!AOurs.Broken.count(url)) std::printf("  only %s: %s\n", Names[APeer], url.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (!Shared().Ok) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const TMeasure& ours = Measures[pLinkgrab];
  if (ours.Runs == 0) return 1;
  std::printf("pages: %d (+%d behind robots.txt), concurrency %d (wget: 1)\n", Pages, PrivatePages,
              Concurrency);
  bool same = true;
  for (TPeer peer : {pLinkgrab, pLinkinator, pWget}) {
    const TMeasure& m = Measures[peer];
    if (m.Runs == 0) {
      std::printf("%s: not run\n", Names[peer]);
      continue;
    }
    std::printf("%s: %.3f s, peak %ld KiB, %zu requests (%zu to %s), %zu broken links\n",
                Names[peer], Mean(m), m.PeakKiB, m.Requests, m.DisallowedRequests, Disallowed,
                m.Broken.size());
    if (peer == pLinkgrab) continue;
    std::printf("  ratio linkgrab-cli / %s: time %.3f, peak memory %.3f; broken links %s\n",
                Names[peer], Mean(ours) / Mean(m), double(ours.PeakKiB) / double(m.PeakKiB),
                ours.Broken == m.Broken ? "the same" : "DIFFERENT");
    if (ours.Broken != m.Broken) {
      PrintDifferences(ours, peer);
      same = false;
    }
  }
  return same && ours.DisallowedRequests == 0 ? 0 : 1;
}
