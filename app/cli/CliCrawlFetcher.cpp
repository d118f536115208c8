// Fetching for the crawl. A page's body goes through three sinks: the
// gate that ends the read at the first byte of anything but HTML, the
// decoder of --compressed, and the page's links (links/PageLinks), which
// resolves them once the page's base URL is settled.

#include "app/cli/CliCrawlFetcher.h"

#include <chrono>
#include <optional>

#include "app/cli/CliClient.h"
#include "app/cli/CliInflate.h"
#include "app/cli/CliMessages.h"
#include "app/cli/CliSink.h"
#include "base/CaseText.h"
#include "check/HostScheduler.h"
#include "check/PageAnchors.h"
#include "crawl/CrawlLimits.h"
#include "http/IdHTTP.h"
#include "http/IdHTTPBodySink.h"
#include "links/PageLinks.h"
#include "url/Url.h"

namespace {

// Raised by the gate: the body is not HTML and is not read.
class ENotHtml : public Exception {
 public:
  ENotHtml() : Exception("The body is not HTML.") {}
};

// The media type of a Content-Type value, without parameters.
bool IsHtmlType(std::string_view AContentType) {
  std::string_view type = AContentType.substr(0, AContentType.find(';'));
  while (!type.empty() && (type.back() == ' ' || type.back() == '\t'))
    type.remove_suffix(1);
  while (!type.empty() && (type.front() == ' ' || type.front() == '\t'))
    type.remove_prefix(1);
  return SameText(type, "text/html") || SameText(type, "application/xhtml+xml");
}

class TTypeGate : public TSinkStream {
 public:
  TTypeGate(TIdHTTP& AHttp, TSinkStream& ANext) : FHttp(AHttp), FNext(ANext) {}

 protected:
  void Deliver(std::string_view AData) override {
    if (!IsHtmlType(FHttp.Reply().ContentType)) throw ENotHtml();
    FNext.Write(AData.data(), int64_t(AData.size()));
  }

 private:
  TIdHTTP& FHttp;
  TSinkStream& FNext;
};

// The page's links, and its anchors when they are wanted.
class TScanSink : public TSinkStream {
 public:
  TScanSink(TPageLinks& ALinks, TPageAnchors* AAnchors) : FLinks(ALinks), FAnchors(AAnchors) {}

 protected:
  void Deliver(std::string_view AData) override {
    FLinks.Feed(AData);
    if (FAnchors) FAnchors->Write(AData.data(), int64_t(AData.size()));
  }

 private:
  TPageLinks& FLinks;
  TPageAnchors* FAnchors;
};

// The reason of a failure without the program's prefix and the URL.
std::string Reason(const std::exception& AError) {
  return OnOneLine(AError.what());
}

}  // namespace

TCliOptions CrawlClientOptions(const TCliOptions& AOptions) {
  TCliOptions options = AOptions;
  if (!options.MaxTimeMs) options.MaxTimeMs = DefaultCrawlMaxTimeMs;
  return options;
}

TCliCrawlFetcher::TCliCrawlFetcher(const TCliOptions& AOptions, THostSlot& ASlot)
    : FOptions(AOptions), FSlot(ASlot) {}

TIdHTTP& TCliCrawlFetcher::Prepared() {
  TIdHTTP& http = FSlot.Client();
  http.HandleRedirects = false;
  http.TotalTimeout = FOptions.MaxTimeMs.value_or(DefaultCrawlMaxTimeMs);
  // An error page is not read, only drained to keep the connection.
  http.MaxErrorBodySize = http.MaxDiscardSize;
  return http;
}

namespace {

// One request for robots.txt; the body of a 2xx goes to ARobots.Body.
void RequestRobots(TIdHTTP& AHttp, const std::string& AUrl, TRobotsFetch& ARobots) {
  // One byte past the limit tells the parser that the body was cut.
  TStringStream body;
  TIdBodySink sink(&body, int64_t(RobotsMaxSize) + 1);
  try {
    AHttp.FetchToStream(AUrl, &sink);
    ARobots.Status = AHttp.Reply().StatusCode();
  } catch (const EIdBodyLimitReached&) {
    ARobots.Status = AHttp.Reply().StatusCode();
  } catch (const EIdHTTPProtocolException& e) {
    ARobots.Status = e.ReplyCode();
    return;
  }
  if (ARobots.Status / 100 == 2) ARobots.Body = body.TakeDataString();
}

}  // namespace

