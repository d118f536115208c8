// Running linkgrab-cli: fetch each URL, print its links or save its body.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "app/cli/CliOptions.h"
#include "app/cli/CliStreams.h"

// Runs the whole program for the arguments after the program name and
// returns the exit status (TCliExitCode). AEnvironment supplies the
// proxies the arguments do not name.
int RunCommandLine(const std::vector<std::string>& AArgs, std::ostream& AOut, std::ostream& AErr,
                   bool AErrIsTerminal = false, const TCliEnvironment& AEnvironment = {});

// The process's environment, for RunCommandLine.
TCliEnvironment ProcessEnvironment();

// Fetches every URL of AOptions: in turn with one client, or with
// --parallel on worker threads with a client each. Reads the cookies of -b
// first and writes those of -c last.
int RunCli(const TCliOptions& AOptions, const TCliStreams& AStreams);
