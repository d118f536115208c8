// Peers and client helpers for the TLS tests.
//
// OpensslServer runs "openssl s_server -rev" (it answers each line with the
// line reversed) on 127.0.0.1 at a port the kernel picks; the port is read
// from the server's own "ACCEPT" line, so there is no race for it.
#pragma once

#include <sys/types.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ExpectError.h"
#include "tests/support/LoopbackListener.h"
#include "tests/support/TestCertificates.h"
#include "tls/IdSSLOpenSSL.h"

// Skips a test when the certificates could not be made.
class TlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Certs().Ok()) GTEST_SKIP() << Certs().Error();
  }
  static const TestCertificates& Certs() { return TestCertificates::Get(); }
};

class OpensslServer {
 public:
  OpensslServer() = default;
  ~OpensslServer() { Stop(); }
  OpensslServer(const OpensslServer&) = delete;
  OpensslServer& operator=(const OpensslServer&) = delete;

  // Starts the server with this certificate and key and any further
  // s_server arguments; false (with Error) when it does not come up.
  bool Start(const std::string& ACertFile, const std::string& AKeyFile,
             const std::vector<std::string>& AExtraArgs = {});
  // SIGTERM to the server's PID, then wait for it.
  void Stop();
  int Port() const { return FPort; }
  const std::string& Error() const { return FError; }

 private:
  int ReadPort(int AWaitMs);
  pid_t FPid = -1;
  int FPort = 0;
  std::string FLog;
  std::string FError;
};

// A listening socket on 127.0.0.1 that never accepts: a connect to it
// completes through the backlog, which is all a test of context set-up
// errors needs.
using SilentListener = LoopbackListener;

// Accepts one connection on its own listener, runs the server handshake
// (a TLS 1.3 server sends its session tickets right after it) and then the
// script, with the raw socket and the TLS connection. The destructor waits
// for the script to end.
class ScriptedTlsServer {
 public:
  using Script = std::function<void(int AFd, TIdSSLSocket& ATls)>;
  explicit ScriptedTlsServer(Script AScript);
  ~ScriptedTlsServer();
  ScriptedTlsServer(const ScriptedTlsServer&) = delete;
  ScriptedTlsServer& operator=(const ScriptedTlsServer&) = delete;
  int Port() const { return FListener.Port(); }

 private:
  void Run();

  SilentListener FListener;
  Script FScript;
  std::thread FThread;
};

// A handler whose options trust the test CA.
std::unique_ptr<TIdSSLIOHandlerSocket> NewTrustingHandler();
// OpenHandler and ConnectTo without a time limit.
void ConnectHandler(TIdSSLIOHandlerSocket& AHandler, const std::string& AHost, int APort);
// Sends all of AText through the handler; false when a send fails.
bool SendText(TIdIOHandler& AHandler, const std::string& AText);
// Sends all of AText through a TLS connection of a scripted server.
bool SendText(TIdSSLSocket& ASocket, const std::string& AText);
// Receives until a line feed (included) or until nothing comes for 5 s.
std::string ReceiveLine(TIdIOHandler& AHandler);
// "olleh\n" for "hello\n": what s_server -rev answers.
std::string Reversed(const std::string& ALine);
