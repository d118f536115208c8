// Reading a robots.txt (RFC 9309, 2.2): its lines, groups of user-agent
// lines with their rules, and the choice of the groups that address us.
#pragma once

#include <string_view>

#include "crawl/RobotsRules.h"

// The rules of ABody for the crawler named AProductToken: the rules of
// every group with a user-agent line naming it (compared without regard
// to case), else of every `*` group, else none. At most RobotsMaxSize
// bytes are read; a line longer than RobotsMaxLineLength is skipped.
TRobotsRules ParseRobotsTxt(std::string_view ABody,
                            std::string_view AProductToken = RobotsProductToken);
