// Comparison of a robots.txt rule's path pattern with a URL's path.
//
// Both sides are first brought to one percent-encoding (RFC 9309, 2.2.2):
// octets outside printable ASCII are encoded, an encoded unreserved
// character is decoded, hex digits are upper case. A literal `*` or `$` of
// the URL is kept encoded (%2A, %24), which is how a pattern writes them;
// in a pattern a bare `*` matches any run of octets and a final `$` ends
// the match at the end of the path.
#pragma once

#include <string>
#include <string_view>

// The path (and query) of a URL in the form rules are compared with.
std::string NormalizeRobotsPath(std::string_view APath);

// A rule's value in the form that RobotsPatternMatches expects.
std::string NormalizeRobotsPattern(std::string_view APattern);

// True when the normalized pattern matches the start of the normalized
// path (all of it with a final `$`). Time is at most the product of the
// two lengths: a `*` never backtracks over an earlier `*`.
bool RobotsPatternMatches(std::string_view APattern, std::string_view APath);
