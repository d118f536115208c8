// The scope test of each crawl mode.

#include "crawl/CrawlScope.h"

#include "util/PublicSuffix.h"

std::optional<TScopeMode> ScopeModeFromName(std::string_view AName) {
  if (AName == "origin") return TScopeMode::Origin;
  if (AName == "host") return TScopeMode::Host;
  if (AName == "domain") return TScopeMode::Domain;
  if (AName == "prefix") return TScopeMode::Prefix;
  return std::nullopt;
}

TCrawlScope::TCrawlScope(TScopeMode AMode, const TScopeUrl& AStart)
    : FMode(AMode), FScheme(AStart.Scheme), FHost(AStart.Host), FPort(AStart.Port) {
  if (FMode == TScopeMode::Domain) FDomain = RegistrableDomain(FHost);
  // HTTP has no directories: as for wget, the part up to the last "/" is
  // the directory, so "/docs" stands for "/" and "/docs/" for itself.
  std::string_view path = AStart.Path;
  FDirectory = path.substr(0, path.rfind('/') + 1);
}

bool TCrawlScope::SameOrigin(const TScopeUrl& AUrl) const {
  return AUrl.Scheme == FScheme && AUrl.Host == FHost && AUrl.Port == FPort;
}

bool TCrawlScope::Contains(const TScopeUrl& AUrl) const {
  switch (FMode) {
    case TScopeMode::Origin:
      return SameOrigin(AUrl);
    case TScopeMode::Host:
      return AUrl.Host == FHost;
    case TScopeMode::Domain:
      return AUrl.Host == FHost || RegistrableDomain(AUrl.Host) == FDomain;
    case TScopeMode::Prefix:
      return SameOrigin(AUrl) && AUrl.Path.starts_with(FDirectory);
  }
  return false;
}
