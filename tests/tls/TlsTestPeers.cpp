#include "tests/tls/TlsTestPeers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/PeerProcess.h"
#include "tests/support/TestCertificates.h"

namespace {

std::atomic<int> GServerCount{0};

}  // namespace

bool OpensslServer::Start(const std::string& ACertFile, const std::string& AKeyFile,
                          const std::vector<std::string>& AExtraArgs) {
  FLog = TestCertificates::Get().Dir() + "/s_server-" + std::to_string(getpid()) + "-" +
         std::to_string(++GServerCount) + ".log";
  std::vector<std::string> args{"openssl", "s_server", "-accept", "127.0.0.1:0", "-cert",
                                ACertFile, "-key",     AKeyFile,  "-rev"};
  args.insert(args.end(), AExtraArgs.begin(), AExtraArgs.end());
  FPid = SpawnProcess(args, FLog, true);
  if (FPid < 0) {
    FError = "fork failed";
    return false;
  }
  FPort = ReadPort(5000);
  if (FPort > 0) return true;
  FError = "s_server did not start: " + ReadWholeFile(FLog);
  Stop();
  return false;
}

int OpensslServer::ReadPort(int AWaitMs) {
  const std::string marker = "ACCEPT 127.0.0.1:";
  for (int waited = 0; waited < AWaitMs; waited += 10) {
    const std::string log = ReadWholeFile(FLog);
    const size_t at = log.find(marker);
    if (at != std::string::npos && log.find('\n', at) != std::string::npos) {
      return std::atoi(log.c_str() + at + marker.size());
    }
    if (ProcessEnded(FPid)) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return 0;
}

void OpensslServer::Stop() {
  StopProcess(FPid);
}

ScriptedTlsServer::ScriptedTlsServer(Script AScript)
    : FScript(std::move(AScript)), FThread([this] { Run(); }) {}

ScriptedTlsServer::~ScriptedTlsServer() {
  if (FThread.joinable()) FThread.join();
}

void ScriptedTlsServer::Run() {
  const int fd = accept(FListener.Fd(), nullptr, nullptr);
  if (fd < 0) return;
  try {
    TIdSSLContext context;
    context.CertFile = TestCertificates::Get().ServerCertFile();
    context.KeyFile = TestCertificates::Get().ServerKeyFile();
    context.ConfigureContext(roleServer);
    TIdSSLSocket tls(nullptr);
    tls.TlsAccept(fd, &context);
    FScript(fd, tls);
  } catch (const std::exception& e) {
    ADD_FAILURE() << "server: " << e.what();
  }
  close(fd);
}

std::unique_ptr<TIdSSLIOHandlerSocket> NewTrustingHandler() {
  auto handler = std::make_unique<TIdSSLIOHandlerSocket>();
  handler->SSLOptions()->RootCertFile = TestCertificates::Get().CaFile();
  return handler;
}

void ConnectHandler(TIdSSLIOHandlerSocket& AHandler, const std::string& AHost, int APort) {
  AHandler.OpenHandler();
  AHandler.ConnectTo(AHost, APort, "", 0, 0, 0, -1);
}

bool SendText(TIdIOHandler& AHandler, const std::string& AText) {
  size_t sent = 0;
  while (sent < AText.size()) {
    const int count = AHandler.SendBytes(AText.data() + sent, int(AText.size() - sent));
    if (count <= 0) return false;
    sent += size_t(count);
  }
  return true;
}

bool SendText(TIdSSLSocket& ASocket, const std::string& AText) {
  size_t sent = 0;
  while (sent < AText.size()) {
    const int count = ASocket.Send(AText.data() + sent, int(AText.size() - sent));
    if (count <= 0) return false;
    sent += size_t(count);
  }
  return true;
}

std::string ReceiveLine(TIdIOHandler& AHandler) {
  std::string line;
  char byte = 0;
  while (line.empty() || line.back() != '\n') {
    if (!AHandler.WaitReadable(5000) || AHandler.ReceiveBytes(&byte, 1) != 1) break;
    line += byte;
  }
  return line;
}

std::string Reversed(const std::string& ALine) {
  std::string text = ALine.substr(0, ALine.size() - 1);
  std::reverse(text.begin(), text.end());
  return text + "\n";
}
