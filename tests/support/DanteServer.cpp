#include "tests/support/DanteServer.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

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
  if (!FProcess.Run({kDanted, "-f", conf, "-p", pidFile, "-N", "1"}, FDir + "/danted.out", FPort)) {
    FError = "danted did not start listening: " + Log();
  }
}

DanteServer::~DanteServer() {
  // The main process ends its helper processes when it receives SIGTERM.
  FProcess.Stop();
  if (!FDir.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(FDir, ignored);
  }
}

std::string DanteServer::Log() const {
  return ReadWholeFile(FDir + "/danted.log");
}
