// The URL Standard's domain parser (domain to ASCII with beStrict false).
//
// An ASCII domain is only lower-cased: Unicode ToASCII could not change it
// otherwise, and its verdict on such a domain is ignored for compatibility
// with the web. Anything else goes through libidn2's UTS #46
// non-transitional processing. Either way the result must be non-empty and
// free of forbidden domain code points.
#pragma once

#include <string>
#include <string_view>

// ADomain is the percent-decoded host, UTF-8 bytes. Writes the ASCII
// domain to AOut (replacing its content); false on failure.
bool DomainToAscii(std::string_view ADomain, std::string& AOut);

// U+0000-U+001F, space, # % / : < > ? @ [ \ ] ^ | and U+007F.
bool IsForbiddenDomainByte(unsigned char AByte);
// The forbidden host code points: those above less the other C0 controls,
// "%" and U+007F.
bool IsForbiddenHostByte(unsigned char AByte);
