// TUrl: a URL record of the URL Living Standard, parsed from text (UTF-8
// bytes, optionally against a base URL) and serialised back to its href.
//
// Beside the HTTP client's TIdURI, which splits what it is given without
// changing a byte: TUrl is what a browser makes of a link on a page. The
// state machine lives in UrlParser.cpp, the host parser in UrlHost.cpp.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct TUrl {
  std::string Scheme;    // lower case, without ':'
  std::string Username;  // percent-encoded as serialised
  std::string Password;
  // The serialised host: domain, dotted IPv4, "[v6]", opaque host, or ""
  // (the empty host); nullopt when the URL has no host.
  std::optional<std::string> Host;
  std::optional<uint16_t> Port;  // nullopt: none, or the scheme's default
  // The serialised path: each segment preceded by "/" ("/a/b"; "" for no
  // segment), or the opaque path ("mailto:a@b" holds "a@b").
  std::string Path;
  std::optional<std::string> Query;     // without '?'
  std::optional<std::string> Fragment;  // without '#'
  // Path is one opaque string rather than segments; never for special URLs.
  bool HasOpaquePath = false;

  // The scheme is ftp, file, http, https, ws or wss.
  bool IsSpecial() const;
  std::string Href(bool AExcludeFragment = false) const;
  // Href appended to AOut, which keeps its capacity from call to call.
  void AppendHref(std::string& AOut, bool AExcludeFragment = false) const;
};

bool IsSpecialScheme(std::string_view AScheme);
// 21, 80, 443 for the special schemes that have one; nullopt otherwise.
std::optional<uint16_t> DefaultPort(std::string_view AScheme);

// Parses AInput (UTF-8 bytes) against ABase (may be null); nullopt on failure.
std::optional<TUrl> ParseUrl(std::string_view AInput, const TUrl* ABase = nullptr);

// The same parse into AResult, reusing the capacity of its strings: the
// way to resolve many links in a row without allocating for each. false on
// failure, and AResult then holds no meaningful URL. ABase must not be
// &AResult.
bool ParseUrlInto(std::string_view AInput, const TUrl* ABase, TUrl& AResult);
