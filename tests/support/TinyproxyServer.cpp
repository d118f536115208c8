/*
 * Runs tinyproxy as a child process for tests. The constructor reserves a temporary directory and
 * a free loopback port, and the setters collect CONNECT ports and credentials. Start writes a
 * config file from them and launches the program through PeerProcess, so settings changed after
 * Start do not reach the running proxy. The destructor stops the process before deleting the
 * directory that holds the logs.
 */
#include "tests/support/TinyproxyServer.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

const char* const kTinyproxy = "/usr/bin/tinyproxy";

}  // namespace

TinyproxyServer::TinyproxyServer()
    : FDir(MakeTempDir("tinyproxy")), FPort(PeerProcess::FreeLoopbackPort()) {
  if (FDir.empty()) FError = "cannot create a temporary directory";
}

TinyproxyServer::~TinyproxyServer() {
  Stop();
  if (!FDir.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(FDir, ignored);
  }
}

void TinyproxyServer::SetBasicAuth(const std::string& AUser, const std::string& APassword) {
  FAuthUser = AUser;
  FAuthPassword = APassword;
}

std::string TinyproxyServer::Log() const {
  return ReadWholeFile(FDir + "/tinyproxy.log") + ReadWholeFile(FDir + "/stderr.log");
}

bool TinyproxyServer::Start() {
  if (FDir.empty()) return false;
  if (access(kTinyproxy, X_OK) != 0) {
    FError = "tinyproxy is not installed";
    return false;
  }
  std::string conf = FDir + "/tinyproxy.conf";
  {
    std::ofstream out(conf);
    out << "Port " << FPort << "\n"
        << "Listen 127.0.0.1\n"
        << "Timeout 30\n"
        << "MaxClients 64\n"
        << "LogFile \"" << FDir << "/tinyproxy.log\"\n"
        << "LogLevel Info\n"
        << "DisableViaHeader Yes\n"
        << "Allow 127.0.0.1\n";
    for (int port : FConnectPorts)
      out << "ConnectPort " << port << "\n";
    if (!FAuthUser.empty()) out << "BasicAuth " << FAuthUser << " " << FAuthPassword << "\n";
  }
  std::vector<std::string> args = {kTinyproxy, "-d", "-c", conf};
  // On failure the message includes both logs, tinyproxy's own and its stderr.
  if (!FProcess.Run(args, FDir + "/stderr.log", FPort)) {
    FError = "tinyproxy did not start: " + Log();
    return false;
  }
  return true;
}
