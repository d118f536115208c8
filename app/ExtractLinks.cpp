// Runs the link pattern over a body and joins the matches.
#include "app/ExtractLinks.h"

#include "regex/RegExpr.h"

std::string ExtractLinks(const std::string& body) {
  std::string result;
  TRegExpr regex;
  regex.SetExpression(LinkPattern);
  // The body outlives the regex object, so it is searched in place.
  // Each search resumes where the previous match ended, so links never
  // overlap and come out in the order of their first byte.
  for (bool found = regex.ExecInPlace(body); found; found = regex.ExecNext()) {
    result += regex.MatchedText(0);
    result += "\r\n";
  }
  return result;
}

std::string ExtractLinks(std::string_view body) {
  return ExtractLinks(std::string(body));
}
