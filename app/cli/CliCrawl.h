// linkgrab-cli -r: a crawl from the URLs of the command line, with the
// links of every page crawled on stdout and a summary on stderr.
#pragma once

#include "app/cli/CliOptions.h"
#include "app/cli/CliRun.h"

// The exit status when Ctrl-C ended the crawl (128 + SIGINT, as a shell
// reports a process that the signal ended).
constexpr int CrawlInterruptedExit = 130;

int RunCrawl(const TCliOptions& AOptions, const TCliStreams& AStreams);
