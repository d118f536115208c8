// Runs a program for a test and collects what it printed, within a time
// limit; a program still running at the limit is killed by its PID.
#pragma once

#include <string>
#include <vector>

struct ProgramResult {
  int Status = -1;  // exit status; -1 when it was killed or could not start
  bool TimedOut = false;
  std::string Out;
  std::string Err;
};

// AArgs[0] is looked up in PATH; AEnv entries ("NAME=value") are added to
// the current environment, replacing variables of the same name.
ProgramResult RunProgram(const std::vector<std::string>& AArgs,
                         const std::vector<std::string>& AEnv = {}, int ATimeoutMs = 30000);

// The directory of the built programs (linkgrab, linkgrab-cli); the test or
// benchmark target defines LINKGRAB_BIN_DIR.
#ifdef LINKGRAB_BIN_DIR
inline std::string BinDir() {
  return LINKGRAB_BIN_DIR;
}
#endif
