// Public suffixes: the domains under which anyone may register a name
// (com, co.uk, github.io), from the public suffix list through libpsl. A
// cookie for one of them would reach every site below it.
//
// The list is the newest of the system's list file (Debian's publicsuffix
// package) and the one built into libpsl, loaded once for the process.
#pragma once

#include <string_view>

// Whether ADomain (without a leading dot; any case) is a public suffix.
// Names of a single label count as suffixes too (the list's implicit "*"
// rule).
bool IsPublicSuffix(std::string_view ADomain);
