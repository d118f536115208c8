/*
 * Turns proxy environment variables into TCliProxy values and decides for each URL whether one
 * applies. ReadProxyEnvironment runs once over the environment map. It fills NoProxy and the http
 * and https environment proxies of the options through Lookup and ParseProxyUrl.
 * EnvironmentProxyFor later picks one of those by the URL's scheme, and drops it when
 * BypassesProxy matches the host taken by HostOfUrl against the no_proxy list. A malformed proxy
 * value raises std::invalid_argument through Refuse, and the message names the variable that held
 * it.
 */
#include "app/cli/CliProxyEnvironment.h"

#include <charconv>
#include <stdexcept>

#include "base/CaseText.h"

namespace {

struct TSchemeKind {
  std::string_view Scheme;
  TCliProxyKind Kind;
};

constexpr TSchemeKind Schemes[] = {
    {"http", cpHttp},     {"socks4", cpSocks4},          {"socks4a", cpSocks4A},
    {"socks5", cpSocks5}, {"socks5h", cpSocks5Hostname},
};

// The port of a proxy named without one, whatever its kind, as curl has it.
constexpr int DefaultProxyPort = 1080;

[[noreturn]] void Refuse(const std::string& AVariable, const std::string& AText,
                         const std::string& AWhy) {
  throw std::invalid_argument("environment variable " + AVariable + ": " + AWhy + ", got '" +
                              AText + "'");
}

// The first set variable of ANames, lower case first as curl reads them;
// an empty value counts as unset.
std::optional<std::string> Lookup(const TCliEnvironment& AEnvironment,
                                  std::initializer_list<const char*> ANames,
                                  std::string* AFoundName = nullptr) {
  for (const char* name : ANames) {
    const auto found = AEnvironment.find(name);
    if (found == AEnvironment.end() || found->second.empty()) continue;
    // AFoundName reports which spelling supplied the value, so a later error message names the
    // variable that was actually read.
    if (AFoundName != nullptr) *AFoundName = name;
    return found->second;
  }
  return std::nullopt;
}

// An absent or empty variable gives no proxy. A present but malformed one raises instead of being
// ignored.
std::optional<TCliProxy> ProxyFromVariables(const TCliEnvironment& AEnvironment,
                                            std::initializer_list<const char*> ANames) {
  std::string name;
  const std::optional<std::string> value = Lookup(AEnvironment, ANames, &name);
  if (!value) return std::nullopt;
  return ParseProxyUrl(name, *value);
}

// Strips spaces and tabs from both ends. An all-blank text gives the empty string, which
// BypassesProxy then skips as an empty entry.
std::string Trimmed(std::string_view AText) {
  const size_t first = AText.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const size_t last = AText.find_last_not_of(" \t");
  return std::string(AText.substr(first, last - first + 1));
}

// "[::1]" and "::1" name the same address.
std::string WithoutBrackets(std::string AHost) {
  if (AHost.size() >= 2 && AHost.front() == '[' && AHost.back() == ']') {
    return AHost.substr(1, AHost.size() - 2);
  }
  return AHost;
}

}  // namespace

TCliProxy ParseProxyUrl(const std::string& AVariable, const std::string& AText) {
  TCliProxy proxy;
  std::string rest = AText;
  int port = DefaultProxyPort;
  const size_t schemeEnd = rest.find("://");
  if (schemeEnd != std::string::npos) {
    const std::string scheme = rest.substr(0, schemeEnd);
    const TSchemeKind* known = nullptr;
    for (const TSchemeKind& entry : Schemes) {
      if (SameText(scheme, entry.Scheme)) known = &entry;
    }
    if (known == nullptr) {
      Refuse(AVariable, AText, "expected a proxy of http, socks4, socks4a, socks5 or socks5h");
    }
    proxy.Kind = known->Kind;
    rest = rest.substr(schemeEnd + 3);
  }
  // Anything from the first '/' after the scheme is discarded, so a trailing path never reaches
  // host or port parsing.
  if (const size_t slash = rest.find('/'); slash != std::string::npos) rest.resize(slash);
  // The last '@' is taken, so an '@' inside the credentials stays in them. The first ':' of the
  // credentials separates user from password, so a password may hold colons.
  if (const size_t at = rest.rfind('@'); at != std::string::npos) {
    const std::string user = rest.substr(0, at);
    const size_t colon = user.find(':');
    proxy.User = colon == std::string::npos
                     ? TUserPass{user, ""}
                     : TUserPass{user.substr(0, colon), user.substr(colon + 1)};
    rest = rest.substr(at + 1);
  }
  // A port follows the last colon, unless that colon is inside brackets.
  const size_t colon = rest.rfind(':');
  const size_t bracket = rest.rfind(']');
  // Without the bracket test, "[::1]" would read "1]" as its port and be refused.
  if (colon != std::string::npos && (bracket == std::string::npos || colon > bracket)) {
    const std::string digits = rest.substr(colon + 1);
    // from_chars must consume every digit, and the result must lie in 1..65535. "8080x" stops
    // early, "0" and "70000" fail the range, and an empty "host:" has no digits; all of these are
    // refused.
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() ||
        port < 1 || port > 65535) {
      Refuse(AVariable, AText, "expected a port from 1 to 65535");
    }
    rest.resize(colon);
  }
  proxy.Server = {WithoutBrackets(rest), port};
  if (proxy.Server.Host.empty()) Refuse(AVariable, AText, "expected a proxy host");
  return proxy;
}

