#include "app/cli/CliFetch.h"

#include <sys/stat.h>

#include <memory>
#include <optional>
#include <ostream>
#include <utility>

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

// The head of the response the client holds: the status line and the
// header lines as they were received, and the empty line that ends them.
std::string ResponseHead(TIdHTTP& AClient) {
  std::string head = AClient.Reply().StatusLine + "\r\n";
  const TIdHeaderList& lines = AClient.Reply().WireHeaders();
  for (int i = 0; i < lines.Count(); ++i)
    head += lines[i] + "\r\n";
  return head + "\r\n";
}

// Passes the heads of one URL's responses on as they become known: each
// followed redirect's when it is followed, the final one's before its
// first body byte or, without a body, when the request ends.
class THeadRecorder {
 public:
  // AInclude receives them for -i and -I, ADump for -D - (either may be
  // empty); -D FILE keeps them for the result.
  THeadRecorder(TIdHTTP& AClient, const TCliOptions& AOptions, TLineSink AInclude, TLineSink ADump)
      : FClient(AClient),
        FKeep(AOptions.DumpHeader && *AOptions.DumpHeader != "-"),
        FInclude(std::move(AInclude)),
        FDump(std::move(ADump)) {
    if (Wanted()) AttachToRedirects();
  }
  ~THeadRecorder() { FClient.OnRedirect = nullptr; }
  THeadRecorder(const THeadRecorder&) = delete;
  THeadRecorder& operator=(const THeadRecorder&) = delete;

  bool Wanted() const { return FKeep || FInclude || FDump; }
  void SetInclude(TLineSink AInclude) {
    FInclude = std::move(AInclude);
    if (!FClient.OnRedirect) AttachToRedirects();
  }
  // The final response's head; once.
  void FinalHead() {
    if (FFinalDone || !Wanted()) return;
    FFinalDone = true;
    Add(ResponseHead(FClient));
  }
  std::string TakeKept() { return std::move(FKept); }

 private:
  void Add(const std::string& AHead) {
    if (FInclude) FInclude(AHead);
    if (FDump) FDump(AHead);
    if (FKeep) FKept += AHead;
  }

  void AttachToRedirects() {
    FClient.OnRedirect = [this](TObject*, std::string&, int&, bool& AHandled, TIdHTTPMethod&) {
      if (AHandled) Add(ResponseHead(FClient));
    };
  }

  TIdHTTP& FClient;
  bool FKeep;
  TLineSink FInclude;
  TLineSink FDump;
  bool FFinalDone = false;
  std::string FKept;
};

// Calls ABefore at the first byte that passes, then passes every byte on.
class TFirstByteSink : public TSinkStream {
 public:
  TFirstByteSink(TSinkStream& ANext, std::function<void()> ABefore)
      : FNext(ANext), FBefore(std::move(ABefore)) {}
  void Finish() override { FNext.Finish(); }

 protected:
  void Deliver(std::string_view AData) override {
    if (FBefore) std::exchange(FBefore, nullptr)();
    FNext.WriteBuffer(AData.data(), int64_t(AData.size()));
  }

 private:
  TSinkStream& FNext;
  std::function<void()> FBefore;
};

void Fetch(TCliClient& AClient, const std::string& AUrl, TSinkStream& AHead,
           THeadRecorder& AHeads) {
  const std::string url = UrlWithScheme(AUrl);
  CheckScheme(url);
  TFirstByteSink first(AHead, [&AHeads] { AHeads.FinalHead(); });
  AClient.Perform(url, &first);
  AHeads.FinalHead();
  first.Finish();
}

// Fetch for the link modes: the links found before a failure go out
// before its message.
void FetchLinks(TCliClient& AClient, const std::string& AUrl, TSinkStream& AHead,
                THeadRecorder& AHeads, TLinkLines& ALines) {
  try {
    Fetch(AClient, AUrl, AHead, AHeads);
  } catch (...) {
    ALines.Flush();
    throw;
  }
  ALines.Flush();
}

