// What linkgrab-cli --check prints: a line per broken link (with -v per
// link checked or skipped), or a JSON object per checked link, and the
// summary.
#pragma once

#include <cstdint>
#include <string>

#include "check/LinkChecker.h"

struct TCheckReportStyle {
  bool Json = false;
  bool Verbose = false;
};

// "STATUS URL (on PAGE)" with its line break: the status, or the reason
// where there was no answer or the status is not the failure (a redirect
// loop); "skipped" for a link that is not checked. JSON Lines instead
// with Json. Empty when the style does not show this link.
std::string CheckReportLine(const TCheckedLink& ALink, const TCheckReportStyle& AStyle);

// "linkgrab-cli: checked 57 links (41 URLs) on 2 pages: 3 broken, 1
// skipped, in 0.84 s" with its line break.
std::string CheckSummaryLine(const TCheckCounts& ACounts, int64_t AElapsedMs);
