// Proxies named by the environment, as curl reads them: http_proxy for
// http URLs, https_proxy (or HTTPS_PROXY) for https ones, all_proxy (or
// ALL_PROXY) for either when its own is unset, and no_proxy (or NO_PROXY)
// for the hosts that go direct. HTTP_PROXY in capitals is not read: a CGI
// program gets it from a request's "Proxy:" header.
#pragma once

#include <optional>
#include <string>

#include "app/cli/CliOptions.h"

// "[scheme://][user[:password]@]host[:port][/]" with the schemes http,
// socks4, socks4a, socks5 and socks5h (none: http; without a port, 1080
// as curl takes it). Raises std::invalid_argument, naming AVariable.
TCliProxy ParseProxyUrl(const std::string& AVariable, const std::string& AText);

// Sets the environment proxies of AOptions from AEnvironment, and NoProxy
// when --noproxy has not set it. An explicit -x or --socks* leaves the
// proxies unset: it wins over the environment.
void ReadProxyEnvironment(const TCliEnvironment& AEnvironment, TCliOptions& AOptions);

// Whether AHost is reached without a proxy by the list ANoProxy: "*"
// (every host), host names that match the host or a domain it is under
// (a leading dot is allowed), and IP addresses; separated by commas and
// blanks, compared without regard to case.
bool BypassesProxy(const std::string& ANoProxy, const std::string& AHost);

// The environment proxy for AUrl (after its scheme), or none.
std::optional<TCliProxy> EnvironmentProxyFor(const TCliOptions& AOptions, const std::string& AUrl);

// The host of a URL as written (without brackets around an IPv6 address).
std::string HostOfUrl(const std::string& AUrl);
