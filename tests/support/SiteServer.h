// A loopback HTTP/1.1 site whose pages are data: a function answers each
// GET by its request target, so that a site of any shape (cycles, endless
// URL spaces, slow pages, large bodies) is a few lines of a test.
//
//   SiteServer site([](const std::string& ATarget) {
//     return SiteAnswer{200, "text/html", "<a href=/next>"};
//   });
//   ... "http://127.0.0.1:" + std::to_string(site.Port()) + "/" ...
//   EXPECT_EQ(site.Targets(), ...);
//
// Connections are kept alive; each is served by a thread of its own, and
// every wait is bounded and ends when the server is destroyed.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/LoopbackListener.h"

struct SiteAnswer {
  int Status = 200;
  std::string ContentType = "text/html";
  std::string Body;
  std::string Location;   // sent when not empty
  int DelayMs = 0;        // before the answer
  int64_t LargeBody = 0;  // when set: a body of this many bytes instead of Body
};

class SiteServer {
 public:
  using TPages = std::function<SiteAnswer(const std::string& ATarget)>;
  explicit SiteServer(TPages APages);
  ~SiteServer();
  SiteServer(const SiteServer&) = delete;
  SiteServer& operator=(const SiteServer&) = delete;

  int Port() const { return FListener.Port(); }
  std::string Url(const std::string& APath) const;
  // The targets of the requests so far, in the order they arrived.
  std::vector<std::string> Targets() const;
  // Bytes of large bodies the client took before it closed.
  int64_t LargeBodyBytesSent() const { return FLargeSent; }

 private:
  void AcceptLoop();
  void Serve(int AFd);
  bool ReadHead(int AFd, std::string& ABuffer, std::string& AHead);
  bool SendAll(int AFd, std::string_view ABytes);
  void SendLargeBody(int AFd, int64_t ASize);

  TPages FPages;
  LoopbackListener FListener{64};
  std::atomic<bool> FStop{false};
  std::atomic<int64_t> FLargeSent{0};
  mutable std::mutex FLock;
  std::vector<std::string> FTargets;
  std::vector<std::thread> FConnections;
  std::thread FAcceptor;
};
