// linkgrab-cli --check: the links of each page checked.
#pragma once

#include "app/cli/CliRun.h"
#include "check/LinkChecker.h"

// Fetches the pages of AOptions one after another (following redirects)
// and checks their links on worker threads while the next page loads. The
// report goes to AStreams.Out as results come in, the summary to
// AStreams.Err at the end. Returns the status of the first page that could
// not be fetched, else ceBrokenLinks when a link is broken, else
// ceSuccess.
int RunCheck(const TCliOptions& AOptions, const TCliStreams& AStreams);

// The checker's settings, limits and clients from the command line (also
// for a crawl, whose default --host-max is its own and whose --delay
// holds back every request to a host).
TCheckSettings CliCheckSettings(const TCliOptions& AOptions);
THostLimits CliCheckHostLimits(const TCliOptions& AOptions);
TClientFactory CliCheckClientFactory(const TCliOptions& AOptions);
