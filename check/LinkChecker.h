// TLinkChecker: the links of pages checked, each distinct URL once.
//
// Pages are added one after another; their links are handed in as they
// are found. A link's URL without its fragment is its identity: the first
// time it is seen it is classified (skipped when its scheme is not http or
// https, invalid when it cannot be fetched) and an http(s) URL is checked
// on the scheduler; every later sighting only counts. What is kept per
// distinct URL is the URL itself, the first page it was found on and the
// result: memory grows with the distinct URLs, not with the links. The
// pages themselves are fetched by the caller; their answers stand for the
// links to them.
//
// Results are reported through the handler on the worker that finished
// them (skipped and invalid ones on the caller's thread), one call at a
// time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "check/AnchorFetch.h"
#include "check/CheckResult.h"
#include "check/HostScheduler.h"

class TUrlCheck;

// lsSkipped: a link of a scheme that is not checked; lsRobots: a page that
// robots.txt keeps a crawl from, skipped as well.
enum TLinkState { lsChecked, lsSkipped, lsInvalid, lsRobots };
inline bool IsSkip(TLinkState AState) {
  return AState == lsSkipped || AState == lsRobots;
}

// One distinct URL's report.
struct TCheckedLink {
  const std::string& Url;   // without fragment
  const std::string& Page;  // the first page it was found on
  TLinkState State;
  const TCheckResult& Result;  // lsInvalid: the reason is Result.Error
};

struct TCheckCounts {
  int64_t Links = 0;  // every link handed in
  int64_t Urls = 0;   // distinct URLs among them
  int64_t Checked = 0;
  int64_t Broken = 0;  // checked and not ok, and invalid
  int64_t Skipped = 0;
  int64_t Pages = 0;
};

class TLinkChecker {
 public:
  using TReport = std::function<void(const TCheckedLink&)>;

  TLinkChecker(const TCheckSettings& ASettings, const THostLimits& ALimits, TClientFactory AFactory,
               TReport AReport);
  ~TLinkChecker();

  // Starts a page; returns the number its links are added with.
  uint32_t AddPage(const std::string& APageUrl);
  void AddLink(std::string_view AUrl, uint32_t APage);
  // A link whose value does not parse as a URL at all: invalid.
  void AddUnparsedLink(std::string_view AValue, uint32_t APage);
  // A page the caller fetches itself (with GET): a link to it is not
  // requested again, but takes the page's answer from PageFetched. Call
  // for every page before the first link, so that a link found before its
  // page is fetched waits for it instead of sending a request of its own.
  // A URL that a link has brought in already stays a link's check.
  void ExpectPage(std::string_view AUrl);
  // The answer to the fetch of an expected page: its status (0 when there
  // was none) and the reason when there was no answer.
  void PageFetched(std::string_view AUrl, int AStatus, const std::string& AError, int64_t AMs);
  // The anchors of an expected HTML page, read by the caller's fetch:
  // fragment links to it need no request of their own. Before
  // PageFetched.
  void PageAnchors(std::string_view AUrl, std::unordered_set<std::string> ANames);
  // An expected page that is not fetched (robots.txt keeps the crawl from
  // it): the links to it are skipped.
  void PageSkipped(std::string_view AUrl);
  // Waits until every check has ended.
  void Finish();
  // Ends the run early (Ctrl-C): the checks still queued are dropped, those
  // running end and report. Only Counts may be called after.
  void Abandon();
  TCheckCounts Counts() const;

  // The scheduler the checks run on, for other requests that are to share
  // its per-host limits (the pages of a crawl).
  THostScheduler& Scheduler() { return *FScheduler; }

 private:
  // Reported once, as soon as it is both linked and done.
  struct TEntry {
    uint32_t Page = 0;  // the first page that links it
    TLinkState State = lsChecked;
    bool Linked = false;    // false: a page of the run that no link names yet
    bool Expected = false;  // a page of the run: PageFetched gives its result
    bool Done = false;
    TCheckResult Result;
    // --check-fragments: the target's anchors, once fetched, and the
    // fragment links that wait for them and for Result.
    bool AnchorsAsked = false;
    std::unique_ptr<TAnchorList> Anchors;
    std::vector<const std::string*> WaitingFragments;
  };
  using TEntries = std::unordered_map<std::string, TEntry>;
  // A link with a fragment, "URL#name", under --check-fragments.
  struct TFragmentEntry {
    uint32_t Page;
    TCheckResult Result;
  };

  void Submit(std::shared_ptr<TUrlCheck> ACheck, const std::string* AKey);
  TSchedulerTask StepTask(std::shared_ptr<TUrlCheck> ACheck, const std::string* AKey);
  void Report(const std::string& AKey, TEntry& AEntry);
  void Add(std::string_view AUrl, uint32_t APage, bool AParsed);
  void AddFragment(std::string_view ALink, TEntries::iterator ABase, uint32_t APage);
  void AskAnchors(const std::string& AKey, TEntry& AEntry);
  void ResolveFragments(TEntry& AEntry);

  TCheckSettings FSettings;
  mutable std::mutex FLock;  // the entries, the counts and the report
  TEntries FEntries;
  std::unordered_map<std::string, TFragmentEntry> FFragments;
  std::vector<std::string> FPages;
  TCheckCounts FCounts;
  TReport FReport;
  // Last: destroyed first, so that no worker still runs when the entries go.
  std::unique_ptr<THostScheduler> FScheduler;
};
