// THostScheduler: requests run on a bounded pool of worker threads, with
// limits per host, and HTTP clients kept alive and reused per host.
//
//   THostScheduler scheduler(limits, [](const std::string& AHostKey) {
//     return MakeClient();
//   });
//   scheduler.Submit(HostKeyOf(url), [url](THostSlot& ASlot) {
//     ASlot.Client().PerformRequest(...);
//   });
//   scheduler.Wait();
//
// A task is one request (or a few on one connection) to the host of its
// key ("scheme://host:port", see HostKeyOf). At most ParallelMax tasks run
// at once in all, at most HostMax at once for one host, and the starts of
// two tasks of one host are at least MinIntervalMs apart (more for a host
// whose interval was raised). A crawl and its link check share one
// scheduler, so that together they keep to one host's limits. A task gets a
// slot holding a client of its host: an idle one kept from an earlier
// task of that host (its keep-alive connection is reused), else a new one
// from the factory, made when the task first asks for it. Since a host
// only gets a new client while it has no idle one, it never has more than
// HostMax clients, nor connections.
//
// A task may submit further tasks, and name the one that goes on from it
// (the next hop of a redirect, a retry after a delay); Wait returns when
// no task is queued, waiting or running. Nothing blocks a worker while a
// task waits for its time: a delayed task sits in a queue ordered by time.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

class TIdHTTP;

struct THostLimits {
  int ParallelMax = 16;     // tasks at once in all: the worker threads
  int HostMax = 4;          // tasks, clients and connections of one host
  int MinIntervalMs = 0;    // between the starts of two tasks of one host
  int IdleClientsMax = 16;  // kept clients of hosts that have nothing queued
};

// Makes a client for a host. The pointer may own more than the client (a
// transport that must outlive it) through shared_ptr's aliasing.
using TClientFactory = std::function<std::shared_ptr<TIdHTTP>(const std::string& AHostKey)>;

using TSchedulerTask = std::function<void(class THostSlot&)>;

// What a running task holds: its host and that host's client.
class THostSlot {
 public:
  using TClock = std::chrono::steady_clock;

  THostSlot(const std::string& AHostKey, const TClientFactory& AFactory,
            std::shared_ptr<TIdHTTP> AClient)
      : FHostKey(AHostKey), FFactory(AFactory), FClient(std::move(AClient)) {}

  const std::string& HostKey() const { return FHostKey; }
  // The slot's client; made by the factory on first use (which may raise).
  TIdHTTP& Client();
  // The client is in an unknown state: it is dropped, not kept.
  void Discard() { FClient.reset(); }

  // Queues the task that goes on from this one (the next request of the
  // same check) once this one has ended and given its client back, so
  // that a next request to the same host finds the client idle and reuses
  // its connection.
  void Then(std::string AHostKey, TSchedulerTask ATask, TClock::time_point ANotBefore = {});

 private:
  friend class THostScheduler;
  const std::string& FHostKey;
  const TClientFactory& FFactory;
  std::shared_ptr<TIdHTTP> FClient;
  std::string FNextHostKey;
  TSchedulerTask FNext;
  TClock::time_point FNextNotBefore{};
};

class THostScheduler {
 public:
  using TClock = std::chrono::steady_clock;

  // Starts the workers. Raises std::system_error when not one thread can
  // be started.
  THostScheduler(const THostLimits& ALimits, TClientFactory AFactory);
  // Drops what is still queued, lets running tasks end, joins the workers
  // and closes the kept clients.
  ~THostScheduler();
  THostScheduler(const THostScheduler&) = delete;
  THostScheduler& operator=(const THostScheduler&) = delete;

  // Queues ATask for the host AHostKey, to start no earlier than ANotBefore.
  // Safe from any thread, tasks included. A task that raises loses its
  // client; the exception goes no further.
  void Submit(const std::string& AHostKey, TSchedulerTask ATask,
              TClock::time_point ANotBefore = {});
  // Queues ATask ahead of the host's tasks of Submit (behind those of
  // earlier SubmitFirst calls): work that brings in more work (a crawl's
  // page, whose links are checked) goes first.
  void SubmitFirst(const std::string& AHostKey, TSchedulerTask ATask);
  // Raises the host's interval between two starts to at least AMs (a
  // robots.txt's Crawl-delay); never lowers it.
  void RaiseInterval(const std::string& AHostKey, int AMs);
  // Blocks until every task submitted, and every task they submitted, has
  // ended (or Shutdown has begun).
  void Wait();
  // Drops what is still queued, lets running tasks end and joins the
  // workers; no task runs after. Submit then queues nothing.
  void Shutdown();

 private:
  struct THost {
    std::string Key;
    std::deque<TSchedulerTask> Ahead;  // ready to start, before Queue, in order
    std::deque<TSchedulerTask> Queue;  // ready to start, in order
    int Active = 0;
    int Delayed = 0;  // tasks of this host in FDelayed
    int IntervalMs = 0;
    TClock::time_point NextStart{};
    std::vector<std::shared_ptr<TIdHTTP>> Idle;
    bool Listed = false;  // in FRunnable
    bool Waking = false;  // waits in FDelayed for NextStart
    bool HasQueued() const { return !Ahead.empty() || !Queue.empty(); }
  };
  struct TDelayed {
    THost* Host;
    TSchedulerTask Task;  // empty: the host waits for its interval only
  };
  struct TPicked {
    THost* Host = nullptr;
    TSchedulerTask Task;
    std::shared_ptr<TIdHTTP> Client;
  };

  void Work();
  // The next task that may start now; waits for one while tasks remain.
  // Returns an empty pick when the scheduler stops.
  TPicked Next(std::unique_lock<std::mutex>& ALock);
  bool TryPick(TPicked& APicked, TClock::time_point ANow);
  void MoveDueDelayed(TClock::time_point ANow);
  void Delay(TClock::time_point AWhen, TDelayed AEntry);
  void List(THost& AHost);
  void Finish(THost& AHost, std::shared_ptr<TIdHTTP> AClient,
              std::vector<std::shared_ptr<TIdHTTP>>& ADropped);
  THost& HostOf(const std::string& AKey);
  // Submit's work, under the lock.
  void Queue(const std::string& AHostKey, TSchedulerTask ATask, TClock::time_point ANotBefore,
             bool AFirst = false);

  THostLimits FLimits;
  TClientFactory FFactory;
  std::mutex FLock;
  std::condition_variable FWork;     // for the workers
  std::condition_variable FAllDone;  // for Wait
  std::unordered_map<std::string, std::unique_ptr<THost>> FHosts;
  std::deque<THost*> FRunnable;
  std::multimap<TClock::time_point, TDelayed> FDelayed;
  int64_t FPending = 0;  // queued, delayed or running
  int FIdleCount = 0;
  bool FStopping = false;
  std::vector<std::thread> FWorkers;
};
