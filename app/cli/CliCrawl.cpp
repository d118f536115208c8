// The crawl of linkgrab-cli. The pages' links go out as each page is done
// (a page at a time, from whichever worker fetched it); with --check they
// go to the checker instead, whose report comes as results come in.
// Ctrl-C asks the crawl to stop through the signal handler; the crawl then
// ends with the requests under way, and what was found and the summary are
// printed.

#include "app/cli/CliCrawl.h"

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <ostream>

#include "app/cli/CliCheck.h"
#include "app/cli/CliCheckReport.h"
#include "app/cli/CliCrawlCheck.h"
#include "app/cli/CliCrawlFetcher.h"
#include "app/cli/CliLinkOutput.h"
#include "app/cli/CliMessages.h"
#include "app/cli/CliSink.h"
#include "check/HostScheduler.h"
#include "crawl/Crawl.h"
#include "url/Url.h"

namespace {

std::atomic<TCrawl*> RunningCrawl{nullptr};

void OnInterrupt(int) {
  if (TCrawl* crawl = RunningCrawl.load()) crawl->Stop();
}

// SIGINT stops the crawl while the scope lives. The handler is reset by the
// first signal, so that a second Ctrl-C ends the program at once.
class TInterruptScope {
 public:
  explicit TInterruptScope(TCrawl& ACrawl) {
    RunningCrawl.store(&ACrawl);
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &FPrevious);
  }
  ~TInterruptScope() {
    sigaction(SIGINT, &FPrevious, nullptr);
    RunningCrawl.store(nullptr);
  }
  TInterruptScope(const TInterruptScope&) = delete;
  TInterruptScope& operator=(const TInterruptScope&) = delete;

 private:
  struct sigaction FPrevious {};
};

// Writes the pages' links (or hands them to the check) and the failure
// lines, and keeps the counts for the summary. Called one page at a time.
class TCrawlOutput {
 public:
  TCrawlOutput(const TCliOptions& AOptions, const TCliStreams& AStreams)
      : FOptions(AOptions), FStreams(AStreams), FUnique(AOptions.Json) {
    if (AOptions.Check) FCheck = std::make_unique<TCrawlCheck>(AOptions, AStreams);
  }

  void Page(const std::string& AUrl, uint32_t ADepth, const TPageFetch& APage) {
    if (FCheck) {
      FCheck->Page(AUrl, APage);
    } else {
      WriteLinks(AUrl, APage);
    }
    bool failed = APage.Status == 0 || APage.Status >= 400;
    if (failed && ADepth == 0 && FStatus == ceSuccess) {
      FStatus = APage.Status == 0 ? ceFailure : ceHttpError;
    }
    if (failed && (ADepth == 0 || FOptions.Verbose)) Fail(AUrl, APage.Error);
  }

  void WriteLinks(const std::string& AUrl, const TPageFetch& APage) {
    std::string block;
    const TLineSink collect = [&block](std::string_view ALine) { block += ALine; };
    TLinkLines lines(FOptions, AUrl, collect);
    for (const TCrawlLink& link : APage.Links) {
      // A redirect's target is followed, but it is no link on a page.
      if (link.Attribute != "location") lines.Add(link.Url, link.Element, link.Attribute);
    }
    lines.Flush();
    if (FOptions.Unique) block = FUnique.Filter(block);
    FLinks += uint64_t(std::count(block.begin(), block.end(), '\n'));
    Write(block);
  }

  void RobotsSkipped(const std::string& AUrl) {
    if (FCheck) FCheck->RobotsSkipped(AUrl);
    if (FOptions.Json && !FCheck) {
      std::string line = "{\"url\":\"";
      AppendJsonString(line, AUrl);
      Write(line + "\",\"skipped\":\"robots.txt\"}\n");
    } else if (FOptions.Verbose) {
      Fail(AUrl, "skipped by robots.txt");
    }
  }

  void Fail(const std::string& AUrl, const std::string& AReason) {
    if (FOptions.Silent && !FOptions.ShowError) return;
    FStreams.Err << "linkgrab-cli: " << OnOneLine(AUrl) << ": " << OnOneLine(AReason) << '\n';
    FStreams.Err.flush();
  }

