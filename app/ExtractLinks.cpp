// Runs the link pattern, or another pattern, over a body and joins the
// matches.
#include "app/ExtractLinks.h"

#include "regex/RegExpr.h"

std::string ExtractMatches(const std::string& body, std::string_view pattern,
                           std::string_view separator) {
  std::string result;
  TRegExpr regex;
  regex.SetExpression(pattern);
  // The body outlives the regex object, so it is searched in place.
  // Each search resumes where the previous match ended, so matches never
  // overlap and come out in the order of their first byte. An empty match
  // lists nothing (the link pattern never has one).
  for (bool found = regex.ExecInPlace(body); found; found = regex.ExecNext()) {
    if (regex.MatchLen(0) <= 0) continue;
    result += regex.MatchedText(0);
    result += separator;
  }
  return result;
}

std::string ExtractLinks(const std::string& body) {
  return ExtractMatches(body, LinkPattern, "\r\n");
}

std::string ExtractLinks(std::string_view body) {
  return ExtractLinks(std::string(body));
}
