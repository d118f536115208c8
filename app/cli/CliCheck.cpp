#include "app/cli/CliCheck.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <ostream>

#include "app/ExtractLinks.h"
#include "app/cli/CliCheckReport.h"
#include "app/cli/CliClient.h"
#include "app/cli/CliFetch.h"
#include "app/cli/CliInflate.h"
#include "app/cli/CliMessages.h"
#include "app/cli/CliPageLinks.h"
#include "check/LinkChecker.h"
#include "check/LinkUrl.h"
#include "http/IdHTTP.h"
#include "url/Url.h"

namespace {

bool ShowsErrors(const TCliOptions& AOptions) {
  return !AOptions.Silent || AOptions.ShowError;
}

// The body of AUrl through TCliPageLinks (decoded first with --compressed);
// raises what the fetch raises.
void FetchHtmlLinks(TIdHTTP& AClient, const TCliOptions& AOptions, const std::string& AUrl,
                    TCliPageLinks& ALinks) {
  const std::string url = UrlWithScheme(AUrl);
  if (ClassifyLink(url).Kind == lkOther) {
    throw ECliError(UnsupportedSchemeText(url.substr(0, url.find(':'))));
  }
  std::unique_ptr<TInflateSink> inflate;
  TSinkStream* head = &ALinks;
  if (AOptions.Compressed) {
    inflate = std::make_unique<TInflateSink>(
        ALinks, [&AClient] { return AClient.Reply().ContentEncoding; });
    head = inflate.get();
  }
  AClient.FetchToStream(url, head);
  head->Finish();
}

class TCheckRun {
 public:
  TCheckRun(const TCliOptions& AOptions, const TCliStreams& AStreams)
      : FOptions(AOptions),
        FStreams(AStreams),
        FStyle{AOptions.Json, AOptions.Verbose},
        FChecker(CliCheckSettings(AOptions), CliCheckHostLimits(AOptions),
                 CliCheckClientFactory(AOptions),
                 [this](const TCheckedLink& ALink) { Report(ALink); }) {}

  int Run() {
    const auto start = std::chrono::steady_clock::now();
    const int pageStatus = CheckPages();
    FChecker.Finish();
    const TCheckCounts counts = FChecker.Counts();
    if (!FOptions.Silent) {
      const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
          std::chrono::steady_clock::now() - start);
      FStreams.Err << CheckSummaryLine(counts, elapsed.count());
      FStreams.Err.flush();
    }
    if (pageStatus != ceSuccess) return pageStatus;
    return counts.Broken > 0 ? ceBrokenLinks : ceSuccess;
  }

 private:
  // Runs on the checker's workers, one at a time.
  void Report(const TCheckedLink& ALink) {
    const std::string line = CheckReportLine(ALink, FStyle);
    if (line.empty()) return;
    FStreams.Out << line;
    FStreams.Out.flush();
  }

