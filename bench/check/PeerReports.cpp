/*
 * Reads the checkers' outputs with plain string searches, collecting broken URLs into sets so
 * repeats count once, and reads GNU time's peak memory file.
 */
#include "bench/check/PeerReports.h"

#include <cstdlib>
#include <fstream>

std::set<std::string> LinkgrabBrokenUrls(const std::string& AOut) {
  std::set<std::string> broken;
  size_t pos = 0;
  while (pos < AOut.size()) {
    const size_t end = AOut.find('\n', pos);
    const std::string line = AOut.substr(pos, end - pos);
    const size_t on = line.rfind(" (on ");
    if (on != std::string::npos && on != 0) {
      const size_t start = line.rfind(' ', on - 1);
      if (start != std::string::npos) broken.insert(line.substr(start + 1, on - start - 1));
    }
    if (end == std::string::npos) break;
    pos = end + 1;
  }
  return broken;
}

std::set<std::string> LinkinatorBrokenUrls(const std::string& AOut) {
  std::set<std::string> broken;
  size_t pos = 0;
  while ((pos = AOut.find("\"state\": \"BROKEN\"", pos)) != std::string::npos) {
    const size_t object = AOut.rfind('{', pos);
    const size_t key = AOut.find("\"url\": \"", object);
    // 8 is the length of "url": " with linkinator's space after the colon; the first "url" after
    // the object's opening brace is taken.
    const size_t start = key + 8;
    const std::string url = AOut.substr(start, AOut.find('"', start) - start);
    broken.insert(url.substr(0, url.find('#')));
    ++pos;
  }
  return broken;
}

long PeakKiB(const std::string& AFile) {
  std::ifstream in(AFile);
  long kib = 0;
  for (std::string line; std::getline(in, line);) {
    // A missing or empty file gives 0.
    if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) {
      kib = std::stol(line);
    }
  }
  return kib;
}

std::string PeerPath(const char* AVariable, const std::string& ADefault) {
  const char* path = std::getenv(AVariable);
  return path != nullptr ? path : ADefault;
}
