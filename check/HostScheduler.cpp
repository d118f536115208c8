// The scheduler's state lives under one lock: per host a queue of tasks
// ready to start, the count running, the time of its next allowed start
// and its idle clients; across hosts the hosts that may start a task (in
// turn, so that one busy host does not starve the others) and the tasks
// waiting for a time. Clients are made and closed outside the lock: a
// TLS close or a connect must not hold up the other workers. A new task
// wakes one idle worker, not all of them: with many workers and short
// requests, waking every worker for each task costs more than the
// requests.

#include "check/HostScheduler.h"

#include <algorithm>
#include <system_error>

#include "http/IdHTTP.h"

TIdHTTP& THostSlot::Client() {
  if (!FClient) FClient = FFactory(FHostKey);
  return *FClient;
}

void THostSlot::Then(std::string AHostKey, TSchedulerTask ATask, TClock::time_point ANotBefore) {
  FNextHostKey = std::move(AHostKey);
  FNext = std::move(ATask);
  FNextNotBefore = ANotBefore;
}

THostScheduler::THostScheduler(const THostLimits& ALimits, TClientFactory AFactory)
    : FLimits(ALimits), FFactory(std::move(AFactory)) {
  FLimits.ParallelMax = std::max(1, FLimits.ParallelMax);
  FLimits.HostMax = std::max(1, FLimits.HostMax);
  for (int i = 0; i < FLimits.ParallelMax; ++i) {
    try {
      FWorkers.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
      if (FWorkers.empty()) throw;
      break;  // the workers that did start share the tasks
    }
  }
}

THostScheduler::~THostScheduler() {
  Shutdown();
}

void THostScheduler::Shutdown() {
  {
    std::lock_guard<std::mutex> lock(FLock);
    FStopping = true;
  }
  FWork.notify_all();
  FAllDone.notify_all();
  for (std::thread& worker : FWorkers)
    worker.join();
  FWorkers.clear();
}

THostScheduler::THost& THostScheduler::HostOf(const std::string& AKey) {
  std::unique_ptr<THost>& host = FHosts[AKey];
  if (!host) {
    host = std::make_unique<THost>();
    host->Key = AKey;
    host->IntervalMs = FLimits.MinIntervalMs;
  }
  return *host;
}

void THostScheduler::Submit(const std::string& AHostKey, TSchedulerTask ATask,
                            TClock::time_point ANotBefore) {
  {
    std::lock_guard<std::mutex> lock(FLock);
    Queue(AHostKey, std::move(ATask), ANotBefore);
  }
  FWork.notify_one();
}

void THostScheduler::SubmitFirst(const std::string& AHostKey, TSchedulerTask ATask) {
  {
    std::lock_guard<std::mutex> lock(FLock);
    Queue(AHostKey, std::move(ATask), {}, true);
  }
  FWork.notify_one();
}

void THostScheduler::RaiseInterval(const std::string& AHostKey, int AMs) {
  std::lock_guard<std::mutex> lock(FLock);
  THost& host = HostOf(AHostKey);
  host.IntervalMs = std::max(host.IntervalMs, AMs);
}

void THostScheduler::Queue(const std::string& AHostKey, TSchedulerTask ATask,
                           TClock::time_point ANotBefore, bool AFirst) {
  // After Shutdown no worker is left to run it, and Wait must not wait
  // for it.
  if (FStopping) return;
  THost& host = HostOf(AHostKey);
  ++FPending;
  if (ANotBefore > TClock::now()) {
    ++host.Delayed;
    Delay(ANotBefore, TDelayed{&host, std::move(ATask)});
  } else {
    (AFirst ? host.Ahead : host.Queue).push_back(std::move(ATask));
    List(host);
  }
}

void THostScheduler::Wait() {
  std::unique_lock<std::mutex> lock(FLock);
  FAllDone.wait(lock, [this] { return FPending == 0 || FStopping; });
}

// A sleeping worker wakes for the earliest entry only: a new earliest one
// wakes a worker to wait for it instead.
void THostScheduler::Delay(TClock::time_point AWhen, TDelayed AEntry) {
  const bool earliest = FDelayed.empty() || AWhen < FDelayed.begin()->first;
  FDelayed.emplace(AWhen, std::move(AEntry));
  if (earliest) FWork.notify_one();
}

