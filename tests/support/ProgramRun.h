// Runs a program for a test and collects what it printed, within a time
// limit; a program still running at the limit is killed by its PID.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

struct ProgramResult {
  int Status = -1;  // exit status; -1 when it was killed or could not start
  bool TimedOut = false;
  std::string Out;
  std::string Err;
  long long PeakKb = 0;     // the program's maximum resident set
  double CpuSeconds = 0.0;  // its user and system time
};

// Receives what a program writes to its standard output, as it arrives.
using TOutputSink = std::function<void(const char* AData, size_t ACount)>;

// AArgs[0] is looked up in PATH; AEnv entries ("NAME=value") are added to
// the current environment, replacing variables of the same name.
ProgramResult RunProgram(const std::vector<std::string>& AArgs,
                         const std::vector<std::string>& AEnv = {}, int ATimeoutMs = 30000);
// The same, with the standard output handed to AOnOut instead of kept in
// Out, as a reader at the end of a shell pipe takes it: for outputs too
// large to hold.
ProgramResult RunProgramPiped(const std::vector<std::string>& AArgs, const TOutputSink& AOnOut,
                              int ATimeoutMs = 30000);

// The directory of the built programs (linkgrab, linkgrab-cli); the test or
// benchmark target defines LINKGRAB_BIN_DIR.
#ifdef LINKGRAB_BIN_DIR
inline std::string BinDir() {
  return LINKGRAB_BIN_DIR;
}
#endif
