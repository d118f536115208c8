// A loopback HTTP/1.1 site whose pages are data: a function answers each
// request by its target, so that a site of any shape (cycles, endless URL
// spaces, slow pages, large bodies) is a few lines of a test.
//
//   SiteServer site([](const std::string& ATarget) {
//     return SiteAnswer{200, "text/html", "<a href=/next>"};
//   });
//   ... site.Url("/") ...
//   EXPECT_EQ(site.Targets(), ...);
//   EXPECT_EQ(site.Requests("HEAD /next"), 1);
//   EXPECT_LE(site.PeakConnections(), 4);
//
// Many clients are answered at once: each connection gets a thread of its
// own (at most MaxConnections open at once; more wait in the backlog) and
// is kept alive until the client closes it or stays idle too long. HEAD
// gets the head that GET would get. Every wait is bounded and ends when the
// server is destroyed.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/LoopbackListener.h"

struct SiteAnswer {
  int Status = 200;
  std::string ContentType = "text/html";  // no Content-Type when empty
  std::string Body;
  std::string Location;   // sent when not empty
  int DelayMs = 0;        // before the answer
  int64_t LargeBody = 0;  // when set: a body of this many bytes instead of Body
  std::string Headers;    // further header lines, each with its CRLF
};

class SiteServer {
 public:
  static constexpr int MaxConnections = 64;
  using TPages = std::function<SiteAnswer(const std::string& ATarget)>;

  explicit SiteServer(TPages APages);
  ~SiteServer();
  SiteServer(const SiteServer&) = delete;
  SiteServer& operator=(const SiteServer&) = delete;

  int Port() const { return FListener.Port(); }
  std::string Url(const std::string& APath) const;
  // The targets of the requests so far, in the order they arrived.
  std::vector<std::string> Targets() const;
  // Requests seen with this method and path, query left out ("HEAD /ok"),
  // and in all.
  int Requests(const std::string& AMethodAndPath) const;
  int TotalRequests() const;
  int Connections() const { return FAccepted; }
  int PeakConnections() const { return FPeak; }
  // Bytes of large bodies the client took before it closed.
  int64_t LargeBodyBytesSent() const { return FLargeSent; }

 private:
  void AcceptLoop();
  void NoteOpened();
  void Serve(int AFd);
  void Record(const std::string& AMethod, const std::string& ATarget);
  bool ReadHead(int AFd, std::string& ABuffer, std::string& AHead);
  bool SendAll(int AFd, std::string_view ABytes);
  void SendLargeBody(int AFd, int64_t ASize);

  TPages FPages;
  LoopbackListener FListener{128};
  std::atomic<bool> FStop{false};
  std::atomic<int64_t> FLargeSent{0};
  std::atomic<int> FAccepted{0};
  std::atomic<int> FOpen{0};
  std::atomic<int> FPeak{0};
  mutable std::mutex FLock;
  std::vector<std::string> FTargets;
  std::map<std::string, int> FCounts;
  std::vector<std::thread> FConnections;  // touched by the accept thread only
  std::thread FAcceptor;
};

// A SiteServer that answers from a table of paths:
//
//   SitePeer site;
//   site.Add("/ok", 200, "hello");
//   site.Add("/old", 301, "", "Location: /ok\r\n");
//
// A path not in the table answers 404. Every answer can be held back for
// DelayMs, so that requests overlap and limits on concurrency show.
class SitePeer {
 public:
  explicit SitePeer(int ADelayMs = 0);

  // Answers APath (without query) with AStatus, AHeaders (each line with
  // its CRLF) and ABody. Add before the clients start.
  void Add(const std::string& APath, int AStatus, std::string ABody, std::string AHeaders = "");

  int Port() const { return FServer.Port(); }
  std::string Url(const std::string& APath) const { return FServer.Url(APath); }
  int Requests(const std::string& AMethodAndPath) const { return FServer.Requests(AMethodAndPath); }
  int TotalRequests() const { return FServer.TotalRequests(); }
  int Connections() const { return FServer.Connections(); }
  int PeakConnections() const { return FServer.PeakConnections(); }

 private:
  SiteAnswer Route(const std::string& ATarget) const;

  int FDelayMs;
  mutable std::mutex FLock;
  std::map<std::string, SiteAnswer> FRoutes;
  SiteServer FServer;  // last: its threads stop before the table goes
};
