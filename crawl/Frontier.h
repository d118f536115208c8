// The frontier of a crawl: the URLs known so far (each is fetched at most
// once) and those still waiting, queued per host so that a scheduler with
// per-host limits can ask for the next URL of a host it may use now.
//
// A crawl talks to its frontier only through this interface, so that a
// store shared by several machines can take the place of the in-memory one
// (MemoryFrontier) for crawls that outgrow one machine:
//   Add     a URL (the identity: without fragment, serialised) found at a
//           depth, queued for its host key (e.g. the origin); false when
//           it was known already, and then nothing changes
//   Known   whether a URL has been added before
//   Next    the oldest waiting URL of a host, now taken by the caller
//   Done    the caller has finished with a URL that Next gave it
//   WaitingHosts, Waiting, Taken   what is left, for the scheduler and for
//           the end of the crawl (nothing waiting and nothing taken)
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct TFrontierItem {
  std::string Url;
  std::string Host;
  uint32_t Depth = 0;
};

class TFrontier {
 public:
  virtual ~TFrontier() = default;

  virtual bool Add(std::string_view AHost, std::string_view AUrl, uint32_t ADepth) = 0;
  virtual bool Known(std::string_view AUrl) const = 0;
  virtual std::optional<TFrontierItem> Next(std::string_view AHost) = 0;
  virtual void Done(const TFrontierItem& AItem) = 0;

  virtual std::vector<std::string> WaitingHosts() const = 0;
  virtual size_t Waiting() const = 0;
  virtual size_t Taken() const = 0;
};