  // With --check, waits for the checks first (after Ctrl-C only for those
  // under way).
  void Summary(const TCrawlSummary& ASummary, std::chrono::steady_clock::time_point AStart) {
    TCheckCounts counts;
    if (FCheck) counts = FCheck->Finish(ASummary.Stopped);
    if (FCheck && FStatus == ceSuccess && counts.Broken > 0) FStatus = ceBrokenLinks;
    if (FOptions.Silent) return;
    const int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - AStart)
                           .count();
    std::ostream& err = FStreams.Err;
    if (FCheck) {
      err << CheckSummaryLine(counts, ms);
    } else {
      char seconds[32];
      std::snprintf(seconds, sizeof seconds, "%.2f", double(ms) / 1000);
      err << "linkgrab-cli: " << ASummary.Pages << " pages crawled, " << FLinks << " links, "
          << ASummary.RobotsSkipped << " pages skipped by robots.txt, " << seconds << " s\n";
    }
    if (ASummary.CutByDepth) {
      err << "linkgrab-cli: the crawl was cut by --depth " << FOptions.Crawl.Depth << '\n';
    }
    if (ASummary.CutByMaxPages) {
      err << "linkgrab-cli: the crawl was cut by --max-pages " << FOptions.Crawl.MaxPages << '\n';
    }
    if (ASummary.Stopped) err << "linkgrab-cli: interrupted\n";
    err.flush();
  }

  int Status() const { return FStatus; }
  // With --check, the checker's scheduler, which the crawl shares.
  THostScheduler* CheckScheduler() { return FCheck ? &FCheck->Scheduler() : nullptr; }

 private:
  void Write(const std::string& AText) {
    if (AText.empty()) return;
    FStreams.Out.write(AText.data(), std::streamsize(AText.size()));
    FStreams.Out.flush();
    if (!FStreams.Out) throw ECliOutputError();
  }

  const TCliOptions& FOptions;
  const TCliStreams& FStreams;
  TUniqueLines FUnique;
  uint64_t FLinks = 0;
  int FStatus = ceSuccess;
  std::unique_ptr<TCrawlCheck> FCheck;  // --check
};

TCrawlSettings CrawlSettings(const TCliOptions& AOptions, const THostLimits& ALimits) {
  TCrawlSettings settings;
  settings.Scope = AOptions.Crawl.Scope;
  settings.MaxDepth = AOptions.Crawl.Depth;
  settings.MaxPages = AOptions.Crawl.MaxPages;
  settings.Robots = AOptions.Crawl.Robots;
  settings.HostMax = ALimits.HostMax;
  return settings;
}

// The per-host limits of the crawl's requests, and of the checks that
// share its scheduler: --host-max, and the larger interval of --rate and
// --delay.
THostLimits CrawlHostLimits(const TCliOptions& AOptions) {
  THostLimits limits = CliCheckHostLimits(AOptions);
  if (!AOptions.Check && !AOptions.ParallelMaxGiven) {
    limits.ParallelMax = AOptions.ParallelMax;
    limits.IdleClientsMax = limits.ParallelMax;
  }
  return limits;
}

}  // namespace

int RunCrawl(const TCliOptions& AOptions, const TCliStreams& AStreams) {
  TCrawlOutput output(AOptions, AStreams);
  std::vector<std::string> starts;
  int status = ceSuccess;
  for (const std::string& given : AOptions.Urls) {
    std::optional<TUrl> url = ParseUrl(UrlWithScheme(given));
    if (!url || (url->Scheme != "http" && url->Scheme != "https")) {
      output.Fail(given, url ? UnsupportedSchemeText(url->Scheme) : "not a URL");
      status = ceFailure;
      continue;
    }
    starts.push_back(url->Href(true));
  }
  const TCliOptions clientOptions = CrawlClientOptions(AOptions);
  const THostLimits limits = CrawlHostLimits(AOptions);
  // Without --check the crawl has a scheduler of its own.
  std::unique_ptr<THostScheduler> ownScheduler;
  THostScheduler* scheduler = output.CheckScheduler();
  if (!scheduler) {
    try {
      ownScheduler = std::make_unique<THostScheduler>(limits, CliCheckClientFactory(clientOptions));
    } catch (const std::exception& e) {
      output.Fail("-", e.what());
      return ceFailure;
    }
    scheduler = ownScheduler.get();
  }
  TCrawl crawl(
      CrawlSettings(AOptions, limits), *scheduler,
      [&clientOptions](THostSlot& ASlot) {
        return std::make_unique<TCliCrawlFetcher>(clientOptions, ASlot);
      },
      [&output](const std::string& AUrl, uint32_t ADepth, const TPageFetch& APage) {
        output.Page(AUrl, ADepth, APage);
      },
      [&output](const std::string& AUrl) { output.RobotsSkipped(AUrl); });
  auto start = std::chrono::steady_clock::now();
  TCrawlSummary summary;
  try {
    TInterruptScope interrupt(crawl);
    summary = crawl.Run(starts);
  } catch (const std::exception& e) {
    output.Fail("-", e.what());
    return ceFailure;
  }
  output.Summary(summary, start);
  if (summary.Stopped) return CrawlInterruptedExit;
  return status != ceSuccess ? status : output.Status();
}
