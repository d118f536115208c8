#include "app/cli/CliFetch.h"

#include <sys/stat.h>

#include <memory>
#include <optional>
#include <ostream>

#include "app/ExtractLinks.h"
#include "app/cli/CliClient.h"
#include "app/cli/CliInflate.h"
#include "app/cli/CliMessages.h"
#include "app/cli/CliProgress.h"
#include "app/cli/CliSink.h"
#include "base/CaseText.h"
#include "http/IdHTTP.h"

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

// The matches go out as the body arrives; only what an unfinished match
// may still need is kept (or, for a pattern that needs the whole body, the
// body up to the held limit). Lines are passed on in blocks: one write per
// link would cost more than finding it.
void ListMatches(TIdHTTP& AClient, const TCliOptions& AOptions, const std::string& AUrl,
                 const TLineSink& ALines) {
  constexpr size_t LineBlock = 64 * 1024;
  std::string lines;
  const auto flush = [&lines, &ALines] {
    if (lines.empty()) return;
    ALines(lines);
    lines.clear();
  };
  const std::string pattern = AOptions.Pattern.value_or(std::string(LinkPattern));
  // --max-filesize bounds a held body as well; without it the default does.
  const int64_t heldLimit = AOptions.MaxFileSize ? 0 : DefaultMaxHeldBody;
  TMatchSink body(
      pattern,
      [&lines, &flush](std::string_view AMatch) {
        lines.append(AMatch);
        lines += '\n';
        if (lines.size() >= LineBlock) flush();
      },
      heldLimit);
  body.SetMaxSize(AOptions.MaxFileSize.value_or(-1));
  TBodyChain chain(AClient, AOptions.Compressed, body);
  try {
    Fetch(AClient, AUrl, chain.Head());
  } catch (...) {
    // The links found before a failure go out before its message.
    flush();
    throw;
  }
  flush();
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
  sink.SetMaxSize(AOptions.MaxFileSize.value_or(-1));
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
    std::optional<TAnnouncedSizeCheck> sizeCheck;
    if (AOptions.MaxFileSize) sizeCheck.emplace(AClient.Http(), *AOptions.MaxFileSize);
    if (AOptions.OutputFile) {
      SaveBody(AClient.Http(), AOptions, AUrl, AStreams);
    } else {
      ListMatches(AClient.Http(), AOptions, AUrl, ALines);
    }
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
