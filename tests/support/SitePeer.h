// SitePeer: a loopback HTTP/1.1 site that answers many clients at once,
// from a table of paths, and counts what it was asked.
//
//   SitePeer site;
//   site.Add("/ok", 200, "hello");
//   site.Add("/old", 301, "", "Location: /ok\r\n");
//   ... site.Url("/ok") ...
//   EXPECT_EQ(site.Requests("HEAD /ok"), 1);
//   EXPECT_LE(site.PeakConnections(), 4);
//
// Each connection gets a thread of its own (at most MaxConnections open at
// once; more wait in the backlog) and keeps alive until the client closes
// it. A path not in the table answers 404. HEAD gets the head that GET
// would get. Every answer can be held back for DelayMs, so that requests
// overlap and limits on concurrency show. The destructor stops and joins
// every thread promptly.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/LoopbackListener.h"

class SitePeer {
 public:
  static constexpr int MaxConnections = 64;

  explicit SitePeer(int ADelayMs = 0);
  ~SitePeer();
  SitePeer(const SitePeer&) = delete;
  SitePeer& operator=(const SitePeer&) = delete;

  // Answers APath (without query) with AStatus, AHeaders (each line with
  // its CRLF) and ABody. Add before the clients start.
  void Add(const std::string& APath, int AStatus, std::string ABody, std::string AHeaders = "");

  int Port() const { return FListener.Port(); }
  std::string Url(const std::string& APath) const;

  // Requests seen with this request line start ("HEAD /ok"), and in all.
  int Requests(const std::string& AMethodAndPath) const;
  int TotalRequests() const;
  int Connections() const { return FAccepted; }
  int PeakConnections() const { return FPeak; }

 private:
  struct TRoute {
    int Status;
    std::string Body;
    std::string Headers;
  };
  void AcceptLoop();
  void Serve(int AFd);
  bool Answer(int AFd, const std::string& AHead);

  int FDelayMs;
  LoopbackListener FListener;
  std::map<std::string, TRoute> FRoutes;
  mutable std::mutex FLock;
  std::map<std::string, int> FCounts;
  int FTotal = 0;
  std::atomic<int> FAccepted{0};
  std::atomic<int> FOpen{0};
  std::atomic<int> FPeak{0};
  std::atomic<bool> FStop{false};
  std::vector<std::thread> FThreads;  // the connections'; touched by the accept thread only
  std::thread FAcceptThread;
};
