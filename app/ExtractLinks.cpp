// Runs the link pattern, or another pattern, over a body and joins the
// matches.
#include "app/ExtractLinks.h"

#include <algorithm>
#include <cstring>

#include "regex/RegExpr.h"

namespace {

// Searches the input from offset on, as Exec and ExecNext would, and
// reports every non-empty match. Unless final, the input is cut short and
// a match stops the scan while a later byte might still change it
// (horizon as TRegExprPrefilter::StreamHorizon). Returns the offset the
// next search starts at: after the last match reported, or the first
// position not yet decided.
size_t ScanMatches(TRegExpr& regex, const std::string& input, size_t offset, bool final,
                   int64_t horizon, const TMatchStream::TOnMatch& onMatch) {
  const std::string_view text(input);
  const int64_t end = int64_t(input.size());
  regex.SetInputStringInPlace(input);
  while (regex.SearchFrom(int64_t(offset) + 1)) {
    const int64_t start = regex.MatchPos(0) - 1;
    const int64_t length = regex.MatchLen(0);
    if (!final && (start + horizon >= end || start + length >= end)) return offset;
    // An empty match lists nothing (the link pattern never has one); the
    // next search then starts one byte further on.
    if (length > 0) onMatch(text.substr(size_t(start), size_t(length)));
    offset = size_t(start + length + (length == 0 ? 1 : 0));
  }
  if (final) return input.size();
  return size_t(std::max<int64_t>(int64_t(offset), end - horizon));
}

// An unfinished match is searched again once this much more has arrived
// at most (or as much as it holds, if less).
constexpr size_t MaxRescanStep = 8 * 1024 * 1024;

}  // namespace

void ForEachMatch(const std::string& body, std::string_view pattern,
                  const std::function<void(std::string_view)>& onMatch) {
  TRegExpr regex;
  regex.SetExpression(pattern);
  // The body outlives the regex object, so it is searched in place.
  // Each search resumes where the previous match ended, so matches never
  // overlap and come out in the order of their first byte.
  ScanMatches(regex, body, 0, true, 0, onMatch);
}

std::string ExtractMatches(const std::string& body, std::string_view pattern,
                           std::string_view separator) {
  std::string result;
  ForEachMatch(body, pattern, [&](std::string_view AMatch) {
    result += AMatch;
    result += separator;
  });
  return result;
}

std::string ExtractLinks(const std::string& body) {
  return ExtractMatches(body, LinkPattern, "\r\n");
}

std::string ExtractLinks(std::string_view body) {
  return ExtractLinks(std::string(body));
}

TMatchStream::TMatchStream(std::string_view pattern, TOnMatch onMatch, size_t minScanBytes)
    : FRegex(std::make_unique<TRegExpr>()),
      FOnMatch(std::move(onMatch)),
      FMinScanBytes(std::max<size_t>(minScanBytes, 1)) {
  FRegex->SetExpression(pattern);
  FRegex->Compile();
  FHorizon = FRegex->Prefilter().StreamHorizon();
  FScanAt = FMinScanBytes;
}

TMatchStream::~TMatchStream() = default;

void TMatchStream::Write(std::string_view piece) {
  if (FEnded) return;
  // The body ends at its first NUL: the rest is never searched.
  const void* nul = std::memchr(piece.data(), 0, piece.size());
  if (nul) {
    piece = piece.substr(0, size_t(static_cast<const char*>(nul) - piece.data()));
    FEnded = true;
  }
  FWindow.append(piece);
  if (FEnded) {
    Scan(true);
    return;
  }
  if (Streams() && FWindow.size() >= FScanAt) Scan(false);
}

void TMatchStream::Finish() {
  if (!FEnded) Scan(true);
  FEnded = true;
}

void TMatchStream::Scan(bool final) {
  const size_t next = ScanMatches(*FRegex, FWindow, 0, final, FHorizon, FOnMatch);
  // Nothing before the next search's start is needed again: the program
  // never looks behind a match's start.
  FWindow.erase(0, std::min(next, FWindow.size()));
  if (final) {
    FWindow = std::string();
    return;
  }
  // A match that is still open is searched again only once the window
  // has grown by as much as it holds (up to a step), so that a long match
  // costs linear time.
  FScanAt = FWindow.size() + std::max(FMinScanBytes, std::min(FWindow.size(), MaxRescanStep));
}
