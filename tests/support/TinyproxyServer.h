// A real HTTP proxy for the tests: tinyproxy started in the foreground on a
// free loopback port with a generated configuration, stopped by its PID.
//
//   TinyproxyServer proxy;
//   proxy.AllowConnectPort(nginx.TlsPort());
//   proxy.SetBasicAuth("proxyuser", "proxypass");
//   if (!proxy.Start()) GTEST_SKIP() << proxy.Error();
//   http.ProxyParams().SetProxyServer("127.0.0.1");
//   http.ProxyParams().SetProxyPort(proxy.Port());
//
// It serves clients from 127.0.0.1 only and adds no Via header.
#pragma once

#include <string>
#include <vector>

#include "tests/support/NginxServer.h"

class TinyproxyServer {
 public:
  TinyproxyServer();
  ~TinyproxyServer();
  TinyproxyServer(const TinyproxyServer&) = delete;
  TinyproxyServer& operator=(const TinyproxyServer&) = delete;

  int Port() const { return FPort; }
  // Ports that CONNECT may reach; without any, tinyproxy's default applies.
  void AllowConnectPort(int APort) { FConnectPorts.push_back(APort); }
  // Requires "Proxy-Authorization: Basic" with these credentials.
  void SetBasicAuth(const std::string& AUser, const std::string& APassword);

  bool Start();
  void Stop() { FProcess.Stop(); }
  bool Started() const { return FProcess.Running(); }
  const std::string& Error() const { return FError; }
  std::string Log() const;

 private:
  PeerProcess FProcess;
  std::string FDir;
  std::string FError;
  std::string FAuthUser;
  std::string FAuthPassword;
  std::vector<int> FConnectPorts;
  int FPort = 0;
};
