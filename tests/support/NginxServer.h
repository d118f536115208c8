// A real HTTP server for the tests: nginx started on free loopback ports
// with a generated configuration and prefix in a temporary directory,
// stopped by its PID.
//
//   NginxServer nginx;
//   nginx.WriteFile("index.html", "<a href=...>");
//   nginx.AddLocations("location = /moved { return 301 /index.html; }");
//   if (!nginx.Start()) GTEST_SKIP() << nginx.Error();
//   http.FetchText(nginx.Url("/index.html"));
//
// Ports are picked at construction, so configuration fragments can name
// them (Port, OtherPort, TlsPort) before Start. The main server and the
// TLS server get the fragments of AddLocations; the other server is a
// plain one on a second port with the same document root. Every request
// is logged as "<connection number> <method> <uri> <status>", so a test
// can tell which requests shared one connection.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tests/support/PeerProcess.h"

class NginxServer {
 public:
  NginxServer();
  ~NginxServer();
  NginxServer(const NginxServer&) = delete;
  NginxServer& operator=(const NginxServer&) = delete;

  int Port() const { return FPort; }
  int OtherPort() const { return FOtherPort; }
  int TlsPort() const { return FTlsPort; }
  const std::string& Dir() const { return FDir; }
  std::string Root() const { return FDir + "/html"; }
  // "http://127.0.0.1:<Port><APath>"
  std::string Url(std::string_view APath) const;

  // A file below the document root (directories are created).
  void WriteFile(const std::string& ARelPath, std::string_view AContent);
  // A file of ASize zero bytes that takes no disk space.
  void WriteSparseFile(const std::string& ARelPath, long long ASize);
  // Configuration text for the main and the TLS server block.
  void AddLocations(const std::string& AConfig);
  // Adds a user to the password file (PasswordFile) for auth_basic; the
  // hash comes from "openssl passwd -apr1".
  bool AddPasswordUser(const std::string& AUser, const std::string& APassword);
  std::string PasswordFile() const { return FDir + "/htpasswd"; }
  // The main server also listens on [::1]:Port.
  void ListenOnIPv6() { FIPv6 = true; }
  // Adds an HTTPS server on TlsPort with this certificate and key.
  void EnableTls(const std::string& ACertFile, const std::string& AKeyFile);

  // Writes the configuration and starts nginx; false with Error on failure.
  bool Start();
  void Stop() { FProcess.Stop(); }
  bool Started() const { return FProcess.Running(); }
  const std::string& Error() const { return FError; }

  // Lines of the access log ("<connection> <method> <uri> <status>").
  std::vector<std::string> AccessLog() const;
  // Waits until the access log has at least ACount lines (nginx writes a
  // line after the response has gone out); false after AMs.
  bool WaitAccessLog(size_t ACount, int AMs = 3000) const;
  // The connection numbers of the access log lines, in order.
  std::vector<std::string> LoggedConnections() const;
  std::string ErrorLog() const { return ReadWholeFile(FDir + "/error.log"); }

 private:
  std::string Config() const;
  std::string ServerBlock(int APort, bool ATls, bool AWithLocations) const;

  PeerProcess FProcess;
  std::string FDir;
  std::string FError;
  std::string FLocations;
  std::string FCertFile;
  std::string FKeyFile;
  int FPort = 0;
  int FOtherPort = 0;
  int FTlsPort = 0;
  bool FIPv6 = false;
};
