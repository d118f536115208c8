// A real SOCKS server for the tests: dante-server (danted) started on a
// free loopback port with a generated configuration, stopped by its PID.
//
//   DanteServer dante;
//   if (!dante.Started()) GTEST_SKIP() << dante.Error();
//   socks->SetPort(dante.Port());
//
// It accepts SOCKS 4 and SOCKS 5 without authentication from 127.0.0.0/8,
// to 127.0.0.0/8 only. Dante checks user names and passwords against the
// system's user database only, so there is no user/password mode here:
// tests cover that method with a scripted peer.
#pragma once

#include <string>

#include "tests/support/PeerProcess.h"

class DanteServer {
 public:
  DanteServer();
  ~DanteServer();
  DanteServer(const DanteServer&) = delete;
  DanteServer& operator=(const DanteServer&) = delete;

  // False when danted is not installed or did not come up; Error says why.
  bool Started() const { return FProcess.Running(); }
  const std::string& Error() const { return FError; }
  int Port() const { return FPort; }
  // Dante's own log, for failure messages.
  std::string Log() const;

 private:
  void StartOnFreePort();

  PeerProcess FProcess;
  int FPort = 0;
  std::string FDir;
  std::string FError;
};
