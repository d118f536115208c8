// What the link checkers the benchmarks compare print, read back: the
// broken URLs of each report and the peak memory that GNU time wrote.
#pragma once

#include <set>
#include <string>

// linkgrab-cli --check's report: the URL before " (on " of each line.
std::set<std::string> LinkgrabBrokenUrls(const std::string& AOut);

// linkinator's JSON: the "url" of every link object whose state is BROKEN,
// without a fragment.
std::set<std::string> LinkinatorBrokenUrls(const std::string& AOut);

// GNU time's %M written to AFile: the last line that is a number (a line
// before it says so when the command's exit status was not 0, as a
// checker's is when it found broken links).
long PeakKiB(const std::string& AFile);

// The program named by the environment variable AVariable, else ADefault.
std::string PeerPath(const char* AVariable, const std::string& ADefault);
