// Running linkgrab-cli: fetch each URL, print its links or save its body.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "app/cli/CliOptions.h"

// Runs the whole program for the arguments after the program name and
// returns the exit status (TCliExitCode).
int RunCommandLine(const std::vector<std::string>& AArgs, std::ostream& AOut, std::ostream& AErr);

// Fetches every URL of AOptions with one client.
int RunCli(const TCliOptions& AOptions, std::ostream& AOut, std::ostream& AErr);
