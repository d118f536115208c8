// Splitting a serialised http(s) URL. The URL parser has already decided
// every hard question (case, escapes, dot segments, default ports), so the
// parts are found by their delimiters alone.

#include "crawl/CrawlTarget.h"

#include <charconv>

TScopeUrl TCrawlTarget::Parts() const {
  std::string_view url = FUrl;
  return {url.substr(0, FSchemeLength), url.substr(FHostStart, FHostLength), FPort,
          url.substr(FPathStart, FPathLength)};
}

std::optional<TCrawlTarget> TCrawlTarget::Of(std::string_view AUrl) {
  AUrl = AUrl.substr(0, AUrl.find('#'));
  size_t schemeEnd = AUrl.find("://");
  if (schemeEnd == std::string_view::npos) return std::nullopt;
  std::string_view scheme = AUrl.substr(0, schemeEnd);
  if (scheme != "http" && scheme != "https") return std::nullopt;
  size_t authorityStart = schemeEnd + 3;
  size_t pathStart = AUrl.find_first_of("/?", authorityStart);
  if (pathStart == std::string_view::npos) pathStart = AUrl.size();
  std::string_view authority = AUrl.substr(authorityStart, pathStart - authorityStart);
  size_t at = authority.rfind('@');
  size_t hostStart = authorityStart;
  if (at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
    hostStart += at + 1;
  }
  // The port's colon comes after an IPv6 address's closing bracket.
  size_t portColon = authority.rfind(':');
  if (portColon != std::string_view::npos &&
      authority.find(']', portColon) != std::string_view::npos)
    portColon = std::string_view::npos;
  std::string_view host = authority.substr(0, portColon);
  if (host.empty()) return std::nullopt;

  TCrawlTarget target;
  if (portColon != std::string_view::npos) {
    std::string_view portText = authority.substr(portColon + 1);
    uint16_t port = 0;
    auto [end, error] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
    if (error != std::errc() || end != portText.data() + portText.size()) return std::nullopt;
    target.FPort = port;
  }
  // A special URL always has a path: "http://a?q" serialises as "http://a/?q".
  target.FUrl = std::string(AUrl.substr(0, pathStart));
  if (pathStart == AUrl.size() || AUrl[pathStart] == '?') target.FUrl += '/';
  target.FUrl += AUrl.substr(pathStart);
  target.FOrigin = std::string(scheme) + "://" + std::string(authority);
  target.FSchemeLength = schemeEnd;
  target.FHostStart = hostStart;
  target.FHostLength = host.size();
  target.FPathStart = pathStart;
  target.FPathLength = std::string_view(target.FUrl).substr(pathStart).find('?');
  if (target.FPathLength == std::string_view::npos)
    target.FPathLength = target.FUrl.size() - pathStart;
  return target;
}