// The matches go out as the body arrives; only what an unfinished match
// may still need is kept (or, for a pattern that needs the whole body, the
// body up to the held limit).
void ListMatches(TCliClient& AClient, const TCliOptions& AOptions, const std::string& AUrl,
                 const TLineSink& ALines, THeadRecorder& AHeads) {
  TLinkLines lines(AOptions, UrlWithScheme(AUrl), ALines);
  const std::string pattern = AOptions.Pattern.value_or(std::string(LinkPattern));
  // --max-filesize bounds a held body as well; without it the default does.
  const int64_t heldLimit = AOptions.MaxFileSize ? 0 : DefaultMaxHeldBody;
  // -I prints the head in place of the links.
  const bool listed = !AOptions.HeadOnly;
  TMatchSink body(
      pattern,
      [&lines, listed](std::string_view AMatch) {
        if (listed) lines.Add(AMatch);
      },
      heldLimit);
  body.SetMaxSize(AOptions.MaxFileSize.value_or(-1));
  TBodyChain chain(AClient.Http(), AOptions.Compressed, body);
  FetchLinks(AClient, AUrl, chain.Head(), AHeads, lines);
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

void ListHtmlLinks(TCliClient& AClient, const TCliOptions& AOptions, const std::string& AUrl,
                   const TLineSink& ALines, THeadRecorder& AHeads) {
  TLinkLines lines(AOptions, UrlWithScheme(AUrl), ALines);
  TPageLinksSink links(AClient.Http(), lines);
  links.SetMaxSize(AOptions.MaxFileSize.value_or(-1));
  TBodyChain chain(AClient.Http(), AOptions.Compressed, links);
  FetchLinks(AClient, AUrl, chain.Head(), AHeads, lines);
}

// An existing file that is not a regular one (a device, a FIFO) is opened
// for writing as it is; anything else is created or truncated.
TFileMode OutputMode(const std::string& AFile) {
  struct stat st {};
  return ::stat(AFile.c_str(), &st) == 0 && !S_ISREG(st.st_mode) ? fmOpenWrite : fmCreate;
}

// --max-filesize against the length a response announces: the body is
// refused when its reading begins, before its first byte is read.
class TAnnouncedSizeCheck {
 public:
  TAnnouncedSizeCheck(TIdHTTP& AClient, int64_t AMaxSize)
      : FClient(AClient), FPrevious(AClient.OnWorkBegin) {
    FClient.OnWorkBegin = [this, AMaxSize](TObject* ASender, TWorkMode AMode, int AMax) {
      if (FPrevious) FPrevious(ASender, AMode, AMax);
      if (AMode == wkRead && FClient.Reply().ContentLength() > AMaxSize) {
        throw ECliFileTooLarge();
      }
    };
  }
  ~TAnnouncedSizeCheck() { FClient.OnWorkBegin = FPrevious; }
  TAnnouncedSizeCheck(const TAnnouncedSizeCheck&) = delete;
  TAnnouncedSizeCheck& operator=(const TAnnouncedSizeCheck&) = delete;

 private:
  TIdHTTP& FClient;
  TWorkBeginEvent FPrevious;
};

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

// The writer of -o: into the file or onto standard output.
TWriterSink::TWriter OutputWriter(const std::string& ATarget, std::ostream& AOut,
                                  std::unique_ptr<TFileStream>& AFile) {
  if (ATarget == "-") {
    return [&AOut](std::string_view AData) {
      AOut.write(AData.data(), std::streamsize(AData.size()));
      if (!AOut) throw ECliOutputError();
    };
  }
  AFile = std::make_unique<TFileStream>(ATarget, OutputMode(ATarget));
  return
      [&AFile](std::string_view AData) { AFile->WriteBuffer(AData.data(), int64_t(AData.size())); };
}

void SaveBody(TCliClient& AClient, const TCliOptions& AOptions, const std::string& AUrl,
              const TCliStreams& AStreams, THeadRecorder& AHeads) {
  TIdHTTP& http = AClient.Http();
  const std::string& target = *AOptions.OutputFile;
  std::unique_ptr<TFileStream> file;
  std::ostream& out = AStreams.Out;
  const TWriterSink::TWriter writer = OutputWriter(target, out, file);
  // -i: the heads go into the same file, before the body.
  if (AOptions.IncludeHead) AHeads.SetInclude(writer);
  TWriterSink sink(writer);
  sink.SetMaxSize(AOptions.MaxFileSize.value_or(-1));
  TBodyChain chain(http, AOptions.Compressed, sink);
  const bool meter = AStreams.ErrIsTerminal && !AOptions.Silent && !AOptions.Verbose;
  try {
    std::optional<TMeterScope> progress;
    if (meter) progress.emplace(http, AStreams.Err, chain.Head());
    Fetch(AClient, AUrl, chain.Head(), AHeads);
  } catch (const EIdHTTPProtocolException&) {
    // The file closes on the way out: an error response's head goes in now.
    AHeads.FinalHead();
    throw;
  }
  if (target == "-") {
    out.flush();
    if (!out) throw ECliOutputError();
  }
}

}  // namespace

