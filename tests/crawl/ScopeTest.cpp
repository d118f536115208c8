// Scope per mode: which URLs a crawl from one start URL follows.

#include <gtest/gtest.h>

#include "crawl/CrawlScope.h"
#include "crawl/CrawlTarget.h"
#include "util/PublicSuffix.h"

namespace {

// The start is https, docs.example.co.uk, default port, /guide/index.html. Origin needs scheme,
// host and port equal, while Host ignores scheme and port. Domain takes every host under the
// registrable domain example.co.uk, including the bare domain, but not the suffix co.uk. Prefix
// needs the same origin and a path under /guide/, so /guide and /guidebook/ are outside.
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
    // A case has no printable name, so its index identifies a failure.
    SCOPED_TRACE(i);
    const Case& c = cases[i];
    // A fresh scope is built for each row from the same start.
    EXPECT_EQ(TCrawlScope(c.Mode, start).Contains(c.Url), c.Inside);
  }
}

// "/docs" has no final slash, so the prefix is "/" and any path on that origin is inside. The port
// still has to match: 8081 is outside.
TEST(ScopeTest, PrefixIsTheStartUrlsDirectory) {
  // As for wget's --no-parent, a start path without a final "/" names a
  // file, so its directory is its parent.
  TCrawlScope scope(TScopeMode::Prefix, {"http", "localhost", 8080, "/docs"});
  EXPECT_TRUE(scope.Contains({"http", "localhost", 8080, "/other.html"}));
  EXPECT_FALSE(scope.Contains({"http", "localhost", 8081, "/other.html"}));
}

// Hosts with no label above a known suffix come back unchanged, as do single labels and IPv4 and
// IPv6 literals. So do ACE-form labels, which are not decoded.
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

// Names match exactly and case-sensitively; any other name gives nullopt.
TEST(ScopeTest, ModeNames) {
  EXPECT_EQ(ScopeModeFromName("origin"), TScopeMode::Origin);
  EXPECT_EQ(ScopeModeFromName("host"), TScopeMode::Host);
  EXPECT_EQ(ScopeModeFromName("domain"), TScopeMode::Domain);
  EXPECT_EQ(ScopeModeFromName("prefix"), TScopeMode::Prefix);
  EXPECT_EQ(ScopeModeFromName("Origin"), std::nullopt);
}

}  // namespace

namespace {

TEST(ScopeTest, TheCrawlsViewOfASerialisedUrl) {
  struct Case {
    const char* Url;
    const char* Identity;  // empty: not crawled
    const char* Origin;
    const char* Host;
    int Port;  // -1: the default
    const char* Path;
    const char* PathAndQuery;
  } cases[] = {
      {"http://a.test/x/y?q=1#top", "http://a.test/x/y?q=1", "http://a.test", "a.test", -1, "/x/y",
       "/x/y?q=1"},
      {"https://u:p@a.test:8443/", "https://u:p@a.test:8443/", "https://a.test:8443", "a.test",
       8443, "/", "/"},
      {"http://[::1]:81/p", "http://[::1]:81/p", "http://[::1]:81", "[::1]", 81, "/p", "/p"},
      {"http://[::1]/p", "http://[::1]/p", "http://[::1]", "[::1]", -1, "/p", "/p"},
      {"http://a.test?q", "http://a.test/?q", "http://a.test", "a.test", -1, "/", "/?q"},
      {"http://a.test", "http://a.test/", "http://a.test", "a.test", -1, "/", "/"},
      {"mailto:x@a.test", "", "", "", 0, "", ""},
      {"ftp://a.test/", "", "", "", 0, "", ""},
      {"http://a.test:99999/", "", "", "", 0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Url);
    std::optional<TCrawlTarget> target = TCrawlTarget::Of(c.Url);
    // An empty Identity marks a URL that Of must reject, so the first character tells which
    // outcome is expected.
    ASSERT_EQ(bool(target), *c.Identity != 0);
    if (!target) continue;
    EXPECT_EQ(target->Url(), c.Identity);
    EXPECT_EQ(target->Origin(), c.Origin);
    TScopeUrl parts = target->Parts();
    EXPECT_EQ(parts.Host, c.Host);
    // A Port of -1 in the table stands for an absent port in Parts.
    EXPECT_EQ(parts.Port, c.Port < 0 ? std::nullopt : std::optional<uint16_t>(c.Port));
    EXPECT_EQ(parts.Path, c.Path);
    EXPECT_EQ(target->PathAndQuery(), c.PathAndQuery);
  }
}

}  // namespace
