// Running linkgrab-cli: fetch each URL, print its links or save its body.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "app/cli/CliOptions.h"

// Where the program's output goes. ErrIsTerminal turns the progress meter
// on for -o (the caller knows whether stderr is a terminal).
struct TCliStreams {
  std::ostream& Out;
  std::ostream& Err;
  bool ErrIsTerminal = false;
};

// Runs the whole program for the arguments after the program name and
// returns the exit status (TCliExitCode).
int RunCommandLine(const std::vector<std::string>& AArgs, std::ostream& AOut, std::ostream& AErr,
                   bool AErrIsTerminal = false);

// Fetches every URL of AOptions: in turn with one client, or with
// --parallel on worker threads with a client each.
int RunCli(const TCliOptions& AOptions, const TCliStreams& AStreams);