TRobotsFetch TCliCrawlFetcher::FetchRobots(const std::string& ARobotsUrl) {
  TIdHTTP& http = Prepared();
  TRobotsFetch result;
  try {
    RequestRobots(http, ARobotsUrl, result);
    const std::string& location = http.Reply().Location;
    if (result.Status / 100 != 3 || location.empty()) return result;
    // The rest of the chain may lead to another host, or to https: a
    // client of its own follows it.
    const std::optional<TUrl> base = ParseUrl(ARobotsUrl);
    const std::optional<TUrl> next = ParseUrl(location, base ? &*base : nullptr);
    if (!next) return TRobotsFetch();
    TCliOptions options = FOptions;
    options.FollowRedirects = true;
    options.Urls = {next->Href()};
    TCliClient client(options);
    client.Http().HandleRedirects = true;
    client.Http().RedirectMaximum = 4;
    result = TRobotsFetch();
    RequestRobots(client.Http(), next->Href(), result);
  } catch (const std::exception&) {
    return TRobotsFetch();
  }
  return result;
}

// The client starts the read of a body's bytes with OnWorkBegin, after the
// head has been read and before it waits for any byte of the body. A 2xx
// body that is not HTML is not wanted: the connection is closed there, and
// the read ends at once with what the connection had buffered.
class TCliCrawlFetcher::THeadGate {
 public:
  explicit THeadGate(TIdHTTP& AHttp) : FHttp(AHttp), FPrevious(AHttp.OnWorkBegin) {
    FHttp.OnWorkBegin = [this](TObject* ASender, TWorkMode AMode, int AMax) {
      if (FPrevious) FPrevious(ASender, AMode, AMax);
      if (AMode != wkRead || FHttp.Reply().StatusCode() / 100 != 2) return;
      if (IsHtmlType(FHttp.Reply().ContentType)) return;
      FClosed = true;
      FHttp.CloseConnection();
    };
  }
  ~THeadGate() { FHttp.OnWorkBegin = FPrevious; }
  THeadGate(const THeadGate&) = delete;
  THeadGate& operator=(const THeadGate&) = delete;

  bool Closed() const { return FClosed; }

 private:
  TIdHTTP& FHttp;
  TWorkBeginEvent FPrevious;
  bool FClosed = false;
};

TPageFetch TCliCrawlFetcher::FetchPage(const std::string& AUrl) {
  const auto start = std::chrono::steady_clock::now();
  TPageFetch result = FetchPageLinks(AUrl);
  result.Ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::steady_clock::now() - start)
                  .count();
  return result;
}

TPageFetch TCliCrawlFetcher::FetchPageLinks(const std::string& AUrl) {
  TIdHTTP& http = Prepared();
  TPageFetch result;
  std::optional<TUrl> page = ParseUrl(AUrl);
  if (!page) {
    result.Error = "not a URL";
    return result;
  }
  std::vector<TCrawlLink> found;
  TPageLinks links(AUrl, [&found](const TPageLink& ALink) {
    found.push_back({std::string(ALink.Url), std::string(ALink.Element),
                     std::string(ALink.Attribute), false, ALink.Kind == TPageLinkKind::NotUrl});
  });
  // A check counts the links it does not fetch, as --check on one page does.
  if (FOptions.Check) links.ReportEveryLink();
  // --check-fragments: the check of "#name" links to the page takes its
  // anchors from this fetch instead of a request of its own.
  std::optional<TPageAnchors> anchors;
  if (FOptions.CheckFragments) anchors.emplace();
  TScanSink scan(links, anchors ? &*anchors : nullptr);
  std::optional<TInflateSink> inflate;
  if (FOptions.Compressed) inflate.emplace(scan, [&http] { return http.Reply().ContentEncoding; });
  TSinkStream& decoded = inflate ? static_cast<TSinkStream&>(*inflate) : scan;
  TTypeGate gate(http, decoded);
  THeadGate headGate(http);
  try {
    http.FetchToStream(AUrl, &gate);
    if (!headGate.Closed()) decoded.Finish();
  } catch (const ENotHtml&) {
  } catch (const EIdHTTPProtocolException& e) {
    result.Status = e.ReplyCode();
    if (result.Status >= 400) result.Error = Reason(e);
  } catch (const std::exception& e) {
    // A read that the head gate ended may fail for want of the bytes.
    if (!headGate.Closed()) result.Error = Reason(e);
  }
  result.ContentType = http.Reply().ContentType;
  if (result.Status == 0 && result.Error.empty()) result.Status = http.Reply().StatusCode();
  if (result.Status / 100 == 2 && !headGate.Closed() && IsHtmlType(result.ContentType)) {
    try {
      links.Finish();
      result.LinksRead = true;
      result.Links = std::move(found);
      if (anchors) {
        anchors->Finish();
        result.Anchors = anchors->Take();
      }
    } catch (const std::exception& e) {
      result.Error = Reason(e);
    }
  }
  const std::string& location = http.Reply().Location;
  if (result.Status / 100 == 3 && !location.empty()) {
    std::optional<TUrl> target = ParseUrl(location, &*page);
    if (target && (target->Scheme == "http" || target->Scheme == "https")) {
      result.Links.push_back({target->Href(), "", "location", false});
    }
  }
  return result;
}
