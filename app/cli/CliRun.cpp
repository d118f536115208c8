#include "app/cli/CliRun.h"

#include <sys/stat.h>

#include <exception>
#include <memory>
#include <ostream>

#include "app/ExtractLinks.h"
#include "app/cli/CliCheck.h"
#include "app/cli/CliClient.h"
#include "app/cli/CliFetch.h"
#include "app/cli/CliMessages.h"
#include "app/cli/CliParallel.h"
#include "app/cli/CliSink.h"

namespace {

bool ShowsErrors(const TCliOptions& AOptions) {
  return !AOptions.Silent || AOptions.ShowError;
}

// A result goes out as it is: the block on stdout, the failure on stderr.
void Emit(const TCliOptions& AOptions, const TCliStreams& AStreams, const TUrlResult& AResult) {
  if (!AResult.Out.empty()) {
    AStreams.Out.write(AResult.Out.data(), std::streamsize(AResult.Out.size()));
    AStreams.Out.flush();
  }
  if (!AResult.Message.empty() && ShowsErrors(AOptions)) {
    AStreams.Err << AResult.Message << '\n';
    AStreams.Err.flush();
  }
}

int RunInTurn(const TCliOptions& AOptions, const TCliStreams& AStreams) {
  std::unique_ptr<TCliClient> client;
  try {
    client = std::make_unique<TCliClient>(AOptions);
  } catch (const std::exception& e) {
    if (ShowsErrors(AOptions)) AStreams.Err << "linkgrab-cli: " << OnOneLine(e.what()) << '\n';
    return ceFailure;
  }
  if (AOptions.Verbose) {
    client->ReportProgress(
        [&AStreams](const std::string& ALine) { AStreams.Err << ALine << '\n'; });
  }
  std::ostream& out = AStreams.Out;
  const TLineSink writeLine = [&out](std::string_view AText) {
    out.write(AText.data(), std::streamsize(AText.size()));
    if (!out) throw ECliError("Cannot write to standard output.");
  };
  int status = ceSuccess;
  for (const std::string& url : AOptions.Urls) {
    // The lines go out as they are found; a failure's line follows them.
    const TUrlResult result = FetchUrl(*client, AOptions, url, AStreams, writeLine);
    AStreams.Out.flush();
    Emit(AOptions, AStreams, result);
    if (status == ceSuccess) status = result.Status;
  }
  AStreams.Err.flush();
  return status;
}

}  // namespace

int RunCli(const TCliOptions& AOptions, const TCliStreams& AStreams) {
  if (AOptions.Check) return RunCheck(AOptions, AStreams);
  if (AOptions.Parallel && AOptions.Urls.size() > 1 && AOptions.ParallelMax > 1) {
    return RunParallel(AOptions, AStreams.Out, AStreams.Err,
                       [&](const TUrlResult& AResult) { Emit(AOptions, AStreams, AResult); });
  }
  return RunInTurn(AOptions, AStreams);
}

int RunCommandLine(const std::vector<std::string>& AArgs, std::ostream& AOut, std::ostream& AErr,
                   bool AErrIsTerminal) {
  const TCliParseResult parsed = ParseCommandLine(AArgs);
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
  return RunCli(parsed.Options, TCliStreams{AOut, AErr, AErrIsTerminal});
}
