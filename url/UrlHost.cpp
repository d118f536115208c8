/*
 * Runs the host parser and always writes the serialised host into AOut, which is cleared first
 * because each branch only appends. An input starting with "[" must be a bracketed IPv6 address.
 * An opaque host is checked for forbidden bytes and then C0-control encoded. Any other input goes
 * through percent-decoding and domain to ASCII, and an IPv4 reading follows when the result ends
 * in a number.
 */
#include "url/UrlHost.h"

#include "url/DomainToAscii.h"
#include "url/IpAddress.h"
#include "url/PercentEncode.h"

namespace {

bool ParseOpaqueHost(std::string_view AInput, std::string& AOut) {
  for (const char c : AInput) {
    if (IsForbiddenHostByte(static_cast<unsigned char>(c))) return false;
  }
  AppendPercentEncoded(AOut, AInput, TEncodeSet::C0Control);
  return true;
}

bool ParseBracketedIpv6(std::string_view AInput, std::string& AOut) {
  // ParseHost only calls this when the first byte is "[", so a lone "[" or a missing "]" fails
  // here.
  if (AInput.size() < 2 || AInput.back() != ']') return false;
  const std::optional<TIpv6Pieces> address = ParseIpv6(AInput.substr(1, AInput.size() - 2));
  if (!address) return false;
  AOut.push_back('[');
  AppendIpv6(AOut, *address);
  AOut.push_back(']');
  return true;
}

}  // namespace

bool ParseHost(std::string_view AInput, bool AIsOpaque, std::string& AOut) {
  AOut.clear();
  if (!AInput.empty() && AInput.front() == '[') return ParseBracketedIpv6(AInput, AOut);
  if (AIsOpaque) return ParseOpaqueHost(AInput, AOut);
  // Decoding is skipped when there is no "%", which keeps the common case free of a copy.
  const bool decoded = AInput.find('%') == std::string_view::npos
                           ? DomainToAscii(AInput, AOut)
                           : DomainToAscii(PercentDecode(AInput), AOut);
  if (!decoded) return false;
  if (!EndsInANumber(AOut)) return true;
  const std::optional<uint32_t> ipv4 = ParseIpv4(AOut);
  if (!ipv4) return false;
  AOut.clear();
  AppendIpv4(AOut, *ipv4);
  return true;
}
