// One URL of linkgrab-cli: fetched, and its links listed or its body saved.
#pragma once

#include <string>

#include "app/cli/CliOptions.h"
#include "app/cli/CliRun.h"

class TCliClient;

// What one URL earned: its exit status, its block of lines for stdout (in
// link mode) and, on failure, its line for stderr (without line break).
struct TUrlResult {
  int Status = ceSuccess;
  std::string Out;
  std::string Message;
};

// Fetches AUrl with AClient. With -o the body streams straight into the
// file or onto AStreams.Out as it arrives (with a progress meter on a
// terminal's stderr); otherwise the matches come back in the result.
// Every failure is caught and described in the result.
TUrlResult FetchUrl(TCliClient& AClient, const TCliOptions& AOptions, const std::string& AUrl,
                    const TCliStreams& AStreams);
