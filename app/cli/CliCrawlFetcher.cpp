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

class TScanSink : public TSinkStream {
 public:
  explicit TScanSink(TPageLinks& ALinks) : FLinks(ALinks) {}

 protected:
  void Deliver(std::string_view AData) override { FLinks.Feed(AData); }

 private:
  TPageLinks& FLinks;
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
  const auto start = std::chrono::steady_clock::now();
  TPageFetch result = FetchPageLinks(AUrl);
  result.Ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::steady_clock::now() - start)
                  .count();
  return result;
}

TPageFetch TCliCrawlFetcher::FetchPageLinks(const std::string& AUrl) {
  TIdHTTP& http = FClient->Http();
  http.HandleRedirects = false;
  TPageFetch result;
  std::optional<TUrl> page = ParseUrl(AUrl);
  if (!page) {
    result.Error = "not a URL";
    return result;
  }
  std::vector<TCrawlLink> found;
  TPageLinks links(AUrl, [&found](const TPageLink& ALink) {
    found.push_back(
        {std::string(ALink.Url), std::string(ALink.Element), std::string(ALink.Attribute), false});
  });
  TScanSink scan(links);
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
