// The links of one page as absolute http and https URLs, in source order:
// the page's bytes go through the HTML link scanner as they arrive, and
// each link is resolved against the document's base URL (the first
// <base href>, resolved against the page's URL, else the page's URL).
//
// A <base> applies to the whole document, also to the links before it, so
// links found before the base is settled are held (their values only)
// until a <base href> or the end of the page settles it.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

#include "base/Exception.h"

enum class TPageLinkKind {
  Http,   // the URL is absolute, http: or https:
  Other,  // another scheme (mailto:, javascript:, tel:, ...)
  NotUrl  // the value does not parse as a URL: Url is the value as written
};

struct TPageLink {
  std::string_view Url;
  std::string_view Element;    // "a", "img", ...
  std::string_view Attribute;  // "href", "src", "srcset", "content", ...
  TPageLinkKind Kind = TPageLinkKind::Http;
};

struct TPageLinksLimits {
  // Bytes of link values held while the base is not settled; a page with
  // more raises ELinksError.
  size_t MaxHeldBytes = size_t(1) << 30;
};

class ELinksError : public Exception {
 public:
  using Exception::Exception;
};

class TPageLinks {
 public:
  using TOnLink = std::function<void(const TPageLink&)>;

  // APageUrl: the page's own URL (the final one after redirects).
  TPageLinks(std::string_view APageUrl, TOnLink AOnLink, TPageLinksLimits ALimits = {});
  ~TPageLinks();

  // Links of other schemes and values that are no URL are reported too
  // (a link check counts them); by default only http(s) links are.
  void ReportEveryLink();

  void Feed(std::string_view APiece);
  // The end of the page: held links are resolved and reported.
  void Finish();

 private:
  class TImpl;
  std::unique_ptr<TImpl> FImpl;
};
