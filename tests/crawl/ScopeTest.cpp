// Scope per mode: which URLs a crawl from one start URL follows.

#include <gtest/gtest.h>

#include "crawl/CrawlScope.h"
#include "crawl/RegistrableDomain.h"

namespace {

TEST(ScopeTest, WhichUrlsEachModeFollows) {
  const TScopeUrl start{"https", "docs.example.co.uk", std::nullopt, "/guide/index.html"};
  struct Case {
    TScopeMode Mode;
    TScopeUrl Url;
    bool Inside;
  } cases[] = {
      {TScopeMode::Origin, {"https", "docs.example.co.uk", std::nullopt, "/other/x.html"}, true},
      {TScopeMode::Origin, {"http", "docs.example.co.uk", std::nullopt, "/guide/"}, false},
      {TScopeMode::Origin, {"https", "docs.example.co.uk", 8443, "/guide/"}, false},
      {TScopeMode::Origin, {"https", "www.example.co.uk", std::nullopt, "/guide/"}, false},
      {TScopeMode::Host, {"http", "docs.example.co.uk", 8080, "/x"}, true},
      {TScopeMode::Host, {"https", "example.co.uk", std::nullopt, "/guide/"}, false},
      {TScopeMode::Domain, {"http", "www.example.co.uk", std::nullopt, "/"}, true},
      {TScopeMode::Domain, {"https", "example.co.uk", std::nullopt, "/"}, true},
      {TScopeMode::Domain, {"https", "a.b.example.co.uk", 444, "/"}, true},
      {TScopeMode::Domain, {"https", "other.co.uk", std::nullopt, "/"}, false},
      {TScopeMode::Domain, {"https", "co.uk", std::nullopt, "/"}, false},
      {TScopeMode::Domain, {"https", "example.com", std::nullopt, "/"}, false},
      {TScopeMode::Prefix, {"https", "docs.example.co.uk", std::nullopt, "/guide/"}, true},
      {TScopeMode::Prefix, {"https", "docs.example.co.uk", std::nullopt, "/guide/a/b"}, true},
      {TScopeMode::Prefix, {"https", "docs.example.co.uk", std::nullopt, "/guide"}, false},
      {TScopeMode::Prefix, {"https", "docs.example.co.uk", std::nullopt, "/guidebook/"}, false},
      {TScopeMode::Prefix, {"https", "docs.example.co.uk", std::nullopt, "/"}, false},
      {TScopeMode::Prefix, {"http", "docs.example.co.uk", std::nullopt, "/guide/"}, false},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    const Case& c = cases[i];
    EXPECT_EQ(TCrawlScope(c.Mode, start).Contains(c.Url), c.Inside);
  }
}

TEST(ScopeTest, PrefixIsTheStartUrlsDirectory) {
  // As for wget's --no-parent, a start path without a final "/" names a
  // file, so its directory is its parent.
  TCrawlScope scope(TScopeMode::Prefix, {"http", "localhost", 8080, "/docs"});
  EXPECT_TRUE(scope.Contains({"http", "localhost", 8080, "/other.html"}));
  EXPECT_FALSE(scope.Contains({"http", "localhost", 8081, "/other.html"}));
}

TEST(ScopeTest, RegistrableDomains) {
  struct Case {
    const char* Host;
    const char* Domain;
  } cases[] = {
      {"docs.example.org", "example.org"},
      {"a.b.example.co.uk", "example.co.uk"},
      {"example.org", "example.org"},
      {"org", "org"},
      {"localhost", "localhost"},
      {"127.0.0.1", "127.0.0.1"},
      {"[::1]", "[::1]"},
      {"xn--bcher-kva.example", "xn--bcher-kva.example"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RegistrableDomain(c.Host), c.Domain) << c.Host;
  }
}

TEST(ScopeTest, ModeNames) {
  EXPECT_EQ(ScopeModeFromName("origin"), TScopeMode::Origin);
  EXPECT_EQ(ScopeModeFromName("host"), TScopeMode::Host);
  EXPECT_EQ(ScopeModeFromName("domain"), TScopeMode::Domain);
  EXPECT_EQ(ScopeModeFromName("prefix"), TScopeMode::Prefix);
  EXPECT_EQ(ScopeModeFromName("Origin"), std::nullopt);
}

}  // namespace
