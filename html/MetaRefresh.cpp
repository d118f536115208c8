// The steps follow the current standard, which also accepts a time that
// starts with '.' (".5; url=x").
#include "html/MetaRefresh.h"

namespace {

// Matches the lowercase letter or its ASCII uppercase, which lies 32 below it: for 'u', either 'u'
// or 'U'.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c, char ALower) { return c == ALower || c == ALower - 32; }

}  // namespace

std::optional<std::string_view> ParseMetaRefreshUrl(std::string_view AContent) {
  size_t pos = 0;
  const size_t end = AContent.size();
  auto skipSpace = [&] {
    while (pos < end && IsSpace(AContent[pos])) ++pos;
  };
  skipSpace();
  size_t timeStart = pos;
  while (pos < end && IsDigit(AContent[pos])) ++pos;
  // The time must start with a digit or a '.', so "abc" or an all-space content yields nullopt,
  // while ".5; url=x" goes on.
  if (pos == timeStart && (pos == end || AContent[pos] != '.')) return std::nullopt;
  while (pos < end && (IsDigit(AContent[pos]) || AContent[pos] == '.')) ++pos;
  if (pos < end) {
    char c = AContent[pos];
    // Only ';', ',' or a blank may follow the time: "5x" fails, while "5;x", "5,x" and "5 x" go
    // on.
    if (c != ';' && c != ',' && !IsSpace(c)) return std::nullopt;
    skipSpace();
    if (pos < end && (AContent[pos] == ';' || AContent[pos] == ',')) ++pos;
    skipSpace();
  }
  // Nothing after the time and separator means a refresh of the page itself: "5" and "5; " both
  // yield nullopt.
  if (pos == end) return std::nullopt;
  // Taken before the "url" test so that text that only starts like it ("up.html", "urlx") is
  // returned whole from this point.
  std::string_view url = AContent.substr(pos);
  // "url=" is optional; when it is there, a quote may follow it.
  if (IsLetter(AContent[pos], 'u')) {
    ++pos;
    if (pos < end && IsLetter(AContent[pos], 'r')) {
      ++pos;
      if (pos < end && IsLetter(AContent[pos], 'l')) {
        ++pos;
        skipSpace();
        if (pos < end && AContent[pos] == '=') {
          ++pos;
          skipSpace();
        } else {
          return url;
        }
      } else {
        return url;
      }
    } else {
      return url;
    }
  }
  // A quote is looked for whether or not "url=" came before it, so "5; 'a.html'" also unquotes.
  char quote = pos < end && (AContent[pos] == '\'' || AContent[pos] == '"') ? AContent[pos] : '\0';
  if (quote) ++pos;
  url = AContent.substr(pos);
  // The URL ends at the matching quote, or runs to the end without one: "0; url='a.html' x" gives
  // "a.html".
  if (quote) url = url.substr(0, url.find(quote));
  return url;
}
