// The URL Standard's host parser: "[...]" as an IPv6 address; for other
// than special URLs an opaque host; else a domain through domain to ASCII,
// which must be an IPv4 address when it ends in a number.
#pragma once

#include <string>
#include <string_view>

// Writes the serialised host to AOut (replacing its content): a domain,
// dotted IPv4, "[v6]", an opaque host, or "". false on failure.
bool ParseHost(std::string_view AInput, bool AIsOpaque, std::string& AOut);
