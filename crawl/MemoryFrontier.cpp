// The in-memory frontier. Hosts whose queue runs empty are dropped, so
// that memory follows the URLs waiting, not every host ever seen.

#include "crawl/MemoryFrontier.h"

#include "base/Assert.h"

// The URL is stored once in FKnown; the queue keeps a pointer to that node, which stays valid
// across rehashes. A duplicate URL leaves queues and counts untouched.
bool TMemoryFrontier::Add(std::string_view AHost, std::string_view AUrl, uint32_t ADepth) {
  auto [known, added] = FKnown.emplace(AUrl);
  if (!added) return false;
  auto queue = FQueues.find(AHost);
  if (queue == FQueues.end())
    queue = FQueues.emplace(std::string(AHost), std::deque<TQueued>()).first;
  queue->second.push_back({&*known, ADepth});
  ++FWaiting;
  return true;
}

bool TMemoryFrontier::Known(std::string_view AUrl) const {
  return FKnown.contains(AUrl);
}

std::optional<TFrontierItem> TMemoryFrontier::Next(std::string_view AHost) {
  auto queue = FQueues.find(AHost);
  if (queue == FQueues.end()) return std::nullopt;
  // Empty queues are erased below, so a queue that is found always has a front. The item copies
  // the URL and host key before the pop and erase destroy them.
  TQueued next = queue->second.front();
  TFrontierItem item{*next.Url, queue->first, next.Depth};
  queue->second.pop_front();
  if (queue->second.empty()) FQueues.erase(queue);
  --FWaiting;
  ++FTaken;
  return item;
}

void TMemoryFrontier::Done(const TFrontierItem&) {
  // Only the count of taken URLs changes; the item itself is not looked at.
  CheckAssert(FTaken > 0, "Done without a URL taken", "MemoryFrontier", __LINE__);
  --FTaken;
}

std::vector<std::string> TMemoryFrontier::WaitingHosts() const {
  std::vector<std::string> hosts;
  hosts.reserve(FQueues.size());
  // The hosts come in the hash map's order, not the order they were added.
  for (const auto& [host, queue] : FQueues)
    hosts.push_back(host);
  return hosts;
}
