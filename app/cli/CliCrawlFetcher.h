// The fetcher of linkgrab-cli's crawl: one request on the client of a
// scheduler's slot (the client the link check uses for the host too),
// that fetches robots.txt or a page and reads the links of an HTML page as
// it streams in.
#pragma once

#include "app/cli/CliOptions.h"
#include "crawl/CrawlFetcher.h"

class TIdHTTP;

class TCliCrawlFetcher : public TCrawlFetcher {
 public:
  // AOptions as CrawlClientOptions makes them; ASlot's client is made from
  // them too (CliCheckClientFactory).
  TCliCrawlFetcher(const TCliOptions& AOptions, THostSlot& ASlot);

  // Redirects are followed (five at most, as RFC 9309 asks), those after
  // the first on a client of their own; a body past RobotsMaxSize is cut
  // there.
  TRobotsFetch FetchRobots(const std::string& ARobotsUrl) override;
  // A page is one GET without following redirects: a redirect's target is
  // its one link, crawled like any other. The body is read only when it is
  // HTML, and then only through the link scanner, never kept.
  TPageFetch FetchPage(const std::string& AUrl) override;

 private:
  class THeadGate;

  TPageFetch FetchPageLinks(const std::string& AUrl);
  // Sets what the requests of the crawl need on the slot's client, which
  // the checks of a link check use with other settings.
  TIdHTTP& Prepared();

  const TCliOptions& FOptions;
  THostSlot& FSlot;
};

// The options a crawl's clients are made from, with a time limit on each
// request.
TCliOptions CrawlClientOptions(const TCliOptions& AOptions);
