#include "check/LinkChecker.h"

#include "base/Format.h"
#include "check/LinkUrl.h"
#include "check/UrlCheck.h"

TLinkChecker::TLinkChecker(const TCheckSettings& ASettings, const THostLimits& ALimits,
                           TClientFactory AFactory, TReport AReport)
    : FSettings(ASettings),
      FReport(std::move(AReport)),
      FScheduler(std::make_unique<THostScheduler>(ALimits, std::move(AFactory))) {}

TLinkChecker::~TLinkChecker() {
  FScheduler.reset();
}

uint32_t TLinkChecker::AddPage(const std::string& APageUrl) {
  std::lock_guard<std::mutex> lock(FLock);
  FPages.push_back(APageUrl);
  ++FCounts.Pages;
  return uint32_t(FPages.size() - 1);
}

void TLinkChecker::AddLink(std::string_view AUrl, uint32_t APage) {
  Add(AUrl, APage, true);
}

void TLinkChecker::AddUnparsedLink(std::string_view AValue, uint32_t APage) {
  Add(AValue, APage, false);
}

void TLinkChecker::Add(std::string_view AUrl, uint32_t APage, bool AParsed) {
  const std::string_view url = AParsed ? WithoutFragment(AUrl) : AUrl;
  std::unique_lock<std::mutex> lock(FLock);
  ++FCounts.Links;
  // The key's bytes live in the map's node, which never moves: the check
  // refers to it until it reports.
  const auto [it, added] = FEntries.try_emplace(std::string(url), TEntry{});
  TEntry& entry = it->second;
  if (FSettings.CheckFragments && AParsed && url.size() + 1 < AUrl.size()) {
    AddFragment(AUrl, it, APage);
  }
  if (!added) {
    // A page of the run, fetched already or still to be: its fetch is the
    // check.
    if (entry.Linked) return;
    entry.Linked = true;
    entry.Page = APage;
    ++FCounts.Urls;
    if (entry.Done) Report(it->first, entry);
    ResolveFragments(entry);
    return;
  }
  entry.Linked = true;
  entry.Page = APage;
  ++FCounts.Urls;
  const TLinkClass kind = AParsed ? ClassifyLink(url) : TLinkClass{lkInvalid, "not a URL"};
  if (kind.Kind == lkHttp) {
    lock.unlock();
    Submit(std::make_shared<TUrlCheck>(it->first, FSettings), &it->first);
    return;
  }
  entry.Done = true;
  if (kind.Kind == lkOther) {
    entry.State = lsSkipped;
  } else {
    entry.State = lsInvalid;
    entry.Result.Error = "Invalid URL: " + kind.Reason + ".";
  }
  Report(it->first, entry);
}

void TLinkChecker::ExpectPage(std::string_view AUrl) {
  std::lock_guard<std::mutex> lock(FLock);
  const auto [it, added] = FEntries.try_emplace(std::string(WithoutFragment(AUrl)), TEntry{});
  if (added) it->second.Expected = true;
}

void TLinkChecker::PageFetched(std::string_view AUrl, int AStatus, const std::string& AError,
                               int64_t AMs) {
  std::lock_guard<std::mutex> lock(FLock);
  const auto it = FEntries.find(std::string(WithoutFragment(AUrl)));
  // A link's own check, under way or done, is not replaced.
  if (it == FEntries.end() || !it->second.Expected || it->second.Done) return;
  TEntry& entry = it->second;
  entry.Done = true;
  entry.Result = TCheckResult{AStatus, IsWorking(AStatus, AError, FSettings), AError, AMs};
  if (entry.Linked) Report(it->first, entry);
  if (entry.Result.Ok && !entry.WaitingFragments.empty() && !entry.AnchorsAsked) {
    AskAnchors(it->first, entry);
  }
  ResolveFragments(entry);
}

void TLinkChecker::PageAnchors(std::string_view AUrl, std::unordered_set<std::string> ANames) {
  std::lock_guard<std::mutex> lock(FLock);
  const auto it = FEntries.find(std::string(WithoutFragment(AUrl)));
  if (it == FEntries.end() || !it->second.Expected || it->second.AnchorsAsked) return;
  TEntry& entry = it->second;
  entry.AnchorsAsked = true;
  entry.Anchors = std::make_unique<TAnchorList>();
  entry.Anchors->Html = true;
  entry.Anchors->Names = std::move(ANames);
}

void TLinkChecker::PageSkipped(std::string_view AUrl) {
  std::lock_guard<std::mutex> lock(FLock);
  const auto it = FEntries.find(std::string(WithoutFragment(AUrl)));
  if (it == FEntries.end() || !it->second.Expected || it->second.Done) return;
  TEntry& entry = it->second;
  entry.Done = true;
  entry.State = lsRobots;
  if (entry.Linked) Report(it->first, entry);
  ResolveFragments(entry);
}

