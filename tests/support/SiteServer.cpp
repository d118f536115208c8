/*
 * Runs an HTTP/1.1 site whose answers come from a function of the request target, and adapts it to
 * a table of paths. AcceptLoop accepts connections and gives each one a thread that runs Serve,
 * then closes the socket and lowers FOpen. Serve reads heads with ReadHead, logs them with Record,
 * asks FPages for a SiteAnswer, builds the head with HeadOf, and sends the body or streams a large
 * one through SendLargeBody. Every wait polls in PollMs slices and checks FStop. SitePeer plugs
 * its Route method into the server.
 */
#include "tests/support/SiteServer.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace {

// The slice of every wait, after which the stop flag is looked at.
constexpr int PollMs = 20;
// An idle keep-alive connection or a stalled reader is given up after this.
constexpr int IdleLimitMs = 10000;
// A request head larger than this ends the connection.
constexpr size_t MaxHead = 64 * 1024;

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
    case 405:
      return "Method Not Allowed";
    case 429:
      return "Too Many Requests";
    case 500:
      return "Internal Server Error";
    case 503:
      return "Service Unavailable";
  }
  return "Status";
}

std::string HeadOf(const SiteAnswer& AAnswer, int64_t ALength) {
  std::string head =
      "HTTP/1.1 " + std::to_string(AAnswer.Status) + " " + ReasonOf(AAnswer.Status) + "\r\n";
  if (!AAnswer.ContentType.empty()) head += "Content-Type: " + AAnswer.ContentType + "\r\n";
  // Uses ALength, not Body.size(), so large bodies and HEAD answers report the length of the body
  // a GET gets.
  head += "Content-Length: " + std::to_string(ALength) + "\r\n";
  if (!AAnswer.Location.empty()) head += "Location: " + AAnswer.Location + "\r\n";
  return head + AAnswer.Headers + "\r\n";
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

int SiteServer::Requests(const std::string& AMethodAndPath) const {
  std::lock_guard<std::mutex> lock(FLock);
  const auto it = FCounts.find(AMethodAndPath);
  return it == FCounts.end() ? 0 : it->second;
}

int SiteServer::TotalRequests() const {
  std::lock_guard<std::mutex> lock(FLock);
  return int(FTargets.size());
}

void SiteServer::AcceptLoop() {
  while (!FStop) {
    pollfd listener{FListener.Fd(), POLLIN, 0};
    // Below the limit, poll itself waits a slice; only at the limit is a sleep needed to avoid
    // spinning.
    if (FOpen >= MaxConnections || poll(&listener, 1, PollMs) <= 0) {
      if (FOpen >= MaxConnections) std::this_thread::sleep_for(std::chrono::milliseconds(PollMs));
      continue;
    }
    const int fd = accept4(FListener.Fd(), nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    NoteOpened();
    FConnections.emplace_back([this, fd] {
      Serve(fd);
      // Runs however Serve returns, so FOpen drops once for each accepted connection.
      close(fd);
      --FOpen;
    });
  }
}

void SiteServer::NoteOpened() {
  ++FAccepted;
  const int open = ++FOpen;
  int peak = FPeak;
  while (open > peak && !FPeak.compare_exchange_weak(peak, open)) {
  }
}

void SiteServer::Serve(int AFd) {
  std::string buffer, head;
  // The buffer outlives each head, so bytes after one blank line start the next pipelined request.
  while (!FStop && ReadHead(AFd, buffer, head)) {
    const size_t methodEnd = head.find(' ');
    const size_t targetEnd = head.find(' ', methodEnd + 1);
    // Without two spaces there is no request line, and the connection is dropped without an
    // answer.
    if (methodEnd == std::string::npos || targetEnd == std::string::npos) return;
    const std::string method = head.substr(0, methodEnd);
    const std::string target = head.substr(methodEnd + 1, targetEnd - methodEnd - 1);
    Record(method, target);
    const SiteAnswer answer = FPages(target);
    if (answer.DelayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(answer.DelayMs));
    const int64_t length = answer.LargeBody > 0 ? answer.LargeBody : int64_t(answer.Body.size());
    const bool withBody = method != "HEAD";
    std::string response = HeadOf(answer, length);
    if (withBody && answer.LargeBody == 0) response += answer.Body;
    if (!SendAll(AFd, response)) return;
    // After a large body the connection always ends, whether or not the client took all of it.
    if (withBody && answer.LargeBody > 0) return SendLargeBody(AFd, answer.LargeBody);
  }
}

void SiteServer::Record(const std::string& AMethod, const std::string& ATarget) {
  std::lock_guard<std::mutex> lock(FLock);
  FTargets.push_back(ATarget);
  // Targets keep the query and the counter key drops it: "/p?id=3" is logged whole and counted as
  // "GET /p".
  ++FCounts[AMethod + " " + ATarget.substr(0, ATarget.find('?'))];
}

bool SiteServer::ReadHead(int AFd, std::string& ABuffer, std::string& AHead) {
  int idleMs = 0;
  // idleMs adds up every empty slice of this head, not only consecutive ones, so a client that
  // trickles data is also cut off after IdleLimitMs of waiting in total. A buffer past MaxHead
  // with no head end returns false.
  while (!FStop && idleMs < IdleLimitMs && ABuffer.size() <= MaxHead) {
    const size_t end = ABuffer.find("\r\n\r\n");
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
    const ssize_t n = recv(AFd, chunk, sizeof chunk, 0);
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
    const ssize_t n = send(AFd, ABytes.data(), ABytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    ABytes.remove_prefix(size_t(n));
  }
  // False when a stop or the idle limit left bytes unsent.
  return ABytes.empty();
}

// Sent in pieces, as long as the client reads; what it took is counted.
void SiteServer::SendLargeBody(int AFd, int64_t ASize) {
  const std::string piece(64 * 1024, 'x');
  for (int64_t sent = 0; sent < ASize;) {
    const std::string_view part(piece.data(),
                                size_t(std::min<int64_t>(ASize - sent, int64_t(piece.size()))));
    if (!SendAll(AFd, part)) return;
    sent += int64_t(part.size());
    // Counted only once SendAll has sent the whole part, so a part cut off mid-way is left out.
    FLargeSent += int64_t(part.size());
  }
}

SitePeer::SitePeer(int ADelayMs)
    : FDelayMs(ADelayMs), FServer([this](const std::string& ATarget) { return Route(ATarget); }) {}

void SitePeer::Add(const std::string& APath, int AStatus, std::string ABody, std::string AHeaders) {
  SiteAnswer answer;
  answer.Status = AStatus;
  // A table answer carries no Content-Type line, only the header lines the caller gives.
  answer.ContentType.clear();
  answer.Body = std::move(ABody);
  answer.Headers = std::move(AHeaders);
  std::lock_guard<std::mutex> lock(FLock);
  FRoutes[APath] = std::move(answer);
}

SiteAnswer SitePeer::Route(const std::string& ATarget) const {
  SiteAnswer answer;
  {
    std::lock_guard<std::mutex> lock(FLock);
    const auto it = FRoutes.find(ATarget.substr(0, ATarget.find('?')));
    if (it != FRoutes.end()) {
      answer = it->second;
    } else {
      answer.Status = 404;
      answer.ContentType.clear();
      answer.Body = "not found\n";
    }
  }
  // Set outside the lock and applied to every answer, 404 included.
  answer.DelayMs = FDelayMs;
  return answer;
}
