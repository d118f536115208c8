#include "app/cli/CliRun.h"

#include <sys/stat.h>

#include <exception>
#include <memory>
#include <ostream>

#include "app/ExtractLinks.h"
#include "app/cli/CliClient.h"
#include "base/Exception.h"
#include "base/Stream.h"
#include "http/IdHTTP.h"

namespace {

// The extracted links end in CR LF; the command line prints plain lines.
// A link never holds a CR, so dropping every CR leaves exactly the lines.
std::string AsLines(std::string AText) {
  std::erase(AText, '\r');
  return AText;
}

// The body of AUrl, read straight into the string that is returned.
std::string FetchBody(TIdHTTP& AClient, const std::string& AUrl) {
  TStringStream body;
  AClient.FetchToStream(AUrl, &body);
  return body.TakeDataString();
}

void WriteOut(std::ostream& AOut, const std::string& AData) {
  AOut.write(AData.data(), std::streamsize(AData.size()));
  AOut.flush();
  if (!AOut) throw Exception("Cannot write to standard output.");
}

// A file that can be sized and rewound: the body is read straight into it.
// Devices and pipes (/dev/null, a FIFO) cannot, so their body is collected
// first and written in one go.
bool IsSizableFile(const std::string& AFile) {
  struct stat st {};
  return ::stat(AFile.c_str(), &st) != 0 || S_ISREG(st.st_mode);
}

// The body of AUrl into the file, or onto AOut for "-".
void SaveBody(TIdHTTP& AClient, const std::string& AUrl, const std::string& AFile,
              std::ostream& AOut) {
  if (AFile == "-") {
    WriteOut(AOut, FetchBody(AClient, AUrl));
    return;
  }
  if (!IsSizableFile(AFile)) {
    const std::string body = FetchBody(AClient, AUrl);
    TFileStream(AFile, fmOpenWrite).WriteString(body);
    return;
  }
  TFileStream file(AFile, fmCreate);
  AClient.FetchToStream(AUrl, &file);
}

void PrintLinks(TIdHTTP& AClient, const std::string& AUrl, std::ostream& AOut) {
  WriteOut(AOut, AsLines(ExtractLinks(FetchBody(AClient, AUrl))));
}

// One URL; the exit status it earns and, on failure, its message on AErr.
int FetchOne(TIdHTTP& AClient, const TCliOptions& AOptions, const std::string& AUrl,
             std::ostream& AOut, std::ostream& AErr) {
  try {
    if (AOptions.OutputFile) {
      SaveBody(AClient, AUrl, *AOptions.OutputFile, AOut);
    } else {
      PrintLinks(AClient, AUrl, AOut);
    }
    return ceSuccess;
  } catch (const EIdHTTPProtocolException& e) {
    AErr << e.Message() << '\n';
    return ceHttpError;
  } catch (const std::exception& e) {
    AErr << e.what() << '\n';
    return ceFailure;
  }
}

}  // namespace

int RunCli(const TCliOptions& AOptions, std::ostream& AOut, std::ostream& AErr) {
  std::unique_ptr<TCliClient> client;
  try {
    client = std::make_unique<TCliClient>(AOptions);
  } catch (const std::exception& e) {
    AErr << e.what() << '\n';
    return ceFailure;
  }
  if (AOptions.Verbose) client->ReportProgress(AErr);
  int status = ceSuccess;
  for (const std::string& url : AOptions.Urls) {
    const int one = FetchOne(client->Http(), AOptions, url, AOut, AErr);
    if (status == ceSuccess) status = one;
  }
  AErr.flush();
  return status;
}

int RunCommandLine(const std::vector<std::string>& AArgs, std::ostream& AOut, std::ostream& AErr) {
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
  return RunCli(parsed.Options, AOut, AErr);
}
