// One URL of linkgrab-cli: fetched, and its links listed or its body saved.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "app/cli/CliOptions.h"
#include "app/cli/CliStreams.h"

class TCliClient;

// What one URL earned: its exit status, its block of lines for stdout when
// they were kept (parallel runs) and, on failure, its line for stderr
// (without line break).
struct TUrlResult {
  int Status = ceSuccess;
  std::string Out;
  std::string Message;
  std::string Heads;  // for -D FILE: the response heads, in the order read
};

// Receives the lines of the link mode, each with its line break.
using TLineSink = std::function<void(std::string_view)>;

// Fetches AUrl with AClient. With -o the body streams straight into the
// file or onto AStreams.Out as it arrives (with a progress meter on a
// terminal's stderr); otherwise the body is scanned as it arrives and its
// matches go to ALines in blocks of lines as they are found, so that
// neither the body nor a list of them is ever held. The response heads go
// before the body or the lines for -i and -I, onto standard output (or
// ALines) for -D -, and into the result for -D FILE. Every failure is caught and
// described in the result.
TUrlResult FetchUrl(TCliClient& AClient, const TCliOptions& AOptions, const std::string& AUrl,
                    const TCliStreams& AStreams, const TLineSink& ALines);
