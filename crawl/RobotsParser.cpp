// The robots.txt reader: one pass over the lines, remembering for each
// group whether it addresses us, the wildcard, or someone else. Records
// other than user-agent, allow, disallow and crawl-delay (Sitemap, Host,
// misspellings) are ignored and neither start nor end a group.

#include "crawl/RobotsParser.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/CaseText.h"
#include "crawl/CrawlLimits.h"

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view AText) {
  while (!AText.empty() && IsBlank(AText.front()))
    AText.remove_prefix(1);
  while (!AText.empty() && IsBlank(AText.back()))
    AText.remove_suffix(1);
  return AText;
}

bool IsTokenChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' || c == '_';
}

// The product token a user-agent line names: its leading letters, `-` and
// `_`, so that "FooBot/1.2" still names FooBot.
std::string_view ProductTokenOf(std::string_view AValue) {
  if (!AValue.empty() && AValue.front() == '*') return "*";
  size_t n = 0;
  while (n < AValue.size() && IsTokenChar(AValue[n]))
    ++n;
  return AValue.substr(0, n);
}

// Seconds, with an optional fraction; nothing when the value is no number.
bool ParseDelayMs(std::string_view AValue, uint32_t& AMs) {
  double seconds = 0;
  size_t i = 0;
  for (; i < AValue.size() && AValue[i] >= '0' && AValue[i] <= '9'; ++i) {
    seconds = seconds * 10 + (AValue[i] - '0');
    if (seconds * 1000 > RobotsMaxCrawlDelayMs) seconds = RobotsMaxCrawlDelayMs / 1000.0;
  }
  if (i == 0) return false;
  if (i < AValue.size() && AValue[i] == '.') {
    double scale = 0.1;
    for (++i; i < AValue.size() && AValue[i] >= '0' && AValue[i] <= '9'; ++i, scale /= 10) {
      seconds += (AValue[i] - '0') * scale;
    }
  }
  if (i != AValue.size()) return false;
  AMs = static_cast<uint32_t>(
      std::min<double>(std::llround(seconds * 1000), static_cast<double>(RobotsMaxCrawlDelayMs)));
  return true;
}

struct TGroupRules {
  std::vector<std::pair<std::string_view, bool>> Rules;
  uint32_t CrawlDelayMs = 0;
  bool Found = false;

  TRobotsRules Build() const {
    TRobotsRules rules;
    for (const auto& [pattern, allow] : Rules)
      rules.AddRule(pattern, allow);
    rules.SetCrawlDelayMs(CrawlDelayMs);
    return rules;
  }
};

class TRobotsReader {
 public:
  explicit TRobotsReader(std::string_view AProductToken) : FProductToken(AProductToken) {}

  void Line(std::string_view ALine) {
    ALine = ALine.substr(0, ALine.find('#'));
    size_t colon = ALine.find(':');
    if (colon == std::string_view::npos) return;
    std::string_view key = Trim(ALine.substr(0, colon));
    std::string_view value = Trim(ALine.substr(colon + 1));
    if (SameText(key, "user-agent")) {
      UserAgent(ProductTokenOf(value));
    } else if (SameText(key, "allow") || SameText(key, "disallow")) {
      Rule(value, SameText(key, "allow"));
    } else if (SameText(key, "crawl-delay")) {
      CrawlDelay(value);
    }
  }

  TRobotsRules Result() const {
    if (FOurs.Found) return FOurs.Build();
    if (FAnyone.Found) return FAnyone.Build();
    return TRobotsRules::AllowAll();
  }

 private:
  void UserAgent(std::string_view AToken) {
    // A user-agent line after a rule starts a new group; consecutive ones
    // share the rules that follow them.
    if (!FInAgentLines) FForUs = FForAnyone = false;
    FInAgentLines = true;
    FInGroup = true;
    if (AToken == "*") {
      FForAnyone = FAnyone.Found = true;
    } else if (!AToken.empty() && SameText(AToken, FProductToken)) {
      FForUs = FOurs.Found = true;
    }
  }

  void Rule(std::string_view APattern, bool AAllow) {
    FInAgentLines = false;
    if (!FInGroup) return;
    if (FForUs) FOurs.Rules.emplace_back(APattern, AAllow);
    if (FForAnyone) FAnyone.Rules.emplace_back(APattern, AAllow);
  }

  void CrawlDelay(std::string_view AValue) {
    uint32_t ms = 0;
    if (!FInGroup || !ParseDelayMs(AValue, ms)) return;
    // Several groups for us merge; the longest delay among them holds.
    if (FForUs) FOurs.CrawlDelayMs = std::max(FOurs.CrawlDelayMs, ms);
    if (FForAnyone) FAnyone.CrawlDelayMs = std::max(FAnyone.CrawlDelayMs, ms);
  }

  std::string_view FProductToken;
  TGroupRules FOurs, FAnyone;
  bool FInGroup = false;       // a user-agent line has been seen
  bool FInAgentLines = false;  // no rule since the last user-agent line
  bool FForUs = false, FForAnyone = false;
};

}  // namespace

TRobotsRules ParseRobotsTxt(std::string_view ABody, std::string_view AProductToken) {
  if (ABody.starts_with("\xEF\xBB\xBF")) ABody.remove_prefix(3);
  bool cut = ABody.size() > RobotsMaxSize;
  if (cut) ABody = ABody.substr(0, RobotsMaxSize);
  TRobotsReader reader(AProductToken);
  while (!ABody.empty()) {
    size_t end = ABody.find_first_of("\r\n");
    // The last line of a cut body may be a rule cut short: it is dropped.
    if (end == std::string_view::npos && cut) break;
    std::string_view line = ABody.substr(0, end);
    if (line.size() <= RobotsMaxLineLength) reader.Line(line);
    if (end == std::string_view::npos) break;
    ABody.remove_prefix(end + (ABody.substr(end, 2) == "\r\n" ? 2 : 1));
  }
  return reader.Result();
}
