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

namespace {

const char* const kDanted = "/usr/sbin/danted";

// A port the kernel hands out for 127.0.0.1; the socket is closed again so
// that dante can bind it.
int FreeLoopbackPort() {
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

bool CanConnect(int APort) {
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
  FPort = FreeLoopbackPort();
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
    if (CanConnect(FPort)) return true;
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
