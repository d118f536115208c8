/*
 * Turns each checked link into what --check prints, and formats the closing summary. With Json
 * every link gets one JSON object on its own line, except skipped links (robots.txt ones get their
 * own object). Otherwise a line appears only for a broken link, or for every link with Verbose.
 */
#include "app/cli/CliCheckReport.h"

#include "app/cli/CliJson.h"
#include "base/Format.h"

namespace {

std::string JsonLine(const TCheckedLink& ALink) {
  const TCheckResult& result = ALink.Result;
  return "{\"url\":" + JsonString(ALink.Url) + ",\"page\":" + JsonString(ALink.Page) +
         ",\"status\":" + std::to_string(result.Status) +
         ",\"ok\":" + (result.Ok ? "true" : "false") +
         ",\"error\":" + (result.Error.empty() ? "null" : JsonString(result.Error)) +
         ",\"ms\":" + std::to_string(result.Ms) + "}\n";
}

// A page robots.txt keeps the crawl from, as a crawl's --json reports it.
std::string RobotsJsonLine(const TCheckedLink& ALink) {
  return "{\"url\":" + JsonString(ALink.Url) + ",\"page\":" + JsonString(ALink.Page) +
         ",\"skipped\":\"robots.txt\"}\n";
}

}  // namespace

std::string CheckReportLine(const TCheckedLink& ALink, const TCheckReportStyle& AStyle) {
  if (AStyle.Json) {
    if (ALink.State == lsRobots) return RobotsJsonLine(ALink);
    // A link skipped for any reason other than robots.txt prints nothing in JSON.
    return ALink.State == lsSkipped ? std::string() : JsonLine(ALink);
  }
  const TCheckResult& result = ALink.Result;
  // A skipped link never counts as broken, whatever its result says.
  const bool broken = !IsSkip(ALink.State) && !result.Ok;
  if (!broken && !AStyle.Verbose) return {};
  std::string what;
  if (IsSkip(ALink.State)) {
    what = "skipped";
  } else if (!result.Error.empty()) {
    what = result.Error;
  } else {
    what = std::to_string(result.Status);
  }
  return what + " " + ALink.Url + " (on " + ALink.Page + ")\n";
}

std::string CheckSummaryLine(const TCheckCounts& ACounts, int64_t AElapsedMs) {
  // The milliseconds are shown as seconds with two decimals, truncated: 1234 ms gives 1234/1000 =
  // 1 and 1234%1000/10 = 23, so "1.23 s"; 1005 ms gives "1.00 s".
  return Format(
      "linkgrab-cli: checked %d links (%d URLs) on %d pages: %d broken, %d skipped, "
      "in %d.%.2d s\n",
      ACounts.Links, ACounts.Urls, ACounts.Pages, ACounts.Broken, ACounts.Skipped,
      AElapsedMs / 1000, AElapsedMs % 1000 / 10);
}
