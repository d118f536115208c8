#include "XvfbDisplay.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

extern char** environ;

namespace {

constexpr int StartMs = 10000;

// Reads the display number that Xvfb writes to -displayfd once it accepts
// clients; empty when it does not within the time limit.
std::string ReadDisplayNumber(int AFd) {
  std::string text;
  while (text.find('\n') == std::string::npos) {
    pollfd p = {AFd, POLLIN, 0};
    if (poll(&p, 1, StartMs) <= 0) return {};
    char buffer[32];
    const ssize_t n = read(AFd, buffer, sizeof buffer);
    if (n <= 0) return {};
    text.append(buffer, size_t(n));
  }
  return text.substr(0, text.find('\n'));
}

}  // namespace

XvfbDisplay::XvfbDisplay() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    FError = std::string("pipe: ") + strerror(errno);
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> args = {"Xvfb", "-displayfd", "3",         "-screen",
                                   "0",    "640x480x24", "-nolisten", "tcp"};
  std::vector<char*> argv;
  for (std::string& a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  const int spawned = posix_spawnp(&FPid, "Xvfb", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (spawned != 0) {
    FPid = -1;
    FError = std::string("cannot start Xvfb: ") + strerror(spawned);
    close(fds[0]);
    return;
  }
  const std::string number = ReadDisplayNumber(fds[0]);
  close(fds[0]);
  if (number.empty()) {
    FError = "Xvfb did not report a display";
    Stop();
    return;
  }
  FDisplay = ":" + number;
}

XvfbDisplay::~XvfbDisplay() {
  Stop();
}

void XvfbDisplay::Stop() {
  if (FPid <= 0) return;
  kill(FPid, SIGTERM);
  int status = 0;
  for (int i = 0; i < 500; ++i) {
    if (waitpid(FPid, &status, WNOHANG) != 0) {
      FPid = -1;
      return;
    }
    usleep(10000);
  }
  kill(FPid, SIGKILL);
  waitpid(FPid, &status, 0);
  FPid = -1;
}
