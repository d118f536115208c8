#include "tests/support/SiteServer.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace {

// The slice of every wait, after which the stop flag is looked at.
constexpr int PollMs = 50;
// An idle keep-alive connection or a stalled reader is given up after this.
constexpr int IdleLimitMs = 10000;

std::string ReasonOf(int AStatus) {
  switch (AStatus) {
    case 200:
      return "OK";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 404:
      return "Not Found";
    case 500:
      return "Internal Server Error";
    case 503:
      return "Service Unavailable";
  }
  return "Status";
}

}  // namespace

SiteServer::SiteServer(TPages APages) : FPages(std::move(APages)) {
  FAcceptor = std::thread([this] { AcceptLoop(); });
}

SiteServer::~SiteServer() {
  FStop = true;
  FAcceptor.join();
  for (std::thread& connection : FConnections)
    connection.join();
}

std::string SiteServer::Url(const std::string& APath) const {
  return "http://127.0.0.1:" + std::to_string(Port()) + APath;
}

std::vector<std::string> SiteServer::Targets() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FTargets;
}

void SiteServer::AcceptLoop() {
  while (!FStop) {
    pollfd listener{FListener.Fd(), POLLIN, 0};
    if (poll(&listener, 1, PollMs) <= 0) continue;
    int fd = accept4(FListener.Fd(), nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard<std::mutex> lock(FLock);
    FConnections.emplace_back([this, fd] {
      Serve(fd);
      close(fd);
    });
  }
}

void SiteServer::Serve(int AFd) {
  std::string buffer, head;
  while (!FStop && ReadHead(AFd, buffer, head)) {
    size_t targetStart = head.find(' ') + 1;
    std::string target = head.substr(targetStart, head.find(' ', targetStart) - targetStart);
    {
      std::lock_guard<std::mutex> lock(FLock);
      FTargets.push_back(target);
    }
    SiteAnswer answer = FPages(target);
    if (answer.DelayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(answer.DelayMs));
    int64_t length = answer.LargeBody > 0 ? answer.LargeBody : int64_t(answer.Body.size());
    std::string response = "HTTP/1.1 " + std::to_string(answer.Status) + " " +
                           ReasonOf(answer.Status) + "\r\nContent-Type: " + answer.ContentType +
                           "\r\nContent-Length: " + std::to_string(length) + "\r\n";
    if (!answer.Location.empty()) response += "Location: " + answer.Location + "\r\n";
    response += "\r\n";
    if (head.starts_with("HEAD ")) length = 0;
    if (answer.LargeBody == 0 && length > 0) response += answer.Body;
    if (!SendAll(AFd, response)) return;
    if (answer.LargeBody > 0 && length > 0) return SendLargeBody(AFd, answer.LargeBody);
  }
}

bool SiteServer::ReadHead(int AFd, std::string& ABuffer, std::string& AHead) {
  int idleMs = 0;
  while (!FStop && idleMs < IdleLimitMs) {
    size_t end = ABuffer.find("\r\n\r\n");
    if (end != std::string::npos) {
      AHead = ABuffer.substr(0, end);
      ABuffer.erase(0, end + 4);
      return true;
    }
    pollfd connection{AFd, POLLIN, 0};
    if (poll(&connection, 1, PollMs) <= 0) {
      idleMs += PollMs;
      continue;
    }
    char chunk[4096];
    ssize_t n = recv(AFd, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    ABuffer.append(chunk, size_t(n));
  }
  return false;
}

bool SiteServer::SendAll(int AFd, std::string_view ABytes) {
  int idleMs = 0;
  while (!ABytes.empty() && !FStop && idleMs < IdleLimitMs) {
    pollfd connection{AFd, POLLOUT, 0};
    if (poll(&connection, 1, PollMs) <= 0) {
      idleMs += PollMs;
      continue;
    }
    ssize_t n = send(AFd, ABytes.data(), ABytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    ABytes.remove_prefix(size_t(n));
  }
  return ABytes.empty();
}

// Sent in pieces, as long as the client reads; what it took is counted.
void SiteServer::SendLargeBody(int AFd, int64_t ASize) {
  const std::string piece(64 * 1024, 'x');
  for (int64_t sent = 0; sent < ASize;) {
    std::string_view part(piece.data(),
                          size_t(std::min<int64_t>(ASize - sent, int64_t(piece.size()))));
    if (!SendAll(AFd, part)) return;
    sent += int64_t(part.size());
    FLargeSent += int64_t(part.size());
  }
}
