// Runs the link pattern, or another pattern, over a body and joins the
// matches.
#include "app/ExtractLinks.h"

#include "regex/RegExpr.h"

void ForEachMatch(const std::string& body, std::string_view pattern,
                  const std::function<void(std::string_view)>& onMatch) {
  TRegExpr regex;
  regex.SetExpression(pattern);
  const std::string_view input(body);
  // The body outlives the regex object, so it is searched in place.
  // Each search resumes where the previous match ended, so matches never
  // overlap and come out in the order of their first byte. An empty match
  // lists nothing (the link pattern never has one).
  for (bool found = regex.ExecInPlace(body); found; found = regex.ExecNext()) {
    const int64_t length = regex.MatchLen(0);
    if (length <= 0) continue;
    onMatch(input.substr(size_t(regex.MatchPos(0) - 1), size_t(length)));
  }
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