TUrlResult FetchUrl(TCliClient& AClient, const TCliOptions& AOptions, const std::string& AUrl,
                    const TCliStreams& AStreams, const TLineSink& ALines) {
  TUrlResult result;
  std::ostream& out = AStreams.Out;
  const TLineSink standardOutput = [&out](std::string_view AText) {
    out.write(AText.data(), std::streamsize(AText.size()));
    if (!out) throw ECliOutputError();
  };
  // -D - puts the heads onto standard output, in link mode into the URL's
  // block of lines; -I prints them in the links' place (or into the file
  // of -o), -i before the links (with -o, SaveBody puts them into its file).
  const TLineSink dump =
      AOptions.DumpHeader == "-" ? (AOptions.OutputFile ? standardOutput : ALines) : TLineSink();
  std::unique_ptr<TFileStream> headFile;
  try {
    std::optional<TAnnouncedSizeCheck> sizeCheck;
    if (AOptions.MaxFileSize) sizeCheck.emplace(AClient.Http(), *AOptions.MaxFileSize);
    TLineSink include;
    if (AOptions.HeadOnly) {
      include = AOptions.OutputFile ? OutputWriter(*AOptions.OutputFile, out, headFile) : ALines;
    } else if (AOptions.IncludeHead && !AOptions.OutputFile) {
      include = ALines;
    }
    THeadRecorder heads(AClient.Http(), AOptions, include, dump);
    try {
      if (AOptions.OutputFile && !AOptions.HeadOnly) {
        SaveBody(AClient, AOptions, AUrl, AStreams, heads);
      } else if (AOptions.Html && !AOptions.HeadOnly) {
        ListHtmlLinks(AClient, AOptions, AUrl, ALines, heads);
      } else {
        ListMatches(AClient, AOptions, AUrl, ALines, heads);
      }
    } catch (const EIdHTTPProtocolException&) {
      // The error response's head is the final one.
      heads.FinalHead();
      result.Heads = heads.TakeKept();
      throw;
    }
    result.Heads = heads.TakeKept();
  } catch (const EIdHTTPProtocolException& e) {
    result.Status = ceHttpError;
    result.Message = FailureLine(AUrl, e);
  } catch (const ECliFileTooLarge& e) {
    result.Status = ceFileTooLarge;
    result.Message = FailureLine(AUrl, e);
  } catch (const ECliBodyTooLarge& e) {
    result.Status = ceFileTooLarge;
    result.Message = FailureLine(AUrl, e);
  } catch (const std::exception& e) {
    result.Status = ceFailure;
    result.Message = FailureLine(AUrl, e);
  }
  return result;
}
