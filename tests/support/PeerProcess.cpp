/*
 * Implements the process and port helpers the server fixtures share. SpawnProcess forks and execs
 * with redirected output. ProcessEnded, StopProcess and ProcessSucceeded reap children and keep
 * the PID variable at -1 once a child is gone. PeerProcess::Run combines spawning with polling a
 * loopback port until the server listens.
 */
#include "tests/support/PeerProcess.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

void SleepMs(int AMs) {
  std::this_thread::sleep_for(std::chrono::milliseconds(AMs));
}

}  // namespace

int PeerProcess::FreeLoopbackPort() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
    port = ntohs(addr.sin_port);
  }
  close(fd);
  return port;
}

// Only probes IPv4 127.0.0.1. A refused connect means nothing is listening yet.
bool PeerProcess::CanConnect(int APort) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(uint16_t(APort));
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  close(fd);
  return ok;
}

// argv and the open flags are prepared before fork, because the child may only use
// async-signal-safe calls and must not allocate.
pid_t SpawnProcess(const std::vector<std::string>& AArgs, const std::string& ALogFile,
                   bool ATruncateLog) {
  std::vector<char*> argv;
  for (const std::string& arg : AArgs)
    argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const int logFlags = O_WRONLY | O_CREAT | (ATruncateLog ? O_TRUNC : O_APPEND);
  const pid_t pid = fork();
  if (pid != 0) return pid;
  // Only async-signal-safe calls between fork and exec: the test may run
  // other threads.
  const int null = open("/dev/null", O_RDONLY);
  if (null >= 0) dup2(null, 0);
  if (!ALogFile.empty()) {
    const int log = open(ALogFile.c_str(), logFlags, 0600);
    if (log >= 0) {
      dup2(log, 1);
      dup2(log, 2);
    }
  }
  execvp(argv[0], argv.data());
  // Reached only when exec failed. _exit skips atexit handlers and destructors in the child's copy
  // of the test, and the parent sees status 127.
  _exit(127);
}

bool ProcessEnded(pid_t& VPid) {
  if (VPid <= 0) return true;
  int status = 0;
  // With WNOHANG, waitpid returns 0 while the child runs; an error return also counts as not
  // ended.
  if (waitpid(VPid, &status, WNOHANG) != VPid) return false;
  VPid = -1;
  return true;
}

void StopProcess(pid_t& VPid, int AGraceMs) {
  if (VPid <= 0) return;
  kill(VPid, SIGTERM);
  // Checks every 5 ms, so the default 5000 ms grace allows up to 1000 checks before SIGKILL.
  for (int waited = 0; waited < AGraceMs; waited += 5) {
    if (ProcessEnded(VPid)) return;
    SleepMs(5);
  }
  kill(VPid, SIGKILL);
  int status = 0;
  waitpid(VPid, &status, 0);
  VPid = -1;
}

bool ProcessSucceeded(pid_t APid) {
  if (APid <= 0) return false;
  int status = 0;
  while (waitpid(APid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool PeerProcess::Run(const std::vector<std::string>& AArgs, const std::string& ALogFile, int APort,
                      int AWaitMs) {
  // Ends any earlier child first, so one PeerProcess holds at most one PID.
  Stop();
  FPid = SpawnProcess(AArgs, ALogFile);
  if (FPid < 0) return false;
  for (int waited = 0; waited < AWaitMs; waited += 10) {
    if (CanConnect(APort)) return true;
    // Stops waiting early when the server exits, for example because it could not bind the port.
    if (ProcessEnded(FPid)) return false;
    SleepMs(10);
  }
  Stop();
  return false;
}

void PeerProcess::Stop() {
  StopProcess(FPid);
}

std::string MakeTempDir(const std::string& ATag) {
  std::string pattern = "/tmp/linkgrab-" + ATag + "-XXXXXX";
  // mkdtemp replaces the XXXXXX in place in the string's buffer, so pattern becomes the created
  // path.
  if (mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

std::string ReadWholeFile(const std::string& APath) {
  std::ifstream in(APath, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}
