// Resolving the links of a page against its base URL, as the HTML link
// extraction does for every attribute it keeps: nanoseconds per link, for
// each kind of link and for the mix of all of them. "Fresh" builds a new
// TUrl and href per link (ParseUrl, Href); "Reused" parses into one TUrl
// and appends to one string; "Resolver" is TUrlResolver, which writes the
// common shapes of links straight into the href.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "url/Url.h"
#include "url/UrlResolver.h"

namespace {

constexpr const char* PageUrl = "https://docs.example.org/library/os/index.html?highlight=path";

// Name becomes the suffix of the benchmark name; Links are resolved in order in each iteration.
struct TLinkKind {
  const char* Name;
  std::vector<const char*> Links;
};

const std::vector<TLinkKind>& LinkKinds() {
  static const std::vector<TLinkKind> kinds = {
      {"Relative", {"path.html", "os.path.html#module-os.path", "sub/dir/page.html", "./x.html"}},
      {"DotDot",
       {"../sys.html", "../../index.html", "../../_static/pygments.css", "../a/./b/../c"}},
      {"Absolute",
       {"https://www.python.org/", "http://example.com/a/b/c.html", "https://cdn.example.net/x.js",
        "HTTPS://Docs.Example.org:443/Library/"}},
      {"SchemeRelative", {"//cdn.example.net/jquery.js", "//fonts.example.com/css?family=Lato"}},
      {"RootRelative", {"/", "/library/index.html", "/search.html?q=os", "/_static/a.png"}},
      {"Query",
       {"?page=2", "search.html?q=os+path&check_keywords=yes&area=default",
        "/view?a=1&b=2&c=%20x"}},
      {"Fragment", {"#os.getcwd", "#", "index.html#top"}},
      {"IpHosts",
       {"http://127.0.0.1:8080/x", "http://0x7f.1/", "http://[::1]:8080/x",
        "http://[2001:db8:0:0:0:0:0:1]/"}},
      {"Idn",
       {"https://b\xC3\xBC"
        "cher.example/",
        "https://\xE6\x97\xA5\xE6\x9C\xAC.example/a"}},
  };
  return kinds;
}

std::vector<const char*> MixedLinks() {
  // Weighted roughly as links occur on documentation pages: mostly
  // relative, some absolute, few with IP or IDN hosts.
  std::vector<const char*> links;
  for (const TLinkKind& kind : LinkKinds()) {
    const std::string name = kind.Name;
    // IP and IDN kinds go in once and the others four times. The seven common kinds hold 24 links,
    // giving 96, plus 6 rare ones, for 102 links in all.
    const int weight = (name == "IpHosts" || name == "Idn") ? 1 : 4;
    for (int i = 0; i < weight; ++i)
      links.insert(links.end(), kind.Links.begin(), kind.Links.end());
  }
  return links;
}

const TUrl& Base() {
  // A base that fails to parse aborts at first use, since no link could be resolved against it.
  static const TUrl base = [] {
    const std::optional<TUrl> url = ParseUrl(PageUrl);
    if (!url) std::abort();
    return *url;
  }();
  return base;
}

void ResolveFresh(benchmark::State& AState, const std::vector<const char*>& ALinks) {
  const TUrl& base = Base();
  size_t bytes = 0;
  for (auto _ : AState) {
    for (const char* link : ALinks) {
      // Any link that fails to resolve aborts the run, so every timed iteration resolves all
      // links.
      std::optional<TUrl> url = ParseUrl(link, &base);
      if (!url) std::abort();
      std::string href = url->Href();
      bytes += href.size();
      benchmark::DoNotOptimize(href);
    }
  }
  AState.SetItemsProcessed(int64_t(AState.iterations()) * int64_t(ALinks.size()));
  // kIsRate divides the link count by elapsed time and kInvert flips it, giving seconds per link,
  // shown scaled as nanoseconds.
  AState.counters["ns_per_link"] =
      benchmark::Counter(double(AState.iterations()) * double(ALinks.size()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  // Summing href sizes and passing the total on keeps the Href results from being dropped as
  // unused.
  benchmark::DoNotOptimize(bytes);
}

void ResolveReused(benchmark::State& AState, const std::vector<const char*>& ALinks) {
  const TUrl& base = Base();
  TUrl url;
  std::string href;
  for (auto _ : AState) {
    for (const char* link : ALinks) {
      // ParseUrlInto overwrites the one TUrl. Clearing href keeps its capacity, so AppendHref
      // writes only this link without a new allocation once the string is large enough.
      if (!ParseUrlInto(link, &base, url)) std::abort();
      href.clear();
      url.AppendHref(href);
      benchmark::DoNotOptimize(href.data());
    }
  }
  AState.SetItemsProcessed(int64_t(AState.iterations()) * int64_t(ALinks.size()));
  AState.counters["ns_per_link"] =
      benchmark::Counter(double(AState.iterations()) * double(ALinks.size()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void ResolveWithResolver(benchmark::State& AState, const std::vector<const char*>& ALinks) {
  // Built once from the base, outside the timed loop; only Resolve calls are timed.
  TUrlResolver resolver(Base());
  std::string href;
  for (auto _ : AState) {
    for (const char* link : ALinks) {
      if (!resolver.Resolve(link, href)) std::abort();
      benchmark::DoNotOptimize(href.data());
    }
  }
  AState.SetItemsProcessed(int64_t(AState.iterations()) * int64_t(ALinks.size()));
  AState.counters["ns_per_link"] =
      benchmark::Counter(double(AState.iterations()) * double(ALinks.size()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void RegisterAll() {
  // Three mixed benchmarks come first, then one per approach for each of the nine kinds: 30 in
  // all.
  static const std::vector<const char*> mixed = MixedLinks();
  benchmark::RegisterBenchmark("Resolve/Fresh/Mixed", ResolveFresh, mixed);
  benchmark::RegisterBenchmark("Resolve/Reused/Mixed", ResolveReused, mixed);
  benchmark::RegisterBenchmark("Resolve/Resolver/Mixed", ResolveWithResolver, mixed);
  for (const TLinkKind& kind : LinkKinds()) {
    benchmark::RegisterBenchmark((std::string("Resolve/Fresh/") + kind.Name).c_str(), ResolveFresh,
                                 kind.Links);
    benchmark::RegisterBenchmark((std::string("Resolve/Reused/") + kind.Name).c_str(),
                                 ResolveReused, kind.Links);
    benchmark::RegisterBenchmark((std::string("Resolve/Resolver/") + kind.Name).c_str(),
                                 ResolveWithResolver, kind.Links);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Registration happens before RunSpecifiedBenchmarks, which applies any --benchmark_filter from
  // argv.
  RegisterAll();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
