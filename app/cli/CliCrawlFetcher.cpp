// Fetching for the crawl. A page's body goes through three sinks: the
// gate that ends the read at the first byte of anything but HTML, the
// decoder of --compressed, and the link scanner. The links are resolved
// once the page's end has settled its base URL.

#include "app/cli/CliCrawlFetcher.h"

#include <optional>

#include "app/cli/CliClient.h"
#include "app/cli/CliInflate.h"
#include "app/cli/CliMessages.h"
#include "app/cli/CliSink.h"
#include "base/CaseText.h"
#include "crawl/CrawlLimits.h"
#include "html/HtmlLinkScanner.h"
#include "http/IdHTTP.h"
#include "http/IdHTTPBodySink.h"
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

class TScanSink : public TSinkStream {
 public:
  explicit TScanSink(THtmlLinkScanner& AScanner) : FScanner(AScanner) {}

 protected:
  void Deliver(std::string_view AData) override { FScanner.Feed(AData); }

 private:
  THtmlLinkScanner& FScanner;
};

// Collects a page's link values and its first <base href>, and resolves
// them against the base when the page has ended.
class TPageLinks : public THtmlLinkSink {
 public:
  explicit TPageLinks(const TUrl& APage) : FPage(APage) {}

  void OnLink(const THtmlLink& ALink) override {
    FFound.push_back(
        {std::string(ALink.Value), std::string(ALink.Element), std::string(ALink.Attribute)});
  }
  void OnBase(std::string_view AHref) override {
    if (!FBase) FBase = ParseUrl(AHref, &FPage);
  }

  // The http and https links, serialised; values that are no URL are
  // dropped. The found values are given up.
  std::vector<TPageLink> Resolve() {
    const TUrl& base = FBase ? *FBase : FPage;
    std::vector<TPageLink> links;
    TUrl url;
    for (TPageLink& found : FFound) {
      if (!ParseUrlInto(found.Url, &base, url)) continue;
      if (url.Scheme != "http" && url.Scheme != "https") continue;
      links.push_back({url.Href(), std::move(found.Element), std::move(found.Attribute)});
    }
    FFound = {};
    return links;
  }

 private:
  const TUrl& FPage;
  std::optional<TUrl> FBase;
  std::vector<TPageLink> FFound;  // Url holds the value as written
};

// The reason of a failure without the program's prefix and the URL.
std::string Reason(const std::exception& AError) {
  return OnOneLine(AError.what());
}

}  // namespace

TCliOptions CrawlClientOptions(const TCliOptions& AOptions) {
  TCliOptions options = AOptions;
  options.FollowRedirects = true;  // makes the client carry TLS
  if (!options.MaxTimeMs) options.MaxTimeMs = DefaultCrawlMaxTimeMs;
  return options;
}

TCliCrawlFetcher::TCliCrawlFetcher(const TCliOptions& AOptions)
    : FOptions(AOptions), FClient(std::make_unique<TCliClient>(AOptions)) {}

TCliCrawlFetcher::~TCliCrawlFetcher() = default;

TRobotsFetch TCliCrawlFetcher::FetchRobots(const std::string& ARobotsUrl) {
  TIdHTTP& http = FClient->Http();
  http.HandleRedirects = true;
  http.RedirectMaximum = 5;
  TRobotsFetch result;
  // One byte past the limit tells the parser that the body was cut.
  TStringStream body;
  TIdBodySink sink(&body, int64_t(RobotsMaxSize) + 1);
  try {
    http.FetchToStream(ARobotsUrl, &sink);
    result.Status = http.Reply().StatusCode();
  } catch (const EIdBodyLimitReached&) {
    result.Status = http.Reply().StatusCode();
  } catch (const EIdHTTPProtocolException& e) {
    result.Status = e.ReplyCode();
    return result;
  } catch (const std::exception&) {
    return result;
  }
  result.Body = body.TakeDataString();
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
  TIdHTTP& http = FClient->Http();
  http.HandleRedirects = false;
  TPageFetch result;
  std::optional<TUrl> page = ParseUrl(AUrl);
  if (!page) {
    result.Error = "not a URL";
    return result;
  }
  TPageLinks links(*page);
  THtmlLinkScanner scanner(links);
  TScanSink scan(scanner);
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
    scanner.Finish();
    result.LinksRead = true;
    result.Links = links.Resolve();
  }
  const std::string& location = http.Reply().Location;
  if (result.Status / 100 == 3 && !location.empty()) {
    std::optional<TUrl> target = ParseUrl(location, &*page);
    if (target && (target->Scheme == "http" || target->Scheme == "https")) {
      result.Links.push_back({target->Href(), "", "location"});
    }
  }
  return result;
}
