// Which URLs a crawl follows from its start URL: the same origin (scheme,
// host and port), the same host, the same registrable domain, or the same
// origin under the start URL's directory (as wget's --no-parent). Links
// out of scope are still listed and checked, never crawled.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

enum class TScopeMode { Origin, Host, Domain, Prefix };

// "origin", "host", "domain" or "prefix"; nothing for another word.
std::optional<TScopeMode> ScopeModeFromName(std::string_view AName);

// The parts of a parsed URL that scope looks at. Host is in its serialised
// form (lower case, IDNA, IPv6 in brackets); Port is empty for the
// scheme's default port; Path starts with "/".
struct TScopeUrl {
  std::string_view Scheme;
  std::string_view Host;
  std::optional<uint16_t> Port;
  std::string_view Path;
};

class TCrawlScope {
 public:
  TCrawlScope(TScopeMode AMode, const TScopeUrl& AStart);

  bool Contains(const TScopeUrl& AUrl) const;
  TScopeMode Mode() const { return FMode; }

 private:
  bool SameOrigin(const TScopeUrl& AUrl) const;

  TScopeMode FMode;
  std::string FScheme, FHost, FDomain, FDirectory;
  std::optional<uint16_t> FPort;
};