  int CheckPages() {
    TCliOptions pageOptions = FOptions;
    pageOptions.FollowRedirects = true;
    pageOptions.MaxTimeMs = FOptions.MaxTimeMs.value_or(DefaultCheckMaxTimeMs);
    std::unique_ptr<TCliClient> client;
    try {
      client = std::make_unique<TCliClient>(pageOptions);
    } catch (const std::exception& e) {
      if (ShowsErrors(FOptions)) FStreams.Err << "linkgrab-cli: " << OnOneLine(e.what()) << '\n';
      return ceFailure;
    }
    for (const std::string& url : FOptions.Urls)
      FChecker.ExpectPage(PageKey(url));
    int status = ceSuccess;
    for (const std::string& url : FOptions.Urls) {
      const uint32_t page = FChecker.AddPage(UrlWithScheme(url));
      const auto start = std::chrono::steady_clock::now();
      const TUrlResult result = FOptions.Pattern ? CheckPatternPage(*client, pageOptions, url, page)
                                                 : CheckHtmlPage(*client, pageOptions, url, page);
      RecordPageAnswer(client->Http(), url, result,
                       std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - start)
                           .count());
      if (!result.Message.empty() && ShowsErrors(FOptions)) {
        FStreams.Err << result.Message << '\n';
        FStreams.Err.flush();
      }
      if (status == ceSuccess) status = result.Status;
    }
    return status;
  }

  // A page's URL as a link to it is written: in the URL Standard's form.
  static std::string PageKey(const std::string& AUrl) {
    const std::string url = UrlWithScheme(AUrl);
    const std::optional<TUrl> parsed = ParseUrl(url);
    return parsed ? parsed->Href(true) : url;
  }

  // The page's fetch stands for the check of the links to it: its status,
  // or the reason when it has none, or when its status is not what failed
  // (too many redirects).
  void RecordPageAnswer(TIdHTTP& AClient, const std::string& AUrl, const TUrlResult& AResult,
                        int64_t AMs) {
    const int status = AResult.Status == ceFailure ? 0 : AClient.Reply().StatusCode();
    std::string error;
    if (AResult.Status == ceFailure || (AResult.Status == ceHttpError && status < 400)) {
      const std::string prefix = "linkgrab-cli: " + OnOneLine(AUrl) + ": ";
      error = AResult.Message.starts_with(prefix) ? AResult.Message.substr(prefix.size())
                                                  : AResult.Message;
    }
    FChecker.PageFetched(PageKey(AUrl), status, error, AMs);
  }

  // -e: the matches of the pattern are the links.
  TUrlResult CheckPatternPage(TCliClient& AClient, const TCliOptions& AOptions,
                              const std::string& AUrl, uint32_t APage) {
    // No --json and no --unique for the matches: the checker has its own
    // output.
    TCliOptions matchOptions = AOptions;
    matchOptions.Json = false;
    matchOptions.Unique = false;
    // The matches come in blocks of whole lines.
    const TLineSink addLink = [&](std::string_view ABlock) {
      while (!ABlock.empty()) {
        const size_t end = ABlock.find('\n');
        const std::string_view line = ABlock.substr(0, end);
        if (!line.empty()) FChecker.AddLink(line, APage);
        if (end == std::string_view::npos) break;
        ABlock.remove_prefix(end + 1);
      }
    };
    return FetchUrl(AClient, matchOptions, AUrl, FStreams, addLink);
  }

  // The links by the HTML rules, resolved against the page's final URL.
  TUrlResult CheckHtmlPage(TCliClient& AClient, const TCliOptions& AOptions,
                           const std::string& AUrl, uint32_t APage) {
    TUrlResult result;
    TCliPageLinks links;
    try {
      FetchHtmlLinks(AClient.Http(), AOptions, AUrl, links);
    } catch (const EIdHTTPProtocolException& e) {
      result.Status = ceHttpError;
      result.Message = FailureLine(AUrl, e);
      return result;
    } catch (const std::exception& e) {
      result.Status = ceFailure;
      result.Message = FailureLine(AUrl, e);
      return result;
    }
    links.Resolve(
        AClient.Http().CurrentURI().AbsoluteText(),
        [&](std::string_view AHref) { FChecker.AddLink(AHref, APage); },
        [&](std::string_view AValue) { FChecker.AddUnparsedLink(AValue, APage); });
    return result;
  }

  const TCliOptions& FOptions;
  const TCliStreams& FStreams;
  TCheckReportStyle FStyle;
  TLinkChecker FChecker;
};

}  // namespace

TCheckSettings CliCheckSettings(const TCliOptions& AOptions) {
  TCheckSettings settings;
  settings.MaxRedirects = AOptions.MaxRedirects;
  settings.Retries = AOptions.Retries;
  settings.RetryMaxTimeMs = AOptions.RetryMaxTimeMs;
  settings.MaxTimeMs = AOptions.MaxTimeMs.value_or(DefaultCheckMaxTimeMs);
  settings.CheckFragments = AOptions.CheckFragments;
  if (!AOptions.AcceptStatus.empty()) {
    settings.Accept = TStatusRanges::Parse(AOptions.AcceptStatus);
  }
  return settings;
}

THostLimits CliCheckHostLimits(const TCliOptions& AOptions) {
  THostLimits limits;
  limits.ParallelMax = AOptions.ParallelMaxGiven ? AOptions.ParallelMax : DefaultCheckParallelMax;
  limits.HostMax = AOptions.HostMax;
  if (AOptions.Recursive && !AOptions.HostMaxGiven) limits.HostMax = DefaultCrawlHostMax;
  // The interval that keeps a host at or below the rate.
  if (AOptions.RatePerHost > 0) {
    limits.MinIntervalMs = (1000 + AOptions.RatePerHost - 1) / AOptions.RatePerHost;
  }
  if (AOptions.Recursive)
    limits.MinIntervalMs = std::max(limits.MinIntervalMs, AOptions.Crawl.DelayMs);
  limits.IdleClientsMax = limits.ParallelMax;
  return limits;
}

// A client per connection slot of a host, with every setting of the
// command line; the checker follows redirects itself. The URL list only
// tells the client whether it needs TLS.
TClientFactory CliCheckClientFactory(const TCliOptions& AOptions) {
  return [&AOptions](const std::string& AHostKey) {
    TCliOptions options = AOptions;
    options.FollowRedirects = false;
    options.Urls = {AHostKey};
    auto client = std::make_shared<TCliClient>(options);
    return std::shared_ptr<TIdHTTP>(client, &client->Http());
  };
}

int RunCheck(const TCliOptions& AOptions, const TCliStreams& AStreams) {
  try {
    return TCheckRun(AOptions, AStreams).Run();
  } catch (const std::system_error& e) {
    if (ShowsErrors(AOptions)) AStreams.Err << "linkgrab-cli: " << OnOneLine(e.what()) << '\n';
    return ceFailure;
  }
}
