// Public suffixes (com, co.uk, github.io: the domains under which anyone may
// register a name) and registrable domains ("docs.example.co.uk" ->
// "example.co.uk"), from the public suffix list through libpsl. A cookie for
// a public suffix would reach every site below it; a crawl's domain scope is
// a registrable domain.
//
// The list is the newest of the system's list file (Debian's publicsuffix
// package) and the one built into libpsl, loaded once for the process at the
// first question and read-only afterwards, so threads share it.
#pragma once

#include <string>
#include <string_view>

// Whether ADomain (without a leading dot; any case) is a public suffix.
// Names of a single label count as suffixes too (the list's implicit "*"
// rule).
bool IsPublicSuffix(std::string_view ADomain);

// AHost in ASCII (IDNA) lower case, as a URL's host serialises. An IP
// address, a public suffix itself or a name the list does not cover
// ("localhost") is its own registrable domain.
std::string RegistrableDomain(std::string_view AHost);
