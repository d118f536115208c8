// A crawl with link checking of two sites served by a local nginx, each
// with a robots.txt that shuts out one directory: linkgrab-cli -r --check
// against linkinator 7 (--recurse) at the same concurrency and wget
// --spider -r (one connection; so linkgrab-cli runs on one connection
// too), each from the same start page; each keeps out of what robots.txt
// shuts out.
//   - a generated site of a few hundred pages with broken links injected;
//   - Python's documentation as Debian's python3.11-doc installs it (530
//     pages), its links to other sites turned into links to /offsite/ on
//     the same server, which answers them (those of the retired bug
//     tracker with 404), so that nothing leaves the machine and every tool
//     checks the same URLs. Skipped when the package is not installed.
// Printed at the end: the ratio of the wall-clock times (ours / theirs),
// peak memory (GNU time's maximum resident set), the broken links each
// found, the requests each made (and per distinct URL) and how many of
// them went to the shut-out directory (nginx's access log).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "bench/check/GeneratedSite.h"
#include "bench/check/PeerReports.h"
#include "tests/support/NginxServer.h"
#include "tests/support/ProgramRun.h"

namespace {

constexpr int Pages = 300;
constexpr int PrivatePages = 20;
constexpr int Concurrency = 16;

const char* const DocsDir = "/usr/share/doc/python3.11/html";
const char* const DocsPackage = "python3.11-doc";

// A page of the shut-out directory: links to its neighbours, so that a
// crawler that ignores robots.txt walks the whole directory.
std::string MakePrivatePage(int AIndex) {
  return "<!DOCTYPE html>\n<html><head><title>Staff " + std::to_string(AIndex) +
         "</title></head><body>\n<a href=\"" + std::to_string((AIndex + 1) % PrivatePages) +
         ".html\">next</a>\n<a href=\"../p0.html\">home</a>\n</body></html>\n";
}

struct Fixture {
  const char* Name;
  const char* Disallowed;
  NginxServer Nginx;
  std::string StartUrl;
  std::string Linkinator =
      PeerPath("LINKINATOR", LINKGRAB_PEERS_DIR "/node_modules/.bin/linkinator");
  std::string Wget = PeerPath("WGET", "/usr/bin/wget");
  bool Ok = false;
  std::string Error;

  Fixture(const char* AName, const char* ADisallowed) : Name(AName), Disallowed(ADisallowed) {}

