// What a crawl needs from the network and the link scanner: a fetcher for
// one request, made around the client of the scheduler's slot that the
// request runs in (a client is used by one thread at a time). The crawl
// decides what is fetched and when; the fetcher only fetches.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

struct TRobotsFetch {
  int Status = 0;    // the final status after redirects; 0: no answer
  std::string Body;  // a 2xx body, at most RobotsMaxSize bytes of it
};

// A link of a page: the URL resolved against the page's base and
// serialised, and where the page has it. Links of other schemes (mailto:,
// javascript:, ...) are there too, for a check that counts them.
struct TCrawlLink {
  std::string Url;        // with Unparsed, the value as the page has it
  std::string Element;    // "a", "img", ...; empty for a redirect's target
  std::string Attribute;  // "href", "src", ...; "location" for a redirect's target
  // Set by the crawl: the URL is one of its pages (fetched, to be fetched,
  // or kept from it by robots.txt).
  bool Crawled = false;
  // The value does not parse as a URL.
  bool Unparsed = false;
};

struct TPageFetch {
  int Status = 0;  // 0: no answer
  // Why there was no answer, or the status line of an error status, in
  // the client's words.
  std::string Error;
  std::string ContentType;
  // The body was HTML (text/html, application/xhtml+xml) and its links
  // were read; for any other type the connection was closed after the head.
  bool LinksRead = false;
  // In page order; a redirect's target is the one link of a redirect.
  std::vector<TCrawlLink> Links;
  // When the fetcher was asked for them (a check of "#fragment" links):
  // the names an HTML page's fragments can point to.
  std::optional<std::unordered_set<std::string>> Anchors = std::nullopt;
  int64_t Ms = 0;  // how long the fetch took
};

class TCrawlFetcher {
 public:
  virtual ~TCrawlFetcher() = default;
  // ARobotsUrl: "<origin>/robots.txt".
  virtual TRobotsFetch FetchRobots(const std::string& ARobotsUrl) = 0;
  virtual TPageFetch FetchPage(const std::string& AUrl) = 0;
};

class THostSlot;
using TCrawlFetcherFactory = std::function<std::unique_ptr<TCrawlFetcher>(THostSlot& ASlot)>;
