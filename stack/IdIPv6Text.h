// IPv6 address texts: reading the forms of RFC 4291 and writing the one
// form of RFC 5952.
//
// The stack's IPv4 texts have their own, older rules (IdStack.h,
// ParseIPText); an address text is IPv6 exactly when it reads here.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// The sixteen bytes of an IPv6 address, in network order.
using TIdIn6Addr = std::array<uint8_t, 16>;

// Eight groups of one to four hex digits separated by ":", one "::" standing
// for one or more zero groups, and the last two groups optionally written as
// a dotted IPv4 address ("::ffff:192.0.2.1"). No brackets and no zone
// ("%eth0"). VAddress, when given, is written only on success.
bool ParseIPv6Text(std::string_view AText, TIdIn6Addr* VAddress = nullptr);

// The canonical text (RFC 5952): lower-case hex without leading zeros, the
// longest run of two or more zero groups (the first of equal runs) as "::",
// and an IPv4-mapped address with its IPv4 part dotted.
std::string IPv6ToText(const TIdIn6Addr& AAddress);

// The text inside brackets ("[::1]" gives "::1"), as URLs and HOST:PORT
// settings write an IPv6 address; any other text unchanged.
std::string_view WithoutBrackets(std::string_view AHost);