void ReadProxyEnvironment(const TCliEnvironment& AEnvironment, TCliOptions& AOptions) {
  // A NoProxy already set by --noproxy is kept. The list is read before the early return, so it is
  // set even when an explicit proxy option is given.
  if (!AOptions.NoProxy) AOptions.NoProxy = Lookup(AEnvironment, {"no_proxy", "NO_PROXY"});
  if (AOptions.Proxy || AOptions.Socks != csNone) return;
  // all_proxy is parsed once and copied into whichever slot its own variable leaves empty. Because
  // it is parsed first, a malformed all_proxy raises even when both http_proxy and https_proxy are
  // set.
  const std::optional<TCliProxy> all = ProxyFromVariables(AEnvironment, {"all_proxy", "ALL_PROXY"});
  AOptions.EnvHttpProxy = ProxyFromVariables(AEnvironment, {"http_proxy"});
  if (!AOptions.EnvHttpProxy) AOptions.EnvHttpProxy = all;
  AOptions.EnvHttpsProxy = ProxyFromVariables(AEnvironment, {"https_proxy", "HTTPS_PROXY"});
  if (!AOptions.EnvHttpsProxy) AOptions.EnvHttpsProxy = all;
}

// Splits ANoProxy on commas and compares each trimmed, lower-cased, unbracketed entry with the
// lower-cased host. With "example.com, .test", the hosts "a.example.com" and "x.test" go direct
// but "badexample.com" does not, because the character before the matched suffix must be a dot.
bool BypassesProxy(const std::string& ANoProxy, const std::string& AHost) {
  const std::string host = LowerCase(WithoutBrackets(AHost));
  if (host.empty()) return false;
  size_t pos = 0;
  // The bound is <=, so a list ending in ',' still visits its empty last entry, and an empty list
  // is visited once; pos then passes size() and the loop ends.
  while (pos <= ANoProxy.size()) {
    size_t end = ANoProxy.find(',', pos);
    if (end == std::string::npos) end = ANoProxy.size();
    std::string entry = LowerCase(WithoutBrackets(Trimmed(ANoProxy.substr(pos, end - pos))));
    pos = end + 1;
    if (entry == "*") return true;
    // The leading dot is removed before comparing, so ".example.com" also matches "example.com"
    // itself.
    if (!entry.empty() && entry.front() == '.') entry.erase(0, 1);
    if (entry.empty()) continue;
    if (host == entry) return true;
    if (host.size() > entry.size() && host.ends_with(entry) &&
        host[host.size() - entry.size() - 1] == '.') {
      return true;
    }
  }
  return false;
}

std::string HostOfUrl(const std::string& AUrl) {
  size_t start = AUrl.find("://");
  start = start == std::string::npos ? 0 : start + 3;
  size_t end = AUrl.find_first_of("/?#", start);
  // Passing npos as the length keeps the rest of the text when no terminator follows.
  std::string authority = AUrl.substr(start, end == std::string::npos ? end : end - start);
  if (const size_t at = authority.rfind('@'); at != std::string::npos) {
    authority = authority.substr(at + 1);
  }
  if (!authority.empty() && authority.front() == '[') {
    const size_t close = authority.find(']');
    return close == std::string::npos ? authority.substr(1) : authority.substr(1, close - 1);
  }
  return authority.substr(0, authority.find(':'));
}

std::optional<TCliProxy> EnvironmentProxyFor(const TCliOptions& AOptions, const std::string& AUrl) {
  const bool https = SameText(AUrl.substr(0, 8), "https://");
  const std::optional<TCliProxy>& proxy = https ? AOptions.EnvHttpsProxy : AOptions.EnvHttpProxy;
  if (!proxy) return std::nullopt;
  if (AOptions.NoProxy && BypassesProxy(*AOptions.NoProxy, HostOfUrl(AUrl))) return std::nullopt;
  return proxy;
}