// The fragment link is counted at once; it is reported when its target
// has both its result and its anchors.
void TLinkChecker::AddFragment(std::string_view ALink, TEntries::iterator ABase, uint32_t APage) {
  const auto [it, added] = FFragments.try_emplace(std::string(ALink), TFragmentEntry{APage, {}});
  if (!added) return;
  TEntry& base = ABase->second;
  base.WaitingFragments.push_back(&it->first);
  // A page the caller fetches is asked for its anchors once it has
  // worked: one that robots.txt keeps a crawl from is never requested.
  const bool pageToCome = base.Expected && !base.Done;
  const bool failed = base.Done && !base.Result.Ok;
  if (!base.AnchorsAsked && !pageToCome && !failed && ClassifyLink(ABase->first).Kind == lkHttp)
    AskAnchors(ABase->first, base);
  ResolveFragments(base);
}

void TLinkChecker::AskAnchors(const std::string& AKey, TEntry& AEntry) {
  AEntry.AnchorsAsked = true;
  const std::string* key = &AKey;
  FScheduler->Submit(HostKeyOf(AKey), [this, key](THostSlot& ASlot) {
    TAnchorList anchors;
    try {
      anchors = FetchAnchors(ASlot.Client(), *key, FSettings);
    } catch (const std::exception&) {
      // The client could not be made: no anchors, as for any failure.
    }
    std::lock_guard<std::mutex> lock(FLock);
    TEntry& entry = FEntries.find(*key)->second;
    entry.Anchors = std::make_unique<TAnchorList>(std::move(anchors));
    ResolveFragments(entry);
  });
}

// A fragment link of a target that works is broken when the target is an
// HTML page without that anchor; of a target that does not work, the
// target's own report says it all.
void TLinkChecker::ResolveFragments(TEntry& AEntry) {
  if (AEntry.WaitingFragments.empty() || !AEntry.Done || !AEntry.Linked) return;
  if (AEntry.AnchorsAsked && !AEntry.Anchors) return;
  for (const std::string* link : AEntry.WaitingFragments) {
    TFragmentEntry& fragment = FFragments.find(*link)->second;
    if (!AEntry.Result.Ok) continue;
    const std::string name = link->substr(link->find('#') + 1);
    fragment.Result = AEntry.Result;
    if (AEntry.Anchors && AEntry.Anchors->Missing(name)) {
      fragment.Result.Ok = false;
      fragment.Result.Error = Format("No anchor \"%s\" on the page.", name);
    }
    FCounts.Checked += 1;
    FCounts.Broken += !fragment.Result.Ok;
    if (FReport) FReport(TCheckedLink{*link, FPages[fragment.Page], lsChecked, fragment.Result});
  }
  AEntry.WaitingFragments.clear();
  AEntry.WaitingFragments.shrink_to_fit();
}

// One step of the check per task: the next step goes to the host of its
// URL (a redirect may lead elsewhere) at its time (a retry waits), queued
// when this step has given its client back.
void TLinkChecker::Submit(std::shared_ptr<TUrlCheck> ACheck, const std::string* AKey) {
  const std::string host = HostKeyOf(ACheck->NextUrl());
  FScheduler->Submit(host, StepTask(std::move(ACheck), AKey));
}

TSchedulerTask TLinkChecker::StepTask(std::shared_ptr<TUrlCheck> ACheck, const std::string* AKey) {
  return [this, ACheck, AKey](THostSlot& ASlot) {
    try {
      ACheck->Step(ASlot.Client());
    } catch (const std::exception& e) {
      ACheck->Fail(e.what());
    }
    if (!ACheck->Done()) {
      ASlot.Then(HostKeyOf(ACheck->NextUrl()), StepTask(ACheck, AKey), ACheck->NotBefore());
      return;
    }
    std::lock_guard<std::mutex> lock(FLock);
    TEntry& entry = FEntries.find(*AKey)->second;
    entry.Result = ACheck->Result();
    entry.Done = true;
    Report(*AKey, entry);
    ResolveFragments(entry);
  };
}

// Once per entry: when it is both linked and done.
void TLinkChecker::Report(const std::string& AKey, TEntry& AEntry) {
  if (IsSkip(AEntry.State)) {
    ++FCounts.Skipped;
  } else {
    FCounts.Checked += AEntry.State == lsChecked;
    FCounts.Broken += !AEntry.Result.Ok;
  }
  if (FReport) FReport(TCheckedLink{AKey, FPages[AEntry.Page], AEntry.State, AEntry.Result});
}

void TLinkChecker::Finish() {
  FScheduler->Wait();
}

void TLinkChecker::Abandon() {
  FScheduler->Shutdown();
}

TCheckCounts TLinkChecker::Counts() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FCounts;
}
