// Which rule decides for a path, and the rules for a robots.txt that could
// not be had (RFC 9309, 2.2.2 and 2.3.1).

#include "crawl/RobotsRules.h"

#include "crawl/RobotsParser.h"
#include "crawl/RobotsPattern.h"

TRobotsRules TRobotsRules::DisallowAll() {
  TRobotsRules rules;
  rules.FDisallowAll = true;
  return rules;
}

TRobotsRules TRobotsRules::ForResponse(int AStatus, std::string_view ABody,
                                       std::string_view AProductToken) {
  if (AStatus >= 200 && AStatus < 300) return ParseRobotsTxt(ABody, AProductToken);
  // "Unavailable": the site has no rules for crawlers. A redirect chain
  // that did not end is taken the same way.
  if (AStatus >= 300 && AStatus < 500) return AllowAll();
  // "Unreachable": a server error or no answer at all. The site may have
  // rules that we cannot see, so nothing is fetched.
  return DisallowAll();
}

void TRobotsRules::AddRule(std::string_view APattern, bool AAllow) {
  FRules.push_back({NormalizeRobotsPattern(APattern), AAllow});
}

bool TRobotsRules::Allowed(std::string_view APath) const {
  std::string path = NormalizeRobotsPath(APath);
  if (path == "/robots.txt") return true;
  if (FDisallowAll) return false;
  // The longest matching pattern decides; Allow wins a tie. An empty
  // pattern ("Disallow:") matches nothing.
  size_t bestLength = 0;
  bool allowed = true;
  for (const TRule& rule : FRules) {
    if (rule.Pattern.empty() || rule.Pattern.size() < bestLength) continue;
    // At an equal length only an Allow can change the outcome.
    if (rule.Pattern.size() == bestLength && (allowed || !rule.Allow)) continue;
    if (!RobotsPatternMatches(rule.Pattern, path)) continue;
    allowed = rule.Allow;
    bestLength = rule.Pattern.size();
  }
  return allowed;
}
