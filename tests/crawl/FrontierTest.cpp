// The in-memory frontier through its interface, and the crawl's bounds.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "crawl/CrawlBounds.h"
#include "crawl/MemoryFrontier.h"

namespace {

// Add takes the host queue a URL goes into, the URL and its depth; Next hands out URLs one host at
// a time, oldest first.
TEST(FrontierTest, EachUrlOnceQueuedPerHostInOrder) {
  std::unique_ptr<TFrontier> frontier = std::make_unique<TMemoryFrontier>();
  EXPECT_TRUE(frontier->Add("http://a", "http://a/1", 0));
  EXPECT_TRUE(frontier->Add("http://b", "http://b/1", 1));
  EXPECT_TRUE(frontier->Add("http://a", "http://a/2", 1));
  EXPECT_FALSE(frontier->Add("http://a", "http://a/1", 3));
  EXPECT_TRUE(frontier->Known("http://a/2"));
  EXPECT_FALSE(frontier->Known("http://a/3"));
  EXPECT_EQ(frontier->Waiting(), 3u);

  std::vector<std::string> hosts = frontier->WaitingHosts();
  // Sorted first, because only which hosts are waiting is checked here, not their order.
  std::sort(hosts.begin(), hosts.end());
  EXPECT_EQ(hosts, (std::vector<std::string>{"http://a", "http://b"}));

  std::optional<TFrontierItem> first = frontier->Next("http://a");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->Url, "http://a/1");
  EXPECT_EQ(first->Host, "http://a");
  EXPECT_EQ(first->Depth, 0u);
  std::optional<TFrontierItem> second = frontier->Next("http://a");
  ASSERT_TRUE(second);
  EXPECT_EQ(second->Url, "http://a/2");
  EXPECT_EQ(second->Depth, 1u);
  // Once a host's queue is empty, Next gives nothing and the host leaves WaitingHosts.
  EXPECT_FALSE(frontier->Next("http://a"));
  EXPECT_EQ(frontier->WaitingHosts(), std::vector<std::string>{"http://b"});
  EXPECT_EQ(frontier->Waiting(), 1u);
  // Taken counts items handed out by Next and not yet passed to Done.
  EXPECT_EQ(frontier->Taken(), 2u);

  // A URL taken and done stays known: a later link to it adds nothing.
  frontier->Done(*first);
  // Done brings Taken down from 2 to 1, but the URL is still remembered.
  EXPECT_EQ(frontier->Taken(), 1u);
  EXPECT_FALSE(frontier->Add("http://a", "http://a/1", 1));
  EXPECT_FALSE(frontier->Next("http://a"));
}

// With a depth bound of 1 and at most 3 pages, only admitted URLs count as pages. The depth-2
// refusal and the last refusal leave the count at 3 (depths 0, 1 and 1).
TEST(FrontierTest, BoundsAdmitAndRecordTheirCuts) {
  TCrawlBounds bounds(1, 3);
  EXPECT_EQ(bounds.Admit(0), TCrawlCut::None);
  EXPECT_EQ(bounds.Admit(1), TCrawlCut::None);
  EXPECT_FALSE(bounds.CutByDepth());
  // The Cut flags record that a bound has refused at least once, so later admits do not clear
  // them.
  EXPECT_EQ(bounds.Admit(2), TCrawlCut::Depth);
  EXPECT_TRUE(bounds.CutByDepth());
  EXPECT_FALSE(bounds.CutByMaxPages());
  EXPECT_EQ(bounds.Admit(1), TCrawlCut::None);
  EXPECT_EQ(bounds.Admit(1), TCrawlCut::MaxPages);
  EXPECT_TRUE(bounds.CutByMaxPages());
  EXPECT_EQ(bounds.Pages(), 3u);

  // Depth 0: the start pages only.
  TCrawlBounds startOnly(0, CrawlDefaultMaxPages);
  EXPECT_EQ(startOnly.Admit(0), TCrawlCut::None);
  // With a depth bound of 0, only depth-0 pages pass.
  EXPECT_EQ(startOnly.Admit(1), TCrawlCut::Depth);
}

}  // namespace
