/*
 * Collects the link values that the HTML scanner reports while a page's body streams in, and
 * resolves them only once the page has ended. Deliver feeds the scanner, which calls back OnLink
 * and OnBase; Resolve first finishes the scan, so that links and a <base> near the end of the body
 * still count.
 */
#include "app/cli/CliPageLinks.h"

#include <optional>

#include "url/Url.h"
#include "url/UrlResolver.h"

TCliPageLinks::TCliPageLinks() : FScanner(*this) {}

void TCliPageLinks::Deliver(std::string_view AData) {
  FScanner.Feed(AData);
}

void TCliPageLinks::Finish() {
  // Finish can be reached both from the stream's end and from Resolve; the flag makes sure the
  // scanner is finished only once.
  if (FFinished) return;
  FFinished = true;
  FScanner.Finish();
}

void TCliPageLinks::OnLink(const THtmlLink& ALink) {
  FValues.emplace_back(ALink.Value);
}

void TCliPageLinks::OnBase(std::string_view AHref) {
  // A later <base href> overwrites an earlier one, so the last one seen is the base.
  FHasBase = true;
  FBase = AHref;
}

void TCliPageLinks::Resolve(const std::string& APageUrl, const TLinkHandler& AResolved,
                            const TLinkHandler& AInvalid) {
  Finish();
  std::optional<TUrl> page = ParseUrl(APageUrl);
  if (!page) {
    for (const std::string& value : FValues)
      AInvalid(value);
    FValues.clear();
    return;
  }
  // A <base href> that does not parse leaves the page's URL the base.
  std::optional<TUrl> base;
  // An empty <base href> is skipped as well, which keeps the page's own URL as the base.
  if (FHasBase && !FBase.empty()) base = ParseUrl(FBase, &*page);
  TUrlResolver resolver(base ? *base : *page);
  std::string href;
  for (const std::string& value : FValues) {
    if (resolver.Resolve(value, href)) {
      AResolved(href);
    } else {
      AInvalid(value);
    }
  }
  FValues.clear();
  FValues.shrink_to_fit();
}
