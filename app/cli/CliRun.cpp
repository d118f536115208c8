/*
 * Drives a whole run of linkgrab-cli. RunCommandLine parses the arguments, answers help, version
 * and usage errors, adds the --input-file URLs and calls RunCli. RunCli resolves "@-" data parts,
 * opens the header dump and loads the cookie file, and then RunUrls chooses crawl, check, parallel
 * or in-turn fetching. Cookies are written to the jar afterwards, even when URLs failed. Each
 * URL's result passes through Emit, which sends the body block to stdout, the headers to the dump,
 * and the message to stderr unless errors are silenced.
 */
#include "app/cli/CliRun.h"

#include <sys/stat.h>
#include <unistd.h>

#include <exception>
#include <fstream>
#include <iostream>
#include <memory>
#include <ostream>

#include "app/ExtractLinks.h"
#include "app/cli/CliCheck.h"
#include "app/cli/CliClient.h"
#include "app/cli/CliCookieFile.h"
#include "app/cli/CliCrawl.h"
#include "app/cli/CliFetch.h"
#include "app/cli/CliLinkOutput.h"
#include "app/cli/CliMessages.h"
#include "app/cli/CliParallel.h"
#include "app/cli/CliRequestBody.h"
#include "app/cli/CliSink.h"
#include "http/IdCookieManager.h"

namespace {

// Silent hides error messages unless ShowError brings them back. Emit, ReportError and RunInTurn
// all go through this test.
bool ShowsErrors(const TCliOptions& AOptions) {
  return !AOptions.Silent || AOptions.ShowError;
}

// A result goes out as it is: the block on stdout, the failure on stderr.
void Emit(const TCliOptions& AOptions, const TCliStreams& AStreams, const TUrlResult& AResult) {
  if (!AResult.Out.empty()) {
    AStreams.Out.write(AResult.Out.data(), std::streamsize(AResult.Out.size()));
    // Stdout is flushed after each block, so output keeps pace with the URLs even when it goes to
    // a pipe.
    AStreams.Out.flush();
  }
  if (!AResult.Heads.empty() && AStreams.HeadDump != nullptr) {
    AStreams.HeadDump->write(AResult.Heads.data(), std::streamsize(AResult.Heads.size()));
    AStreams.HeadDump->flush();
  }
  if (!AResult.Message.empty() && ShowsErrors(AOptions)) {
    AStreams.Err << AResult.Message << '\n';
    AStreams.Err.flush();
  }
}

// --input-file: one URL a line, after those of the command line; blank
// lines and the CR of CR LF line ends are skipped.
bool ReadInputFile(const std::string& AFile, std::vector<std::string>& AUrls) {
  std::ifstream file;
  // "-" reads the list from standard input instead of a file. Only a failed open of a named file
  // returns false at this point.
  if (AFile != "-") {
    file.open(AFile);
    if (!file) return false;
  }
  std::istream& in = AFile == "-" ? std::cin : file;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos) continue;
    const size_t last = line.find_last_not_of(" \t");
    AUrls.push_back(line.substr(first, last - first + 1));
  }
  // End of input, including a last line without a newline, ends the loop normally; only a read
  // error makes the list count as unreadable.
  return !in.bad();
}

// One client serves every URL in order. A failure to construct it ends the run with ceFailure
// before any URL is fetched.
int RunInTurn(const TCliOptions& AOptions, const TCliStreams& AStreams,
              TIdCookieManager* ACookies) {
  std::unique_ptr<TCliClient> client;
  try {
    client = std::make_unique<TCliClient>(AOptions, ACookies);
  } catch (const std::exception& e) {
    if (ShowsErrors(AOptions)) AStreams.Err << "linkgrab-cli: " << OnOneLine(e.what()) << '\n';
    return ceFailure;
  }
  if (AOptions.Verbose) {
    client->ReportProgress(
        [&AStreams](const std::string& ALine) { AStreams.Err << ALine << '\n'; });
  }
  std::ostream& out = AStreams.Out;
  TUniqueLines unique(AOptions.Json);
  // The link modes hand over blocks of whole lines.
  const TLineSink writeLine = [&out, &unique, &AOptions](std::string_view AText) {
    std::string kept;
    // kept holds the filtered text, so the view stays valid while it is written. With Unique set,
    // lines that were already emitted are dropped.
    if (AOptions.Unique) AText = kept = unique.Filter(AText);
    out.write(AText.data(), std::streamsize(AText.size()));
    // A failed write raises ECliOutputError out of the fetch.
    if (!out) throw ECliOutputError();
  };
  int status = ceSuccess;
  for (const std::string& url : AOptions.Urls) {
    // The lines go out as they are found; a failure's line follows them.
    const TUrlResult result = FetchUrl(*client, AOptions, url, AStreams, writeLine);
    AStreams.Out.flush();
    Emit(AOptions, AStreams, result);
    // The first failing URL's status is kept. Later URLs still run, and their statuses do not
    // replace it.
    if (status == ceSuccess) status = result.Status;
  }
  AStreams.Err.flush();
  return status;
}

void ReportError(const TCliOptions& AOptions, const TCliStreams& AStreams,
                 const std::string& AText) {
  if (ShowsErrors(AOptions)) AStreams.Err << "linkgrab-cli: " << OnOneLine(AText) << '\n';
}

