/*
 * Runs nginx as a test server from a configuration it generates in a private temporary directory.
 * The constructor picks three loopback ports and makes the document root. Tests then write files
 * and add location text, a password user, IPv6 or TLS. Start renders all of that into nginx.conf
 * and launches the program through PeerProcess, which waits until a port accepts connections.
 * Afterwards the access log is read back line by line, so a test can check requests and the
 * connections they used. Stop or the destructor ends the process, and the destructor also removes
 * the directory.
 */
#include "tests/support/NginxServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/ProgramRun.h"

namespace {

const char* const kNginx = "/usr/sbin/nginx";

void SleepMs(int AMs) {
  std::this_thread::sleep_for(std::chrono::milliseconds(AMs));
}

}  // namespace

// Each port comes from a separate bind-and-close, so the three are known before Start and can be
// named in location text.
NginxServer::NginxServer()
    : FDir(MakeTempDir("nginx")),
      FPort(PeerProcess::FreeLoopbackPort()),
      FOtherPort(PeerProcess::FreeLoopbackPort()),
      FTlsPort(PeerProcess::FreeLoopbackPort()) {
  // An empty FDir leaves the object unusable, and Start then returns false without touching FError
  // again.
  if (FDir.empty()) {
    FError = "cannot create a temporary directory";
    return;
  }
  std::filesystem::create_directories(Root());
  std::filesystem::create_directories(FDir + "/tmp");
}

NginxServer::~NginxServer() {
  Stop();
  if (!FDir.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(FDir, ignored);
  }
}

std::string NginxServer::Url(std::string_view APath) const {
  return "http://127.0.0.1:" + std::to_string(FPort) + std::string(APath);
}

void NginxServer::WriteFile(const std::string& ARelPath, std::string_view AContent) {
  std::filesystem::path path = std::filesystem::path(Root()) / ARelPath;
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(AContent.data(), std::streamsize(AContent.size()));
}

// Creating the file empty and then resizing it extends it with zeros without writing them, so a
// large ASize costs no disk space on filesystems with sparse files.
void NginxServer::WriteSparseFile(const std::string& ARelPath, long long ASize) {
  std::filesystem::path path = std::filesystem::path(Root()) / ARelPath;
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).close();
  std::filesystem::resize_file(path, std::uintmax_t(ASize));
}

void NginxServer::AddLocations(const std::string& AConfig) {
  FLocations += AConfig + "\n";
}

// Returns false when openssl is missing or fails, or prints nothing.
bool NginxServer::AddPasswordUser(const std::string& AUser, const std::string& APassword) {
  // No shell is involved, so the password needs no quoting.
  const ProgramResult run = RunProgram({"/usr/bin/openssl", "passwd", "-apr1", APassword});
  if (run.Status != 0) return false;
  std::string hash = run.Out;

  // openssl ends its output with a newline, which would otherwise become part of the stored hash.
  while (!hash.empty() && (hash.back() == '\n' || hash.back() == '\r'))
    hash.pop_back();
  if (hash.empty()) return false;
  // Appending lets several calls add several "user:hash" lines to one file.
  std::ofstream(PasswordFile(), std::ios::app) << AUser << ":" << hash << "\n";
  return true;
}

void NginxServer::EnableTls(const std::string& ACertFile, const std::string& AKeyFile) {
  FCertFile = ACertFile;
  FKeyFile = AKeyFile;
}

// Renders one server block. The IPv6 listen line goes only into the block for the main port, and
// only after ListenOnIPv6.
std::string NginxServer::ServerBlock(int APort, bool ATls, bool AWithLocations) const {
  std::ostringstream out;
  out << "  server {\n"
      << "    listen 127.0.0.1:" << APort << (ATls ? " ssl" : "") << ";\n";
  if (FIPv6 && APort == FPort) out << "    listen [::1]:" << APort << ";\n";
  out << "    server_name localhost;\n"
      << "    root " << Root() << ";\n";
  if (ATls) {
    out << "    ssl_certificate " << FCertFile << ";\n"
        << "    ssl_certificate_key " << FKeyFile << ";\n";
  }
  if (AWithLocations) out << FLocations;
  out << "  }\n";
  return out.str();
}

