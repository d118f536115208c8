// The scanner's links are resolved with TUrlResolver, which writes the
// common relative shapes directly; held links keep their element and
// attribute as the scanner's static names and their values in one buffer.
#include "links/PageLinks.h"

#include <optional>
#include <string>
#include <vector>

#include "base/Format.h"
#include "html/HtmlLinkScanner.h"
#include "url/Url.h"
#include "url/UrlResolver.h"

namespace {

bool IsHttpHref(std::string_view AHref) {
  return AHref.starts_with("http:") || AHref.starts_with("https:");
}

}  // namespace

// Receives the scanner's callbacks; FSettled divides its life into holding links while the base is
// unknown and resolving each link at once afterwards.
class TPageLinks::TImpl : public THtmlLinkSink {
 public:
  TImpl(std::string_view APageUrl, TOnLink AOnLink, TPageLinksLimits ALimits)
      : FPageUrl(ParseUrl(APageUrl)),
        FOnLink(std::move(AOnLink)),
        FLimits(ALimits),
        FScanner(*this) {}

  void Feed(std::string_view APiece) { FScanner.Feed(APiece); }
  void ReportEveryLink() { FEveryLink = true; }

  // The scanner is finished first, so any base or links it still reports arrive before a page
  // without <base href> settles on its own URL.
  void Finish() {
    FScanner.Finish();
    if (!FSettled) Settle(FPageUrl);
  }

  void OnBase(std::string_view AHref) override {
    std::optional<TUrl> base = ParseUrl(AHref, FPageUrl ? &*FPageUrl : nullptr);
    // A relative base is resolved against the page URL; a base that does not parse falls back to
    // the page URL.
    Settle(base ? base : FPageUrl);
  }

  void OnLink(const THtmlLink& ALink) override {
    if (FSettled) {
      Resolve(ALink.Element, ALink.Attribute, ALink.Value);
      return;
    }
    // Checked before appending: with MaxHeldBytes 10 and 8 bytes held, a 3-byte value raises, as
    // 11 exceeds 10.
    if (FHeldValues.size() + ALink.Value.size() > FLimits.MaxHeldBytes)
      throw ELinksError(Format("The page holds more than %d bytes of links before its base URL.",
                               int64_t(FLimits.MaxHeldBytes)));
    // Offsets rather than views, because appending to FHeldValues may move its bytes.
    FHeld.push_back({ALink.Element, ALink.Attribute, FHeldValues.size(), ALink.Value.size()});
    FHeldValues.append(ALink.Value);
  }

 private:
  struct THeldLink {
    std::string_view Element;
    std::string_view Attribute;
    size_t Start;
    size_t Length;
  };

  void Settle(const std::optional<TUrl>& ABase) {
    FSettled = true;
    // With no base at all, Resolve has no resolver and accepts only absolute values.
    if (ABase) FResolver.emplace(*ABase);
    for (const THeldLink& held : FHeld)
      Resolve(held.Element, held.Attribute,
              std::string_view(FHeldValues).substr(held.Start, held.Length));
    // Assigning empty containers releases their storage, not just their contents.
    FHeld = {};
    FHeldValues = {};
  }

  void Resolve(std::string_view AElement, std::string_view AAttribute, std::string_view AValue) {
    bool parsed;
    if (FResolver) {
      parsed = FResolver->Resolve(AValue, FHref);
    } else {
      parsed = ParseUrlInto(AValue, nullptr, FScratch);
      // FHref and FScratch are reused for every link, so the Url of a reported link views FHref
      // and lasts only through the callback.
      FHref.clear();
      if (parsed) FScratch.AppendHref(FHref);
    }
    if (!parsed) {
      // A value that does not parse is reported as written, and only when every link is asked for.
      if (FEveryLink) FOnLink({AValue, AElement, AAttribute, TPageLinkKind::NotUrl});
    } else if (IsHttpHref(FHref)) {
      FOnLink({FHref, AElement, AAttribute, TPageLinkKind::Http});
    } else if (FEveryLink) {
      FOnLink({FHref, AElement, AAttribute, TPageLinkKind::Other});
    }
  }

  std::optional<TUrl> FPageUrl;
  TOnLink FOnLink;
  TPageLinksLimits FLimits;
  THtmlLinkScanner FScanner;
  bool FSettled = false;
  bool FEveryLink = false;
  std::optional<TUrlResolver> FResolver;
  std::vector<THeldLink> FHeld;
  std::string FHeldValues;
  std::string FHref;
  TUrl FScratch;
};

TPageLinks::TPageLinks(std::string_view APageUrl, TOnLink AOnLink, TPageLinksLimits ALimits)
    : FImpl(std::make_unique<TImpl>(APageUrl, std::move(AOnLink), ALimits)) {}
TPageLinks::~TPageLinks() = default;

void TPageLinks::ReportEveryLink() {
  FImpl->ReportEveryLink();
}
void TPageLinks::Feed(std::string_view APiece) {
  FImpl->Feed(APiece);
}
void TPageLinks::Finish() {
  FImpl->Finish();
}