void THostScheduler::List(THost& AHost) {
  if (AHost.Listed || AHost.Waking || !AHost.HasQueued() || AHost.Active >= FLimits.HostMax) {
    return;
  }
  AHost.Listed = true;
  FRunnable.push_back(&AHost);
}

void THostScheduler::MoveDueDelayed(TClock::time_point ANow) {
  while (!FDelayed.empty() && FDelayed.begin()->first <= ANow) {
    TDelayed due = std::move(FDelayed.begin()->second);
    FDelayed.erase(FDelayed.begin());
    if (due.Task) {
      --due.Host->Delayed;
      due.Host->Queue.push_back(std::move(due.Task));
    } else {
      due.Host->Waking = false;
    }
    List(*due.Host);
  }
}

bool THostScheduler::TryPick(TPicked& APicked, TClock::time_point ANow) {
  while (!FRunnable.empty()) {
    THost& host = *FRunnable.front();
    FRunnable.pop_front();
    host.Listed = false;
    if (!host.HasQueued() || host.Active >= FLimits.HostMax) continue;
    if (ANow < host.NextStart) {
      // Listed again when its interval has passed.
      host.Waking = true;
      Delay(host.NextStart, TDelayed{&host, {}});
      continue;
    }
    APicked.Host = &host;
    std::deque<TSchedulerTask>& queue = host.Ahead.empty() ? host.Queue : host.Ahead;
    APicked.Task = std::move(queue.front());
    queue.pop_front();
    ++host.Active;
    host.NextStart = ANow + std::chrono::milliseconds(host.IntervalMs);
    if (!host.Idle.empty()) {
      APicked.Client = std::move(host.Idle.back());
      host.Idle.pop_back();
      --FIdleCount;
    }
    // Behind the other hosts that wait, for fairness.
    List(host);
    return true;
  }
  return false;
}

THostScheduler::TPicked THostScheduler::Next(std::unique_lock<std::mutex>& ALock) {
  while (!FStopping) {
    const TClock::time_point now = TClock::now();
    MoveDueDelayed(now);
    TPicked picked;
    if (TryPick(picked, now)) return picked;
    if (FDelayed.empty()) {
      FWork.wait(ALock);
    } else {
      // A copy: the wait reads its time again after waking, when another
      // worker may have taken the entry out of the queue.
      const TClock::time_point due = FDelayed.begin()->first;
      FWork.wait_until(ALock, due);
    }
  }
  return {};
}

void THostScheduler::Finish(THost& AHost, std::shared_ptr<TIdHTTP> AClient,
                            std::vector<std::shared_ptr<TIdHTTP>>& ADropped) {
  --AHost.Active;
  if (AClient) {
    // A host with work queued uses its client again soon; others keep
    // theirs only while few clients are idle, so that a run over many
    // hosts does not hold a connection to each of them.
    if (!AHost.HasQueued() && AHost.Delayed == 0 && FIdleCount >= FLimits.IdleClientsMax) {
      ADropped.push_back(std::move(AClient));
    } else {
      AHost.Idle.push_back(std::move(AClient));
      ++FIdleCount;
    }
  }
  List(AHost);
}

void THostScheduler::Work() {
  std::unique_lock<std::mutex> lock(FLock);
  while (true) {
    TPicked picked = Next(lock);
    if (picked.Host == nullptr) return;
    lock.unlock();
    THostSlot slot(picked.Host->Key, FFactory, std::move(picked.Client));
    try {
      picked.Task(slot);
    } catch (...) {
      // The connection may hold half an exchange: it is not used again.
      slot.Discard();
    }
    picked.Task = nullptr;
    std::vector<std::shared_ptr<TIdHTTP>> dropped;
    std::shared_ptr<TIdHTTP> client = std::move(slot.FClient);
    lock.lock();
    Finish(*picked.Host, std::move(client), dropped);
    if (slot.FNext) Queue(slot.FNextHostKey, std::move(slot.FNext), slot.FNextNotBefore);
    --FPending;
    if (FPending == 0) FAllDone.notify_all();
    // This worker takes the next task itself; another one is woken only
    // when there may be more than one to start.
    if (FRunnable.size() > 1 ||
        (FRunnable.size() == 1 &&
         FRunnable.front()->Ahead.size() + FRunnable.front()->Queue.size() > 1)) {
      FWork.notify_one();
    }
    if (!dropped.empty()) {
      lock.unlock();
      dropped.clear();
      lock.lock();
    }
  }
}
