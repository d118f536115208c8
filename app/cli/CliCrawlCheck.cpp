#include "app/cli/CliCrawlCheck.h"

#include <ostream>

#include "app/cli/CliCheck.h"

TCrawlCheck::TCrawlCheck(const TCliOptions& AOptions, const TCliStreams& AStreams)
    : FStreams(AStreams),
      FStyle{AOptions.Json, AOptions.Verbose},
      FChecker(CliCheckSettings(AOptions), CliCheckHostLimits(AOptions),
               CliCheckClientFactory(AOptions),
               [this](const TCheckedLink& ALink) { Report(ALink); }) {}

void TCrawlCheck::Page(const std::string& AUrl, const TPageFetch& APage) {
  // The reason only where there was no answer: an error status speaks
  // for itself.
  FChecker.ExpectPage(AUrl);
  if (APage.Anchors) FChecker.PageAnchors(AUrl, *APage.Anchors);
  FChecker.PageFetched(AUrl, APage.Status, APage.Status == 0 ? APage.Error : std::string(),
                       APage.Ms);
  const uint32_t page = FChecker.AddPage(AUrl);
  // A redirect's target is checked as the one link of the redirect, so
  // that a redirect to a broken page is reported.
  for (const TCrawlLink& link : APage.Links) {
    if (link.Unparsed) {
      FChecker.AddUnparsedLink(link.Url, page);
      continue;
    }
    // A page still to be crawled: the link waits for its fetch.
    if (link.Crawled) FChecker.ExpectPage(link.Url);
    FChecker.AddLink(link.Url, page);
  }
}

TCheckCounts TCrawlCheck::Finish(bool AStopped) {
  if (AStopped) {
    FChecker.Abandon();
  } else {
    FChecker.Finish();
  }
  return FChecker.Counts();
}

void TCrawlCheck::Report(const TCheckedLink& ALink) {
  const std::string line = CheckReportLine(ALink, FStyle);
  if (line.empty()) return;
  FStreams.Out << line;
  FStreams.Out.flush();
}