  void Start() {
    Nginx.WriteFile("robots.txt", std::string("User-agent: *\nDisallow: ") + Disallowed + "\n");
    if (!Nginx.Start()) {
      Error = "nginx did not start: " + Nginx.Error();
      return;
    }
    // The site's root: linkinator recurses only below its start URL.
    StartUrl = Nginx.Url("/");
    // One crawl before the timed ones, so that the first tool timed does
    // not pay for the server's first reads of the files.
    RunProgram({BinDir() + "/linkgrab-cli", "-r", "-s", "--depth", "100000", StartUrl}, {}, 600000);
    Ok = true;
  }
};

Fixture& Generated() {
  static const std::unique_ptr<Fixture> fixture = [] {
    auto site = std::make_unique<Fixture>("generated site", "/private/");
    Fixture& f = *site;
    for (int i = 0; i < Pages; ++i)
      f.Nginx.WriteFile(GeneratedPageName(i),
                        MakeGeneratedPage(TGeneratedSite{Pages, true, PrivatePages}, i));
    for (int i = 0; i < PrivatePages; ++i)
      f.Nginx.WriteFile("private/" + std::to_string(i) + ".html", MakePrivatePage(i));
    for (int i = 0; i < 50; ++i)
      f.Nginx.WriteFile("img/" + std::to_string(i) + ".png", std::string(2000, 'x'));
    f.Nginx.WriteFile("style.css", "body { margin: 0 }\n");
    f.Nginx.WriteFile("index.html",
                      "<!DOCTYPE html>\n<title>Home</title><a href=\"p0.html\">start</a>\n");
    f.Start();
    return site;
  }();
  return *fixture;
}

bool IsSpace(char AChar) {
  return AChar == ' ' || AChar == '\t' || AChar == '\n' || AChar == '\r' || AChar == '\f';
}

// A link to another site, "https://host/path", becomes
// "/offsite/https/host/path": every "http://" or "https://" at the start
// of an attribute's value (after its quote or "=", and any spaces) or of a
// refresh's "url=".
std::string WithOffsiteLinks(const std::string& AHtml) {
  std::string result;
  result.reserve(AHtml.size());
  size_t copied = 0;
  for (size_t pos = AHtml.find("://"); pos != std::string::npos; pos = AHtml.find("://", pos + 3)) {
    size_t scheme = pos;
    while (scheme > 0 && std::isalpha(static_cast<unsigned char>(AHtml[scheme - 1])))
      --scheme;
    const std::string name = AHtml.substr(scheme, pos - scheme);
    if (name != "http" && name != "https" && name != "HTTP" && name != "HTTPS") continue;
    size_t before = scheme;
    while (before > 0 && IsSpace(AHtml[before - 1]))
      --before;
    if (before == 0 || std::string_view("\"'=").find(AHtml[before - 1]) == std::string::npos)
      continue;
    result.append(AHtml, copied, scheme - copied);
    result += "/offsite/" + name + "/";
    copied = pos + 3;
  }
  result.append(AHtml, copied);
  return result;
}

// The HTML pages are copied with their links to other sites turned
// inward; every other file is a symbolic link to the installed one.
Fixture& Docs() {
  static const std::unique_ptr<Fixture> fixture = [] {
    auto site = std::make_unique<Fixture>("python3.11-doc", "/whatsnew/");
    Fixture& f = *site;
    namespace fs = std::filesystem;
    std::error_code error;
    if (!fs::is_regular_file(fs::path(DocsDir) / "index.html", error)) {
      f.Error = std::string(DocsPackage) + " is not installed (apt-get install " + DocsPackage +
                "): no " + DocsDir;
      return site;
    }
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(DocsDir, error)) {
      if (!entry.is_regular_file()) continue;
      const std::string relative = fs::relative(entry.path(), DocsDir).string();
      if (entry.path().extension() == ".html") {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string html((std::istreambuf_iterator<char>(in)), {});
        f.Nginx.WriteFile(relative, WithOffsiteLinks(html));
      } else {
        const fs::path link = fs::path(f.Nginx.Root()) / relative;
        fs::create_directories(link.parent_path());
        fs::create_symlink(entry.path(), link, error);
      }
    }
    // The old bug tracker is gone: its links are the site's broken ones.
    f.Nginx.AddLocations(
        "location /offsite/ { default_type text/plain; return 200 \"another site\\n\"; }\n"
        "location /offsite/https/bugs.python.org/ { return 404; }");
    f.Start();
    return site;
  }();
  return *fixture;
}

enum TSite { sGenerated, sDocs };

Fixture& SiteOf(TSite ASite) {
  return ASite == sGenerated ? Generated() : Docs();
}

// pLinkgrabOne: linkgrab-cli on one connection, as wget.
enum TPeer { pLinkgrab, pLinkinator, pWget, pLinkgrabOne };

std::vector<std::string> LinkgrabCommand(const Fixture& AFixture, int AConcurrency) {
  return {BinDir() + "/linkgrab-cli",
          "-r",
          "--check",
          "-s",
          "--depth",
          "100000",
          "--parallel-max",
          std::to_string(AConcurrency),
          "--host-max",
          std::to_string(AConcurrency),
          AFixture.StartUrl};
}

