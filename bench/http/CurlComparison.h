// What the HTTP benchmarks share when they time the client against curl:
// the best time of each named figure, a clock, and running curl.
#pragma once

#include <algorithm>
#include <chrono>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/PeerProcess.h"

// The best (smallest) seconds recorded under each name.
inline std::map<std::string, double>& BestSeconds() {
  static std::map<std::string, double> best;
  return best;
}

inline void Record(const std::string& AName, double ASeconds) {
  auto [it, inserted] = BestSeconds().emplace(AName, ASeconds);
  if (!inserted) it->second = std::min(it->second, ASeconds);
}

inline double Now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Runs curl -s -S --fail with AArgs; raises when it fails.
inline void RunCurl(const std::vector<std::string>& AArgs) {
  std::vector<std::string> args = {"/usr/bin/curl", "-s", "-S", "--fail"};
  args.insert(args.end(), AArgs.begin(), AArgs.end());
  if (!ProcessSucceeded(SpawnProcess(args, ""))) throw std::runtime_error("curl failed");
}
