// The frontier of a crawl that fits in one process's memory. Each URL's
// bytes are held once (in the set of known URLs); a waiting URL costs a
// pointer and its depth in its host's queue.
#pragma once

#include <deque>
#include <unordered_map>
#include <unordered_set>

#include "crawl/Frontier.h"

class TMemoryFrontier : public TFrontier {
 public:
  bool Add(std::string_view AHost, std::string_view AUrl, uint32_t ADepth) override;
  bool Known(std::string_view AUrl) const override;
  std::optional<TFrontierItem> Next(std::string_view AHost) override;
  void Done(const TFrontierItem& AItem) override;

  std::vector<std::string> WaitingHosts() const override;
  size_t Waiting() const override { return FWaiting; }
  size_t Taken() const override { return FTaken; }

 private:
  struct TTextHash {
    using is_transparent = void;
    size_t operator()(std::string_view AText) const { return std::hash<std::string_view>()(AText); }
  };
  struct TQueued {
    const std::string* Url;  // a node of FKnown: its address never changes
    uint32_t Depth;
  };

  std::unordered_set<std::string, TTextHash, std::equal_to<>> FKnown;
  std::unordered_map<std::string, std::deque<TQueued>, TTextHash, std::equal_to<>> FQueues;
  size_t FWaiting = 0;
  size_t FTaken = 0;
};
