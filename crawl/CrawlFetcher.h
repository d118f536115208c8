// What a crawl needs from the network and the link scanner, one fetcher
// per worker thread (a client is used by one thread at a time). The crawl
// decides what is fetched and when; the fetcher only fetches.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

struct TRobotsFetch {
  int Status = 0;    // the final status after redirects; 0: no answer
  std::string Body;  // a 2xx body, at most RobotsMaxSize bytes of it
};

struct TPageFetch {
  int Status = 0;     // 0: no answer
  std::string Error;  // why there was no answer, in the client's words
  std::string ContentType;
  // The body was HTML (text/html, application/xhtml+xml) and its links
  // were read; for any other type the connection was closed after the head.
  bool LinksRead = false;
  // Absolute serialised URLs in page order; a redirect's target is the one
  // link of a redirect.
  std::vector<std::string> Links;
};

class TCrawlFetcher {
 public:
  virtual ~TCrawlFetcher() = default;
  // ARobotsUrl: "<origin>/robots.txt".
  virtual TRobotsFetch FetchRobots(const std::string& ARobotsUrl) = 0;
  virtual TPageFetch FetchPage(const std::string& AUrl) = 0;
};

using TCrawlFetcherFactory = std::function<std::unique_ptr<TCrawlFetcher>()>;
