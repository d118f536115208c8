#include "XvfbDisplay.h"

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "tests/support/PeerProcess.h"

namespace {

constexpr int StartMs = 10000;

// The display number that Xvfb writes (to its log here, through
// -displayfd 1) once it accepts clients: the first line that is only
// digits, as the log also holds Xvfb's own messages. Empty when it does
// not appear within the time limit or Xvfb ends first.
std::string WaitForDisplayNumber(const std::string& ALogFile, pid_t& VPid) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(StartMs);
  while (std::chrono::steady_clock::now() < deadline && !ProcessEnded(VPid)) {
    const std::string log = ReadWholeFile(ALogFile);
    size_t start = 0;
    for (size_t end = log.find('\n'); end != std::string::npos; end = log.find('\n', start)) {
      const std::string line = log.substr(start, end - start);
      if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) return line;
      start = end + 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return {};
}

}  // namespace

XvfbDisplay::XvfbDisplay() {
  FDir = MakeTempDir("xvfb");
  if (FDir.empty()) {
    FError = "cannot make a directory for Xvfb's log";
    return;
  }
  const std::string log = FDir + "/xvfb.log";
  FPid = SpawnProcess({"Xvfb", "-displayfd", "1", "-screen", "0", "640x480x24", "-nolisten", "tcp"},
                      log, true);
  if (FPid <= 0) {
    FError = "cannot start Xvfb";
    return;
  }
  const std::string number = WaitForDisplayNumber(log, FPid);
  if (number.empty()) {
    FError = "Xvfb did not report a display: " + ReadWholeFile(log);
    Stop();
    return;
  }
  FDisplay = ":" + number;
}

XvfbDisplay::~XvfbDisplay() {
  Stop();
  if (!FDir.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(FDir, ignored);
  }
}

void XvfbDisplay::Stop() {
  StopProcess(FPid);
}
