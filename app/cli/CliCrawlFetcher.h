// The fetcher of linkgrab-cli's crawl: one client per worker, configured
// from the command line, that fetches robots.txt and pages and reads the
// links of HTML pages as they stream in.
#pragma once

#include <memory>

#include "app/cli/CliOptions.h"
#include "crawl/CrawlFetcher.h"

class TCliClient;

class TCliCrawlFetcher : public TCrawlFetcher {
 public:
  explicit TCliCrawlFetcher(const TCliOptions& AOptions);
  ~TCliCrawlFetcher() override;

  // Redirects are followed (five at most, as RFC 9309 asks); a body past
  // RobotsMaxSize is cut there.
  TRobotsFetch FetchRobots(const std::string& ARobotsUrl) override;
  // A page is one GET without following redirects: a redirect's target is
  // its one link, crawled like any other. The body is read only when it is
  // HTML, and then only through the link scanner, never kept.
  TPageFetch FetchPage(const std::string& AUrl) override;

 private:
  class THeadGate;

  TPageFetch FetchPageLinks(const std::string& AUrl);

  const TCliOptions& FOptions;
  std::unique_ptr<TCliClient> FClient;
};

// The options a crawl's clients are made from: TLS at hand, since a crawl
// may reach https from http, and a time limit on each request.
TCliOptions CrawlClientOptions(const TCliOptions& AOptions);
