// The whole command line run in-process, its two streams captured, for the
// tests of linkgrab-cli's modes.
#pragma once

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "app/cli/CliRun.h"

struct CliResult {
  int Status;
  std::string Out;
  std::string Err;
};

inline CliResult RunCli(const std::vector<std::string>& AArgs, bool AErrIsTerminal = false) {
  std::ostringstream out;
  std::ostringstream err;
  const int status = RunCommandLine(AArgs, out, err, AErrIsTerminal);
  return {status, out.str(), err.str()};
}

// The lines of AText in sorted order, for output whose order is not fixed.
inline std::vector<std::string> SortedLines(const std::string& AText) {
  std::vector<std::string> lines;
  std::istringstream in(AText);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  return lines;
}