std::vector<std::string> Command(TSite ASite, TPeer APeer) {
  const Fixture& f = SiteOf(ASite);
  switch (APeer) {
    case pLinkgrab:
      return LinkgrabCommand(f, Concurrency);
    case pLinkgrabOne:
      return LinkgrabCommand(f, 1);
    case pLinkinator:
      // It does not read robots.txt: --skip keeps it out of the shut-out
      // directory. --retry-errors: on the documentation it loses hundreds
      // of requests without an answer (none reaches the server), which a
      // retry brings in.
      return {f.Linkinator,
              f.StartUrl,
              "--recurse",
              "--concurrency",
              std::to_string(Concurrency),
              "--skip",
              f.Disallowed,
              "--retry-errors",
              "--format",
              "json"};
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

struct TMeasure {
  double Seconds = 0;
  long PeakKiB = 0;
  size_t Requests = 0;
  size_t DistinctUrls = 0;
  size_t DisallowedRequests = 0;
  int Runs = 0;
  std::set<std::string> Broken;
};
TMeasure Measures[2][4];
const char* const Names[4] = {"linkgrab-cli", "linkinator", "wget",
                              "linkgrab-cli on one connection"};

std::set<std::string> Broken(TPeer APeer, const ProgramResult& AResult) {
  switch (APeer) {
    case pLinkgrab:
    case pLinkgrabOne:
      return LinkgrabBrokenUrls(AResult.Out);
    case pLinkinator:
      return LinkinatorBrokenUrls(AResult.Out);
    case pWget:
      return WgetBroken(AResult);
  }
  return {};
}

// The access log's lines from AFrom on: "<connection> <method> <uri> <status>".
void CountRequests(const Fixture& ASite, size_t AFrom, TMeasure& AMeasure) {
  const std::vector<std::string> log = ASite.Nginx.AccessLog();
  AMeasure.Requests = log.size() - AFrom;
  const std::string disallowed = std::string(" ") + ASite.Disallowed;
  std::set<std::string> urls;
  AMeasure.DisallowedRequests = 0;
  for (size_t i = AFrom; i < log.size(); ++i) {
    const size_t method = log[i].find(' ') + 1;
    const size_t uri = log[i].find(' ', method) + 1;
    urls.insert(log[i].substr(uri, log[i].find(' ', uri) - uri));
    AMeasure.DisallowedRequests += log[i].find(disallowed) != std::string::npos;
  }
  AMeasure.DistinctUrls = urls.size();
}

double Mean(const TMeasure& AMeasure) {
  return AMeasure.Seconds / AMeasure.Runs;
}

void RunPeer(benchmark::State& AState, TSite ASite, TPeer APeer) {
  Fixture& site = SiteOf(ASite);
  if (!site.Ok) {
    AState.SkipWithError((std::string(site.Name) + ": " + site.Error).c_str());
    return;
  }
  const std::vector<std::string> command = Command(ASite, APeer);
  if (access(command[0].c_str(), X_OK) != 0) {
    AState.SkipWithError((std::string(Names[APeer]) + " not found at " + command[0] +
                          " (scripts/bench installs the peers)")
                             .c_str());
    return;
  }
  TMeasure& measure = Measures[ASite][APeer];
  const std::string peakFile = site.Nginx.Dir() + "/peak.txt";
  std::vector<std::string> timed = {"/usr/bin/time", "-f", "%M", "-o", peakFile};
  timed.insert(timed.end(), command.begin(), command.end());
  for (auto _ : AState) {
    const size_t logged = site.Nginx.AccessLog().size();
    const auto start = std::chrono::steady_clock::now();
    const ProgramResult r = RunProgram(timed, {}, 600000);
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
    CountRequests(site, logged, measure);
    AState.ResumeTiming();
  }
  AState.counters["broken"] = double(measure.Broken.size());
  AState.counters["requests"] = double(measure.Requests);
  AState.counters["urls"] = double(measure.DistinctUrls);
  AState.counters["disallowed"] = double(measure.DisallowedRequests);
  AState.counters["peak_KiB"] = double(measure.PeakKiB);
  // Ours over theirs, when ours has run before.
  const TMeasure& wget = Measures[ASite][pWget];
  if (APeer == pLinkgrabOne && wget.Runs > 0) {
    AState.counters["time_ratio_to_wget"] = Mean(measure) / Mean(wget);
  }
  const TMeasure& ours = Measures[ASite][pLinkgrab];
  if (APeer != pLinkgrab && APeer != pLinkgrabOne && ours.Runs > 0 && measure.Runs > 0) {
    AState.counters["time_ratio"] = (ours.Seconds / ours.Runs) / (measure.Seconds / measure.Runs);
    AState.counters["memory_ratio"] = double(ours.PeakKiB) / double(measure.PeakKiB);
  }
}

// Every run, in the order they go: each site by linkgrab-cli, linkinator
// (once on the large site: it takes long) and wget.
struct TRun {
  const char* Name;
  TSite Site;
  TPeer Peer;
  int Iterations;
};
constexpr TRun Runs[] = {
    {"BM_LinkgrabCrawlCheck", sGenerated, pLinkgrab, 3},
    {"BM_LinkinatorRecurse", sGenerated, pLinkinator, 3},
    {"BM_WgetSpider", sGenerated, pWget, 3},
    {"BM_LinkgrabOneConnection", sGenerated, pLinkgrabOne, 3},
    {"BM_DocsLinkgrabCrawlCheck", sDocs, pLinkgrab, 3},
    {"BM_DocsLinkinatorRecurse", sDocs, pLinkinator, 1},
    {"BM_DocsWgetSpider", sDocs, pWget, 3},
    {"BM_DocsLinkgrabOneConnection", sDocs, pLinkgrabOne, 3},
};

void RegisterRuns() {
  for (const TRun& run : Runs) {
    benchmark::RegisterBenchmark(
        run.Name, [run](benchmark::State& AState) { RunPeer(AState, run.Site, run.Peer); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(run.Iterations);
  }
}

void PrintDifferences(const TMeasure& AOurs, const TMeasure& ATheirs, TPeer APeer) {
  for (const std::string& url : AOurs.Broken)
    if (!ATheirs.Broken.count(url)) std::printf("  only linkgrab-cli: %s\n", url.c_str());
  for (const std::string& url : ATheirs.Broken)
    if (!AOurs.Broken.count(url)) std::printf("  only %s: %s\n", Names[APeer], url.c_str());
}

// The figures of one site; false when the broken links differ or we
// fetched a page that robots.txt shuts out.
bool PrintSite(TSite ASite) {
  const Fixture& site = SiteOf(ASite);
  const TMeasure& ours = Measures[ASite][pLinkgrab];
  std::printf("%s: ", site.Name);
  if (!site.Ok) {
    std::printf("skipped: %s\n", site.Error.c_str());
    return true;
  }
  if (ours.Runs == 0) {
    std::printf("not run\n");
    return true;
  }
  std::printf("robots.txt shuts out %s, concurrency %d (wget: 1)\n", site.Disallowed, Concurrency);
  bool same = true;
  for (TPeer peer : {pLinkgrab, pLinkinator, pWget, pLinkgrabOne}) {
    const TMeasure& m = Measures[ASite][peer];
    if (m.Runs == 0) {
      std::printf("%s: not run\n", Names[peer]);
      continue;
    }
    std::printf(
        "%s: %.3f s, peak %ld KiB, %zu requests for %zu URLs (%.3f each, %zu to %s), %zu broken "
        "links\n",
        Names[peer], Mean(m), m.PeakKiB, m.Requests, m.DistinctUrls,
        double(m.Requests) / double(std::max<size_t>(1, m.DistinctUrls)), m.DisallowedRequests,
        site.Disallowed, m.Broken.size());
    if (peer == pLinkgrab) continue;
    const TMeasure& wget = Measures[ASite][pWget];
    if (peer == pLinkgrabOne) {
      if (wget.Runs > 0)
        std::printf("  ratio to wget, both on one connection: time %.3f; broken links %s\n",
                    Mean(m) / Mean(wget), m.Broken == wget.Broken ? "the same" : "DIFFERENT");
      same = same && (wget.Runs == 0 || m.Broken == wget.Broken);
      continue;
    }
    std::printf("  ratio linkgrab-cli / %s: time %.3f, peak memory %.3f; broken links %s\n",
                Names[peer], Mean(ours) / Mean(m), double(ours.PeakKiB) / double(m.PeakKiB),
                ours.Broken == m.Broken ? "the same" : "DIFFERENT");
    if (ours.Broken != m.Broken) {
      PrintDifferences(ours, m, peer);
      same = false;
    }
  }
  return same && ours.DisallowedRequests == 0;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RegisterRuns();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const bool generated = PrintSite(sGenerated);
  const bool docs = PrintSite(sDocs);
  return generated && docs ? 0 : 1;
}
