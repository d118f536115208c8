// linkgrab-cli -r --check: the broken links of a whole site.
#pragma once

#include <cstdint>
#include <string>

#include "app/cli/CliCheckReport.h"
#include "app/cli/CliOptions.h"
#include "app/cli/CliStreams.h"
#include "check/LinkChecker.h"
#include "crawl/CrawlFetcher.h"

// Every link of every crawled page goes to the checker, in scope or not;
// each distinct URL is checked once. A page the crawl fetches is not
// requested again: its answer is the check of the links to it, which wait
// for it; a page robots.txt keeps the crawl from is skipped. The crawl
// runs on the checker's scheduler, so that a host sees no more requests
// at once from both than --host-max. The report goes to the output as
// results come in.
class TCrawlCheck {
 public:
  TCrawlCheck(const TCliOptions& AOptions, const TCliStreams& AStreams);

  // A page the crawl fetched, one at a time.
  void Page(const std::string& AUrl, const TPageFetch& APage);
  // A page of the crawl that robots.txt keeps it from (perhaps before the
  // page that links it has been handed in).
  void RobotsSkipped(const std::string& AUrl) {
    FChecker.ExpectPage(AUrl);
    FChecker.PageSkipped(AUrl);
  }
  THostScheduler& Scheduler() { return FChecker.Scheduler(); }
  // Waits until every check has ended; with AStopped, only for those
  // running, and the rest are dropped.
  TCheckCounts Finish(bool AStopped);

 private:
  // On the checker's workers, one at a time.
  void Report(const TCheckedLink& ALink);

  const TCliStreams& FStreams;
  TCheckReportStyle FStyle;
  TLinkChecker FChecker;
};
