// The link scan shared by the dialog, the command line and the benchmarks.
#pragma once

#include <functional>
#include <string>
#include <string_view>

// The pattern of a link: "http://" or "ttp://" and at least one byte of
// the URL set.
inline constexpr std::string_view LinkPattern =
    "h?ttp://[a-zA-Z0-9\\+\\.\\;\\/\\$\\?%!*:,~\\-_&@=]+";

// Every link of the body in order, each followed by CR LF. The body ends
// at its first NUL byte. Raises ERegExpr on an engine error.
std::string ExtractLinks(const std::string& body);
// The same for bytes that are not in a std::string (copied once).
std::string ExtractLinks(std::string_view body);

// Calls onMatch with every non-empty match of pattern in the body, in
// order; each view points into the body, which is searched in place and
// ends at its first NUL byte. Raises ERegExpr when the pattern does not
// compile or a search fails (matches found before stay reported).
void ForEachMatch(const std::string& body, std::string_view pattern,
                  const std::function<void(std::string_view)>& onMatch);

// Every non-empty match of pattern in the body, in order, each followed by
// separator; the body is searched in place and ends at its first NUL byte.
// Raises ERegExpr when the pattern does not compile or a search fails.
std::string ExtractMatches(const std::string& body, std::string_view pattern,
                           std::string_view separator);