int RunUrls(const TCliOptions& AOptions, const TCliStreams& AStreams, TIdCookieManager* ACookies) {
  // Recursive takes precedence over Check, and neither of them is given the cookie manager.
  if (AOptions.Recursive) return RunCrawl(AOptions, AStreams);
  if (AOptions.Check) return RunCheck(AOptions, AStreams);
  // Parallel fetching needs more than one URL and more than one worker; otherwise the in-turn loop
  // runs.
  if (AOptions.Parallel && AOptions.Urls.size() > 1 && AOptions.ParallelMax > 1) {
    // --unique filters the blocks in the order of the URLs, as they go out.
    TUniqueLines unique(AOptions.Json);
    return RunParallel(
        AOptions, AStreams.Out, AStreams.Err,
        [&](const TUrlResult& AResult) {
          if (!AOptions.Unique) return Emit(AOptions, AStreams, AResult);
          // Only the body block of the copy is filtered. Heads and message pass on unchanged, and
          // the worker's result itself is not modified.
          TUrlResult filtered = AResult;
          filtered.Out = unique.Filter(AResult.Out);
          Emit(AOptions, AStreams, filtered);
        },
        ACookies);
  }
  return RunInTurn(AOptions, AStreams, ACookies);
}

// -c: every cookie the run holds at its end, failed URLs or not.
bool WriteCookieJar(const TCliOptions& AOptions, const TCliStreams& AStreams,
                    TIdCookieManager& ACookies) {
  const std::string text = CookieFileText(ACookies);
  // A jar of "-" goes to standard output, and a failure there is reported only through the return
  // value. A named file is truncated and written whole.
  if (*AOptions.CookieJar == "-") {
    AStreams.Out << text;
    AStreams.Out.flush();
    return bool(AStreams.Out);
  }
  std::ofstream jar(*AOptions.CookieJar, std::ios::binary | std::ios::trunc);
  jar << text;
  jar.close();
  // Checking after close also catches an error from the final flush.
  if (jar) return true;
  ReportError(AOptions, AStreams, "Cannot write the cookie jar \"" + *AOptions.CookieJar + "\".");
  return false;
}

}  // namespace

int RunCli(const TCliOptions& AOptions, const TCliStreams& AStreams) {
  // Local copies let the standard input data and the header dump be set without touching the
  // caller's values.
  TCliOptions options = AOptions;
  TCliStreams streams = AStreams;
  // Standard input is consumed here, before any fetch, so an "@-" body is ready for every request.
  options.Data = ReadStandardInputParts(AOptions.Data, AStreams.In ? *AStreams.In : std::cin);
  std::ofstream dump;
  // A DumpHeader of "-" opens no file and leaves HeadDump as the caller gave it.
  if (options.DumpHeader && *options.DumpHeader != "-") {
    dump.open(*options.DumpHeader, std::ios::binary | std::ios::trunc);
    if (!dump) {
      ReportError(options, streams,
                  "Cannot write the header file \"" + *options.DumpHeader + "\".");
      return ceFailure;
    }
    // dump lives until RunCli returns, so this pointer stays valid for the whole run.
    streams.HeadDump = &dump;
  }
  std::unique_ptr<TIdCookieManager> cookies;
  // A cookie manager exists only when a cookie file or jar is named; otherwise RunUrls receives a
  // null pointer.
  if (options.CookieFile || options.CookieJar) {
    cookies = std::make_unique<TIdCookieManager>();
    if (options.CookieFile) {
      try {
        // Warnings from the cookie file are reported but do not stop the run; an exception does.
        ReadCookieFile(*options.CookieFile, *cookies, [&](const std::string& AWarning) {
          ReportError(options, streams, "warning: " + AWarning);
        });
      } catch (const std::exception& e) {
        ReportError(options, streams, e.what());
        return ceFailure;
      }
    }
  }
  int status = RunUrls(options, streams, cookies.get());
  // A jar that cannot be written turns success into failure, while an earlier failure status is
  // kept.
  if (options.CookieJar && !WriteCookieJar(options, streams, *cookies) && status == ceSuccess) {
    status = ceFailure;
  }
  return status;
}

int RunCommandLine(const std::vector<std::string>& AArgs, std::ostream& AOut, std::ostream& AErr,
                   bool AErrIsTerminal, const TCliEnvironment& AEnvironment) {
  // Help, version and bad usage return before the input file is read or any URL is fetched.
  const TCliParseResult parsed = ParseCommandLine(AArgs, AEnvironment);
  switch (parsed.Action) {
    case caHelp:
      AOut << UsageText();
      return ceSuccess;
    case caVersion:
      AOut << VersionText();
      return ceSuccess;
    case caBadUsage:
      AErr << "linkgrab-cli: " << parsed.Error << "\nTry 'linkgrab-cli --help'.\n";
      return ceUsage;
    case caRun:
      break;
  }
  TCliOptions options = parsed.Options;
  // URLs from the input file are appended after those on the command line. A list that is still
  // empty afterwards is a usage error.
  if (options.InputFile && !ReadInputFile(*options.InputFile, options.Urls)) {
    AErr << "linkgrab-cli: " << OnOneLine(*options.InputFile) << ": cannot be read\n";
    return ceFailure;
  }
  if (options.Urls.empty()) {
    AErr << "linkgrab-cli: no URL given\nTry 'linkgrab-cli --help'.\n";
    return ceUsage;
  }
  return RunCli(options, TCliStreams{AOut, AErr, AErrIsTerminal});
}

TCliEnvironment ProcessEnvironment() {
  TCliEnvironment environment;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const size_t equals = text.find('=');
    // Entries without '=' are skipped. The text is split at the first '=', so "A=b=c" gives the
    // name "A" and the value "b=c".
    if (equals == std::string_view::npos) continue;
    environment.emplace(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
  }
  return environment;
}
