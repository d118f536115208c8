// The URL Standard's IPv4 and IPv6 address parsers and serialisers.
//
// IPv4 takes what browsers take: one to four parts, each decimal, octal
// (leading "0") or hex ("0x"), the last part filling the remaining bytes.
// IPv6 takes the RFC 4291 text forms, with a dotted IPv4 tail, and is
// written in the RFC 5952 form: lower case, no leading zeros, the longest
// run of two or more zero pieces (the first of equal runs) as "::".
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

using TIpv6Pieces = std::array<uint16_t, 8>;

// True when the last dot-separated part (ignoring one trailing empty part)
// is a decimal number or "0x" followed by hex digits: such a host must be
// an IPv4 address or nothing.
bool EndsInANumber(std::string_view AAsciiDomain);

std::optional<uint32_t> ParseIpv4(std::string_view AText);
void AppendIpv4(std::string& AOut, uint32_t AAddress);

// AText without the brackets.
std::optional<TIpv6Pieces> ParseIpv6(std::string_view AText);
// Without the brackets.
void AppendIpv6(std::string& AOut, const TIpv6Pieces& AAddress);
