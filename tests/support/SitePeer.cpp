/*
 * Serves HTTP/1.1 answers from a path table to many clients at once. AcceptLoop accepts
 * connections and starts a thread per connection running Serve, which splits the incoming bytes
 * into request heads and passes each head to Answer. Answer counts the request and looks up its
 * route under FLock, then waits DelayMs and replies. The connection counters are atomics that the
 * test thread reads. The destructor joins the accept thread first, so FThreads stops growing, and
 * then joins the connection threads.
 */
#include "tests/support/SitePeer.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace {

constexpr int kSliceMs = 20;
// A request head larger than this ends the connection.
constexpr size_t kMaxHead = 64 * 1024;

bool WaitReadable(int AFd, const std::atomic<bool>& AStop) {
  while (!AStop) {
    pollfd entry{AFd, POLLIN, 0};
    const int ready = poll(&entry, 1, kSliceMs);
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
  return false;
}

bool SendAll(int AFd, const std::string& ABytes) {
  size_t sent = 0;
  while (sent < ABytes.size()) {
    const ssize_t n = send(AFd, ABytes.data() + sent, ABytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += size_t(n);
  }
  return true;
}

// Codes not listed here get the generic reason "Status".
std::string StatusText(int AStatus) {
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
    default:
      return "Status";
  }
}

}  // namespace

SitePeer::SitePeer(int ADelayMs) : FDelayMs(ADelayMs), FListener(128) {
  FAcceptThread = std::thread([this] { AcceptLoop(); });
}

SitePeer::~SitePeer() {
  FStop = true;
  FAcceptThread.join();
  for (std::thread& thread : FThreads)
    thread.join();
}

void SitePeer::Add(const std::string& APath, int AStatus, std::string ABody, std::string AHeaders) {
  std::lock_guard<std::mutex> lock(FLock);
  FRoutes[APath] = TRoute{AStatus, std::move(ABody), std::move(AHeaders)};
}

std::string SitePeer::Url(const std::string& APath) const {
  return "http://127.0.0.1:" + std::to_string(Port()) + APath;
}

int SitePeer::Requests(const std::string& AMethodAndPath) const {
  std::lock_guard<std::mutex> lock(FLock);
  const auto it = FCounts.find(AMethodAndPath);
  return it == FCounts.end() ? 0 : it->second;
}

int SitePeer::TotalRequests() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FTotal;
}

void SitePeer::AcceptLoop() {
  while (!FStop) {
    // At MaxConnections it stops accepting and sleeps a slice; further clients wait in the listen
    // backlog.
    if (FOpen >= MaxConnections || !WaitReadable(FListener.Fd(), FStop)) {
      if (!FStop) std::this_thread::sleep_for(std::chrono::milliseconds(kSliceMs));
      continue;
    }
    const int fd = accept4(FListener.Fd(), nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    ++FAccepted;
    const int open = ++FOpen;
    int peak = FPeak;
    // Raises the peak without a lock. On failure compare_exchange_weak reloads peak: with open 5
    // and peak 3 it stores 5, and if another thread stored 6 in the meantime the loop ends.
    while (open > peak && !FPeak.compare_exchange_weak(peak, open)) {
    }
    FThreads.emplace_back([this, fd] { Serve(fd); });
  }
}

void SitePeer::Serve(int AFd) {
  std::string buffer;
  char chunk[4096];
  while (WaitReadable(AFd, FStop)) {
    const ssize_t n = recv(AFd, chunk, sizeof chunk, 0);
    if (n <= 0) break;
    buffer.append(chunk, size_t(n));
    size_t end;
    bool ok = true;
    // Answers every complete head in the buffer. Request bodies are not read, so bytes after a
    // blank line start the next head: "GET /a ...\r\n\r\nGET /b" answers /a and keeps "GET /b".
    while (ok && (end = buffer.find("\r\n\r\n")) != std::string::npos) {
      ok = Answer(AFd, buffer.substr(0, end));
      buffer.erase(0, end + 4);
    }
    if (!ok || buffer.size() > kMaxHead) break;
  }
  close(AFd);
  --FOpen;
}

bool SitePeer::Answer(int AFd, const std::string& AHead) {
  const size_t methodEnd = AHead.find(' ');
  // With no space, methodEnd + 1 wraps to 0; the check below rejects the head either way.
  const size_t targetEnd = AHead.find(' ', methodEnd + 1);
  if (methodEnd == std::string::npos || targetEnd == std::string::npos) return false;
  const std::string method = AHead.substr(0, methodEnd);
  const std::string target = AHead.substr(methodEnd + 1, targetEnd - methodEnd - 1);
  // "GET /ok?x=1 HTTP/1.1" gives the method GET, the target /ok?x=1 and the counter key "GET /ok".
  const std::string path = target.substr(0, target.find('?'));
  TRoute route{404, "not found\n", ""};
  {
    std::lock_guard<std::mutex> lock(FLock);
    ++FCounts[method + " " + path];
    ++FTotal;
    const auto it = FRoutes.find(path);
    if (it != FRoutes.end()) route = it->second;
  }
  // Sleeps after the lock is released, so other connections are counted and answered in the
  // meantime.
  if (FDelayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(FDelayMs));
  std::string reply = "HTTP/1.1 " + std::to_string(route.Status) + " " + StatusText(route.Status) +
                      "\r\nContent-Length: " + std::to_string(route.Body.size()) + "\r\n" +
                      route.Headers + "\r\n";
  // For HEAD, Content-Length still gives the body's size, the value a GET would report.
  if (method != "HEAD") reply += route.Body;
  return SendAll(AFd, reply);
}
