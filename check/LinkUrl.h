// What the checker needs to know of a link's URL before it sends anything:
// whether it can be fetched at all, the text that identifies it (without
// its fragment), and the host it goes to.
#pragma once

#include <string>
#include <string_view>

enum TLinkKind {
  lkHttp,     // http or https with a usable host and port: checked
  lkOther,    // another scheme (mailto:, tel:, javascript:, ...): skipped
  lkInvalid,  // no scheme, no host, a bad port, spaces or control bytes
};

struct TLinkClass {
  TLinkKind Kind;
  std::string Reason;  // why lkInvalid, else empty
};

TLinkClass ClassifyLink(std::string_view AUrl);

// AUrl without its "#fragment"; the fragment never goes to the server, so
// links that differ only there are one request.
std::string_view WithoutFragment(std::string_view AUrl);

// "scheme://host:port" in lower case with the port always written
// ("http://example.org:80"): the unit that per-host limits count. AUrl is
// an lkHttp URL.
std::string HostKeyOf(std::string_view AUrl);
