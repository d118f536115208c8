// Where a redirect leads: its Location resolved against the URL that
// answered it.
#pragma once

#include <string>
#include <string_view>

// ALocation resolved against ABase as RFC 3986 section 5.2 resolves a
// reference: a scheme keeps it as it is, "//host" takes the base's scheme,
// "/path" its authority, "?query" its path, anything else is merged with
// the base's directory, and dot segments are removed. A backslash counts
// as a slash, as browsers read it in http(s) URLs. The fragment of the
// base is not carried over.
std::string ResolveRedirect(std::string_view ABase, std::string_view ALocation);
