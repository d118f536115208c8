#include "app/cli/CliFetch.h"

#include <sys/stat.h>

#include <memory>
#include <optional>
#include <ostream>

#include "app/ExtractLinks.h"
#include "app/cli/CliClient.h"
#include "app/cli/CliInflate.h"
#include "app/cli/CliLinkOutput.h"
#include "app/cli/CliMessages.h"
#include "app/cli/CliProgress.h"
#include "app/cli/CliSink.h"
#include "base/CaseText.h"
#include "http/IdHTTP.h"
#include "links/PageLinks.h"

namespace {

// The body goes through a decoder first when --compressed asked for one.
// AFinal is where the decoded bytes end up; Head is the stream the client
// writes into.
class TBodyChain {
 public:
  TBodyChain(TIdHTTP& AClient, bool ACompressed, TSinkStream& AFinal) : FFinal(AFinal) {
    if (ACompressed) {
      FInflate = std::make_unique<TInflateSink>(
          AFinal, [&AClient] { return AClient.Reply().ContentEncoding; });
    }
  }
  TSinkStream& Head() { return FInflate ? *FInflate : FFinal; }

 private:
  TSinkStream& FFinal;
  std::unique_ptr<TInflateSink> FInflate;
};

// The client would speak HTTP to any port it is given, whatever the
// scheme says; a scheme other than http and https is refused before that.
void CheckScheme(const std::string& AUrl) {
  const size_t end = AUrl.find("://");
  if (end == std::string::npos) return;
  const std::string scheme = AUrl.substr(0, end);
  if (SameText(scheme, "http") || SameText(scheme, "https")) return;
  throw ECliError(UnsupportedSchemeText(scheme));
}

void Fetch(TIdHTTP& AClient, const std::string& AUrl, TSinkStream& AHead) {
  const std::string url = UrlWithScheme(AUrl);
  CheckScheme(url);
  AClient.FetchToStream(url, &AHead);
  AHead.Finish();
}

void ListMatches(TIdHTTP& AClient, const TCliOptions& AOptions, const std::string& AUrl,
                 const TLineSink& ALines) {
  // The announced length sizes the body in advance, unless the body is
  // decoded: the announced length is then that of the compressed bytes.
  TCollectSink body([&AClient, &AOptions]() -> int64_t {
    if (AOptions.Compressed) return -1;
    return AClient.Reply().ContentLength();
  });
  TBodyChain chain(AClient, AOptions.Compressed, body);
  Fetch(AClient, AUrl, chain.Head());
  const std::string text = body.Take();
  const std::string pattern = AOptions.Pattern.value_or(std::string(LinkPattern));
  TLinkLines lines(AOptions, UrlWithScheme(AUrl), ALines);
  ForEachMatch(text, pattern, [&lines](std::string_view AMatch) { lines.Add(AMatch); });
}

// --html: the body goes through the link scanner as it arrives, never held
// whole. The page's URL, the base of its links, is the final one after
// redirects: known once the body starts.
class TPageLinksSink : public TSinkStream {
 public:
  TPageLinksSink(TIdHTTP& AClient, TLinkLines& ALines) : FClient(AClient), FLines(ALines) {}

  void Finish() override {
    Start();
    FLinks->Finish();
  }

 protected:
  void Deliver(std::string_view AData) override {
    Start();
    FLinks->Feed(AData);
  }

 private:
  void Start() {
    if (FLinks) return;
    FLinks = std::make_unique<TPageLinks>(
        FClient.CurrentURI().ComposeText({}),
        [this](const TPageLink& ALink) { FLines.Add(ALink.Url, ALink.Element, ALink.Attribute); });
  }

  TIdHTTP& FClient;
  TLinkLines& FLines;
  std::unique_ptr<TPageLinks> FLinks;
};

void ListHtmlLinks(TIdHTTP& AClient, const TCliOptions& AOptions, const std::string& AUrl,
                   const TLineSink& ALines) {
  TLinkLines lines(AOptions, UrlWithScheme(AUrl), ALines);
  TPageLinksSink links(AClient, lines);
  TBodyChain chain(AClient, AOptions.Compressed, links);
  Fetch(AClient, AUrl, chain.Head());
}

// An existing file that is not a regular one (a device, a FIFO) is opened
// for writing as it is; anything else is created or truncated.
TFileMode OutputMode(const std::string& AFile) {
  struct stat st {};
  return ::stat(AFile.c_str(), &st) == 0 && !S_ISREG(st.st_mode) ? fmOpenWrite : fmCreate;
}

// The progress meter rides on the client's work events for as long as it
// lives.
class TMeterScope {
 public:
  TMeterScope(TIdHTTP& AClient, std::ostream& AErr, TSinkStream& AHead) : FClient(AClient) {
    FMeter.emplace(
        AErr, [&AHead] { return AHead.Written(); },
        [&AClient] { return int64_t(AClient.Reply().ContentLength()); });
    FClient.OnWork = [this](TObject*, TWorkMode AMode, int) {
      if (AMode == wkRead) FMeter->Tick();
    };
  }
  ~TMeterScope() {
    FClient.OnWork = nullptr;
    FMeter->Finish();
  }
  TMeterScope(const TMeterScope&) = delete;
  TMeterScope& operator=(const TMeterScope&) = delete;

 private:
  TIdHTTP& FClient;
  std::optional<TProgressMeter> FMeter;
};

void SaveBody(TIdHTTP& AClient, const TCliOptions& AOptions, const std::string& AUrl,
              const TCliStreams& AStreams) {
  const std::string& target = *AOptions.OutputFile;
  std::unique_ptr<TFileStream> file;
  std::ostream& out = AStreams.Out;
  TWriterSink::TWriter writer;
  if (target == "-") {
    writer = [&out](std::string_view AData) {
      out.write(AData.data(), std::streamsize(AData.size()));
      if (!out) throw ECliError("Cannot write to standard output.");
    };
  } else {
    file = std::make_unique<TFileStream>(target, OutputMode(target));
    writer = [&file](std::string_view AData) {
      file->WriteBuffer(AData.data(), int64_t(AData.size()));
    };
  }
  TWriterSink sink(std::move(writer));
  TBodyChain chain(AClient, AOptions.Compressed, sink);
  const bool meter = AStreams.ErrIsTerminal && !AOptions.Silent && !AOptions.Verbose;
  {
    std::optional<TMeterScope> progress;
    if (meter) progress.emplace(AClient, AStreams.Err, chain.Head());
    Fetch(AClient, AUrl, chain.Head());
  }
  if (target == "-") {
    out.flush();
    if (!out) throw ECliError("Cannot write to standard output.");
  }
}

}  // namespace

TUrlResult FetchUrl(TCliClient& AClient, const TCliOptions& AOptions, const std::string& AUrl,
                    const TCliStreams& AStreams, const TLineSink& ALines) {
  TUrlResult result;
  try {
    if (AOptions.OutputFile) {
      SaveBody(AClient.Http(), AOptions, AUrl, AStreams);
    } else if (AOptions.Html) {
      ListHtmlLinks(AClient.Http(), AOptions, AUrl, ALines);
    } else {
      ListMatches(AClient.Http(), AOptions, AUrl, ALines);
    }
  } catch (const EIdHTTPProtocolException& e) {
    result.Status = ceHttpError;
    result.Message = FailureLine(AUrl, e);
  } catch (const std::exception& e) {
    result.Status = ceFailure;
    result.Message = FailureLine(AUrl, e);
  }
  return result;
}
