// The links of a page by the HTML rules (html/HtmlLinkScanner), resolved
// against the page's base URL (url/UrlResolver), for linkgrab-cli --check.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/cli/CliSink.h"
#include "html/HtmlLinkScanner.h"

// The stream a page's body is written into: the scanner reads it as it
// arrives. The link values are held until the page has ended, since a
// <base href> anywhere in the document is the base of every link in it;
// the body itself is never held.
class TCliPageLinks : public TSinkStream, private THtmlLinkSink {
 public:
  TCliPageLinks();

  // Resolves the links held against the document's base (its <base href>
  // resolved against APageUrl, else APageUrl: the URL the page came from
  // after redirects) and hands each to AResolved in source order, then
  // forgets them. A value that does not parse as a URL goes to AInvalid as
  // it was written.
  using TLinkHandler = std::function<void(std::string_view)>;
  void Resolve(const std::string& APageUrl, const TLinkHandler& AResolved,
               const TLinkHandler& AInvalid);
  void Finish() override;

 protected:
  void Deliver(std::string_view AData) override;

 private:
  void OnLink(const THtmlLink& ALink) override;
  void OnBase(std::string_view AHref) override;

  THtmlLinkScanner FScanner;
  bool FFinished = false;
  std::vector<std::string> FValues;
  bool FHasBase = false;
  std::string FBase;
};
