// What robots.txt lets this crawler fetch on one origin (RFC 9309): the
// Allow and Disallow rules of the groups for our product token (else of
// the `*` groups), the Crawl-delay, and the rules for a robots.txt that
// could not be had. The text format is read by RobotsParser.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The name robots.txt groups address us by, matched without regard to
// case. It is the name the client's default User-Agent carries.
inline constexpr std::string_view RobotsProductToken = "LinkGrab";

class TRobotsRules {
 public:
  struct TRule {
    std::string Pattern;  // normalized (RobotsPattern.h)
    bool Allow;
  };

  // No robots.txt (a 4xx answer): everything may be fetched.
  static TRobotsRules AllowAll() { return TRobotsRules(); }
  // The server failed or did not answer: nothing may be fetched.
  static TRobotsRules DisallowAll();
  // The rules of the robots.txt fetch's outcome: AStatus is the final
  // status after redirects, 0 when no answer came; ABody is read only for
  // a 2xx.
  static TRobotsRules ForResponse(int AStatus, std::string_view ABody,
                                  std::string_view AProductToken = RobotsProductToken);

  void AddRule(std::string_view APattern, bool AAllow);
  void SetCrawlDelayMs(uint32_t AMs) { FCrawlDelayMs = AMs; }

  // APath: the URL's path with its query, as serialised ("/a/b?c=d").
  bool Allowed(std::string_view APath) const;
  // The least time between two requests to the origin; 0 when not set.
  uint32_t CrawlDelayMs() const { return FCrawlDelayMs; }
  const std::vector<TRule>& Rules() const { return FRules; }

 private:
  std::vector<TRule> FRules;
  bool FDisallowAll = false;
  uint32_t FCrawlDelayMs = 0;
};
