// Runs the link pattern over a body and joins the matches.
#include "app/ExtractLinks.h"

#include "regex/RegExpr.h"

std::string ExtractLinks(std::string_view body) {
  std::string result;
  TRegExpr regex;
  regex.SetExpression(LinkPattern);
  // Each search resumes where the previous match ended, so links never
  // overlap and come out in the order of their first byte.
  for (bool found = regex.Exec(body); found; found = regex.ExecNext()) {
    result += regex.MatchedText(0);
    result += "\r\n";
  }
  return result;
}