// Every log, PID and temporary path lies under FDir, so nginx writes nothing outside the test's
// directory. The $connection field in the log format is what LoggedConnections reads.
std::string NginxServer::Config() const {
  std::ostringstream out;
  // One process, in the foreground, so that the PID we hold is the server.
  out << "daemon off;\n"
      << "master_process off;\n"
      << "worker_processes 1;\n"
      << "pid " << FDir << "/nginx.pid;\n"
      << "error_log " << FDir << "/error.log info;\n"
      << "events { worker_connections 1024; }\n"
      << "http {\n"
      << "  log_format conn '$connection $request_method $request_uri $status';\n"
      << "  access_log " << FDir << "/access.log conn;\n"
      << "  client_body_temp_path " << FDir << "/tmp/body;\n"
      << "  proxy_temp_path " << FDir << "/tmp/proxy;\n"
      << "  fastcgi_temp_path " << FDir << "/tmp/fastcgi;\n"
      << "  uwsgi_temp_path " << FDir << "/tmp/uwsgi;\n"
      << "  scgi_temp_path " << FDir << "/tmp/scgi;\n"
      << "  types { text/html html; text/plain txt; }\n"
      << "  default_type application/octet-stream;\n"
      << "  sendfile on;\n"
      << "  keepalive_requests 1000000;\n"
      << "  keepalive_timeout 60s;\n"
      << ServerBlock(FPort, false, true) << ServerBlock(FOtherPort, false, false);
  // The TLS block exists only when EnableTls was called before Start.
  if (!FCertFile.empty()) out << ServerBlock(FTlsPort, true, true);
  out << "}\n";
  return out.str();
}

bool NginxServer::Start() {
  if (FDir.empty()) return false;
  if (access(kNginx, X_OK) != 0) {
    FError = "nginx is not installed";
    return false;
  }
  std::string conf = FDir + "/nginx.conf";
  std::ofstream(conf) << Config();
  std::string errorLog = FDir + "/error.log";
  // -p sets the prefix that relative paths resolve against, and -e directs startup errors to the
  // same error log.
  std::vector<std::string> args = {kNginx, "-p", FDir + "/", "-c", conf, "-e", errorLog};
  // Run reports success once this port accepts a connection: the TLS port when TLS is on,
  // otherwise the second plain port.
  int waitPort = FCertFile.empty() ? FOtherPort : FTlsPort;
  // On failure, FError combines nginx's error log with whatever it printed to stdout or stderr.
  if (!FProcess.Run(args, FDir + "/stderr.log", waitPort)) {
    FError = "nginx did not start: " + ErrorLog() + ReadWholeFile(FDir + "/stderr.log");
    return false;
  }
  return true;
}

std::vector<std::string> NginxServer::AccessLog() const {
  std::vector<std::string> lines;
  std::istringstream in(ReadWholeFile(FDir + "/access.log"));
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

// Rereads the whole log every 10 ms. The count is checked before the time, so AMs 0 still checks
// once, and with AMs 3000 there are at most 301 checks.
bool NginxServer::WaitAccessLog(size_t ACount, int AMs) const {
  for (int waited = 0;; waited += 10) {
    if (AccessLog().size() >= ACount) return true;
    if (waited >= AMs) return false;
    SleepMs(10);
  }
}

// The connection number is the text before the first space; a line without a space is taken whole.
std::vector<std::string> NginxServer::LoggedConnections() const {
  std::vector<std::string> numbers;
  for (const std::string& line : AccessLog())
    numbers.push_back(line.substr(0, line.find(' ')));
  return numbers;
}
