// A server program run as a child process for a test, stopped by its PID,
// with the loopback port and file helpers the server fixtures share.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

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
