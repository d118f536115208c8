// Link URLs as the checker sees them. The checks are the ones a request
// would otherwise fail on later, in a less telling way: the client would
// send a space in the request line as it stands, or speak HTTP to whatever
// port an unknown scheme names.

#include "check/LinkUrl.h"

#include <algorithm>

#include "base/CaseText.h"

namespace {

bool IsSchemeByte(char c, bool AFirst) {
  const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  if (AFirst) return letter;
  return letter || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// The scheme before the first ':', empty when there is none.
std::string_view SchemeOf(std::string_view AUrl) {
  const size_t colon = AUrl.find(':');
  if (colon == std::string_view::npos || colon == 0) return {};
  for (size_t i = 0; i < colon; ++i) {
    if (!IsSchemeByte(AUrl[i], i == 0)) return {};
  }
  return AUrl.substr(0, colon);
}

// "user:pass@host:port" of "scheme://user:pass@host:port/path".
std::string_view AuthorityOf(std::string_view AUrl) {
  const size_t start = AUrl.find("://") + 3;
  const size_t end = AUrl.find_first_of("/?#", start);
  return AUrl.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

struct THostPort {
  std::string_view Host;
  std::string_view Port;  // empty: the scheme's default
  bool Valid = true;
};

THostPort SplitHostPort(std::string_view AAuthority) {
  const size_t at = AAuthority.rfind('@');
  if (at != std::string_view::npos) AAuthority.remove_prefix(at + 1);
  THostPort result;
  size_t portColon;
  if (AAuthority.starts_with('[')) {
    const size_t close = AAuthority.find(']');
    if (close == std::string_view::npos) return {{}, {}, false};
    result.Host = AAuthority.substr(0, close + 1);
    if (close + 1 < AAuthority.size() && AAuthority[close + 1] != ':') return {{}, {}, false};
    portColon = close + 1 < AAuthority.size() ? close + 1 : std::string_view::npos;
  } else {
    portColon = AAuthority.find(':');
    result.Host = AAuthority.substr(0, portColon);
  }
  if (portColon != std::string_view::npos) result.Port = AAuthority.substr(portColon + 1);
  return result;
}

bool ValidPort(std::string_view APort) {
  if (APort.empty()) return true;
  if (APort.size() > 5 || APort.find_first_not_of("0123456789") != std::string_view::npos) {
    return false;
  }
  const int port = std::stoi(std::string(APort));
  return port > 0 && port <= 65535;
}

std::string Lower(std::string_view AText) {
  std::string result(AText);
  std::transform(result.begin(), result.end(), result.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
  return result;
}

}  // namespace

TLinkClass ClassifyLink(std::string_view AUrl) {
  const std::string_view scheme = SchemeOf(AUrl);
  if (scheme.empty()) return {lkInvalid, "no scheme"};
  if (!SameText(scheme, "http") && !SameText(scheme, "https")) return {lkOther, ""};
  for (char c : AUrl) {
    if (uint8_t(c) <= 0x20 || c == 0x7F) return {lkInvalid, "a space or control byte"};
  }
  if (AUrl.substr(scheme.size(), 3) != "://") return {lkInvalid, "no host"};
  const THostPort hostPort = SplitHostPort(AuthorityOf(AUrl));
  if (!hostPort.Valid || hostPort.Host.empty() || hostPort.Host == "[]") {
    return {lkInvalid, "no host"};
  }
  if (!ValidPort(hostPort.Port)) return {lkInvalid, "a bad port"};
  return {lkHttp, ""};
}

std::string_view WithoutFragment(std::string_view AUrl) {
  return AUrl.substr(0, AUrl.find('#'));
}

std::string HostKeyOf(std::string_view AUrl) {
  const std::string scheme = Lower(SchemeOf(AUrl));
  const THostPort hostPort = SplitHostPort(AuthorityOf(AUrl));
  const std::string port = !hostPort.Port.empty()
                               ? std::to_string(std::stoi(std::string(hostPort.Port)))
                               : (scheme == "https" ? "443" : "80");
  return scheme + "://" + Lower(hostPort.Host) + ":" + port;
}
