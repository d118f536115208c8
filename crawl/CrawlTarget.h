// A link as the crawl handles it: the URL without its fragment (a page's
// identity), its origin (the key of its host's queue, robots.txt and
// politeness) and the parts that scope and robots.txt look at.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "crawl/CrawlScope.h"

class TCrawlTarget {
 public:
  // AUrl is an absolute URL as the URL parser serialises it. Nothing for
  // a scheme other than http and https, or a URL without a host.
  static std::optional<TCrawlTarget> Of(std::string_view AUrl);

  const std::string& Url() const { return FUrl; }        // without "#fragment"
  const std::string& Origin() const { return FOrigin; }  // "scheme://host[:port]"
  TScopeUrl Parts() const;
  std::string_view PathAndQuery() const { return std::string_view(FUrl).substr(FPathStart); }

 private:
  std::string FUrl, FOrigin;
  size_t FSchemeLength = 0, FHostStart = 0, FHostLength = 0, FPathStart = 0, FPathLength = 0;
  std::optional<uint16_t> FPort;
};
