#include "tests/support/DanteServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/PeerProcess.h"

namespace {

const char* const kDanted = "/usr/sbin/danted";

}  // namespace

DanteServer::DanteServer() {
  if (access(kDanted, X_OK) != 0) {
    FError = "danted is not installed";
    return;
  }
  char dir[] = "/tmp/linkgrab-dante-XXXXXX";
  if (mkdtemp(dir) == nullptr) {
    FError = "cannot create a temporary directory";
    return;
  }
  FDir = dir;
  // The port is free when chosen but may be taken before dante binds it,
  // so a start that fails is tried again on another port.
  for (int attempt = 0; attempt < 3 && !Started(); ++attempt)
    StartOnFreePort();
}

void DanteServer::StartOnFreePort() {
  FPort = PeerProcess::FreeLoopbackPort();
  std::string conf = FDir + "/danted.conf";
  std::ofstream(conf) << "logoutput: " << FDir << "/danted.log\n"
                      << "internal: 127.0.0.1 port = " << FPort << "\n"
                      << "external: 127.0.0.1\n"
                      << "clientmethod: none\n"
                      << "socksmethod: none\n"
                      << "user.privileged: root\n"
                      << "user.unprivileged: nobody\n"
                      << "client pass { from: 127.0.0.0/8 to: 0.0.0.0/0 }\n"
                      << "socks pass { from: 127.0.0.0/8 to: 127.0.0.0/8 }\n";
  std::string pidFile = FDir + "/danted.pid";
  pid_t pid = fork();
  if (pid == 0) {
    execl(kDanted, kDanted, "-f", conf.c_str(), "-p", pidFile.c_str(), "-N", "1",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  if (pid < 0) {
    FError = "fork failed";
    return;
  }
  FPid = pid;
  if (!WaitListening(5000)) {
    FError = "danted did not start listening: " + Log();
    Stop();
  }
}

DanteServer::~DanteServer() {
  Stop();
  if (!FDir.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(FDir, ignored);
  }
}

std::string DanteServer::Log() const {
  std::ifstream in(FDir + "/danted.log");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool DanteServer::WaitListening(int AMs) {
  for (int waited = 0; waited < AMs; waited += 20) {
    if (PeerProcess::CanConnect(FPort)) return true;
    int status = 0;
    if (waitpid(FPid, &status, WNOHANG) == FPid) {
      FPid = -1;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// The main process ends its helper processes when it receives SIGTERM.
void DanteServer::Stop() {
  if (FPid <= 0) return;
  kill(FPid, SIGTERM);
  int status = 0;
  for (int waited = 0; waited < 5000; waited += 10) {
    if (waitpid(FPid, &status, WNOHANG) == FPid) {
      FPid = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(FPid, SIGKILL);
  waitpid(FPid, &status, 0);
  FPid = -1;
}
