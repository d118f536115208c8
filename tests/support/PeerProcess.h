// Child processes for the tests: starting a program with its output in a
// log, stopping one by its PID, and PeerProcess, a server program run for a
// test, with the loopback port and file helpers the server fixtures share.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// Starts AArgs[0] (looked up in PATH unless it names a path) with the
// further arguments. Its stdin reads /dev/null; stdout and stderr go to
// ALogFile, appended (or truncated first when ATruncateLog), or stay the
// test's own when ALogFile is empty. The child's PID, -1 when fork failed.
pid_t SpawnProcess(const std::vector<std::string>& AArgs, const std::string& ALogFile,
                   bool ATruncateLog = false);
// True when the child VPid has ended; it is then reaped and VPid set to -1,
// so that its PID is never signalled again.
bool ProcessEnded(pid_t& VPid);
// SIGTERM, then SIGKILL when it has not ended after AGraceMs; reaps the
// child and sets VPid to -1. Nothing when VPid is not a child's PID.
void StopProcess(pid_t& VPid, int AGraceMs = 5000);
// Waits for the child to end; true when it exited with status 0.
bool ProcessSucceeded(pid_t APid);

class PeerProcess {
 public:
  PeerProcess() = default;
  ~PeerProcess() { Stop(); }
  PeerProcess(const PeerProcess&) = delete;
  PeerProcess& operator=(const PeerProcess&) = delete;

  // Runs AArgs[0] with the arguments, stdout and stderr going to ALogFile,
  // and waits until APort accepts connections. False when the program
  // ended or did not listen within AWaitMs.
  bool Run(const std::vector<std::string>& AArgs, const std::string& ALogFile, int APort,
           int AWaitMs = 5000);
  // SIGTERM, then SIGKILL when it has not ended after 5 s.
  void Stop();
  bool Running() const { return FPid > 0; }

  // A port the kernel hands out for 127.0.0.1, closed again for the server.
  static int FreeLoopbackPort();
  static bool CanConnect(int APort);

 private:
  pid_t FPid = -1;
};

// Makes a temporary directory /tmp/linkgrab-<tag>-XXXXXX; empty on failure.
std::string MakeTempDir(const std::string& ATag);
// The whole content of a file, empty when it cannot be read.
std::string ReadWholeFile(const std::string& APath);
