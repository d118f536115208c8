// The registrable domain of a host ("docs.example.co.uk" ->
// "example.co.uk"), from the public suffix list through libpsl: the
// system's list (Debian's publicsuffix package) where it is installed,
// else the copy built into libpsl.
#pragma once

#include <string>
#include <string_view>

// AHost in ASCII (IDNA) lower case, as a URL's host serialises. An IP
// address, a public suffix itself or a name the list does not cover
// ("localhost") is its own registrable domain.
std::string RegistrableDomain(std::string_view AHost);
