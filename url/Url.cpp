/*
 * Turns a URL record back into its href text and answers the scheme questions that the parser and
 * the serialiser share: whether a scheme is special and which port it defaults to. AppendHref
 * writes the parts in order and only appends, so a caller can build several hrefs into one buffer.
 */
#include "url/Url.h"

#include <charconv>

bool IsSpecialScheme(std::string_view AScheme) {
  // Switching on the length first means each scheme is compared only with the candidates of its
  // own size.
  switch (AScheme.size()) {
    case 2:
      return AScheme == "ws";
    case 3:
      return AScheme == "ftp" || AScheme == "wss";
    case 4:
      return AScheme == "http" || AScheme == "file";
    case 5:
      return AScheme == "https";
    default:
      return false;
  }
}

std::optional<uint16_t> DefaultPort(std::string_view AScheme) {
  // "file" is special but has no default port, so it falls through to nullopt like any other
  // scheme.
  if (AScheme == "http" || AScheme == "ws") return 80;
  if (AScheme == "https" || AScheme == "wss") return 443;
  if (AScheme == "ftp") return 21;
  return std::nullopt;
}

bool TUrl::IsSpecial() const {
  return IsSpecialScheme(Scheme);
}

std::string TUrl::Href(bool AExcludeFragment) const {
  std::string href;
  AppendHref(href, AExcludeFragment);
  return href;
}

void TUrl::AppendHref(std::string& AOut, bool AExcludeFragment) const {
  // The extra 16 bytes cover the separators ("//", ":", "@", "?", "#", "/.") and at most five port
  // digits.
  AOut.reserve(AOut.size() + Scheme.size() + Username.size() + Password.size() +
               (Host ? Host->size() : 0) + Path.size() + (Query ? Query->size() : 0) +
               (Fragment ? Fragment->size() : 0) + 16);
  AOut += Scheme;
  AOut += ':';
  if (Host) {
    AOut += "//";
    // A password alone still writes the "@": an empty username with password "pw" gives
    // "//:pw@host".
    if (!Username.empty() || !Password.empty()) {
      AOut += Username;
      if (!Password.empty()) {
        AOut += ':';
        AOut += Password;
      }
      AOut += '@';
    }
    AOut += *Host;
    if (Port) {
      char digits[8];
      const auto end = std::to_chars(digits, digits + sizeof digits, *Port).ptr;
      AOut += ':';
      AOut.append(digits, end);
    }
  } else if (!HasOpaquePath && Path.size() > 1 && Path[0] == '/' && Path[1] == '/') {
    // Without a host, a path whose first segment is empty would read back
    // as an authority ("web+demo://not-a-host/"); "/." keeps it a path.
    AOut += "/.";
  }
  AOut += Path;
  if (Query) {
    AOut += '?';
    AOut += *Query;
  }
  if (Fragment && !AExcludeFragment) {
    AOut += '#';
    AOut += *Fragment;
  }
}
